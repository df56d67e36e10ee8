/*
 * Plays out websocket traffic in memory, against endpoints registered in the runtime by host and
 * port. connect_to_url() only parses and stores the address; the handshake, incoming messages and
 * the end of a close happen in poll(), which callers must keep calling. Client and endpoint share
 * a WebSocketConnection: receive() moves its outgoing messages into the inbound queue, and send()
 * appends to its received list. Packets are then taken through the PacketPeer calls, which route
 * to the _standin_ methods, and only while the state is open.
 */
#include <godot_cpp/classes/web_socket_peer.hpp>

#include "runtime.hpp"

#include <deque>

namespace standin::internal {

struct Packet {
	godot::PackedByteArray data;
	bool is_string;
};

// The client side of one simulated websocket, following the engine's state machine.
struct WebSocketClient {
	godot::WebSocketPeer::State state = godot::WebSocketPeer::STATE_CLOSED;
	std::string host;
	int port = 0;
	std::string path;
	godot::String requested_url;
	std::shared_ptr<WebSocketConnection> connection;
	std::deque<Packet> inbound;
	bool last_was_string = false;
	godot::Error packet_error = godot::OK;
	// -1 means that no close code has been recorded.
	int32_t close_code = -1;
	godot::String close_reason;
	// Tells poll() whether a closing socket can finish at once or must go on reading the peer's
	// side.
	bool close_requested_locally = false;

	godot::PackedStringArray supported_protocols;
	godot::PackedStringArray handshake_headers;
	// Largest single message in bytes that receive() accepts, not a total for the queue.
	int32_t inbound_buffer_size = 65535;
	int32_t outbound_buffer_size = 65535;
	int32_t max_queued_packets = 2048;

	// Looks the endpoint up anew on each call and returns null when none is registered. The
	// pointer is not owned by the caller.
	WebSocketEndpoint *endpoint() const {
		auto it = runtime().websocket_endpoints.find({ host, port });
		return it == runtime().websocket_endpoints.end() ? nullptr : it->second.get();
	}

	// Ends the connection and discards unread packets. A code of -1 does not overwrite one already
	// recorded: after close(1000), a later close(-1) still reports 1000.
	void closed(int32_t p_code, const godot::String &p_reason) {
		state = godot::WebSocketPeer::STATE_CLOSED;
		if (p_code != -1 || close_code == -1) {
			close_code = p_code;
			close_reason = p_reason;
		}
		inbound.clear();
		connection.reset();
	}

	void handshake();
	void receive();
};

void WebSocketClient::handshake() {
	WebSocketEndpoint *ep = endpoint();
	if (!ep) {
		record_output(OutputKind::ERROR, "Connection to " + requested_url + " failed.");
		closed(-1, "");
		return;
	}
	// The state stays at connecting, so each later poll() tries the handshake again.
	if (ep->silent) {
		return;
	}
	if (ep->refuse_upgrade) {
		record_output(OutputKind::ERROR, "Invalid status line. Got 'HTTP/1.1 403 Forbidden', expected 'HTTP/1.1 101'.");
		closed(-1, "");
		return;
	}
	connection = std::make_shared<WebSocketConnection>();
	connection->path = path;
	for (const godot::String &line : handshake_headers) {
		connection->handshake_headers.push_back(utf8(line));
	}
	// The endpoint gets its share of the connection, and the state becomes open, before on_open
	// runs, so the callback sees an established connection.
	ep->connections.push_back(connection);
	state = godot::WebSocketPeer::STATE_OPEN;
	if (ep->on_open) {
		ep->on_open(*connection);
	}
	// Reads messages queued by on_open within the same poll; otherwise they arrive with the next
	// one.
	if (ep->frames_with_handshake) {
		receive();
	}
}

void WebSocketClient::receive() {
	// Keeps the connection alive through closed(), which resets the member. The caller must
	// already have a connection, as is the case once the handshake succeeds.
	std::shared_ptr<WebSocketConnection> link = connection;
	// Checked before the queue, so messages still waiting on a dropped connection are lost.
	if (link->dropped) {
		closed(-1, "");
		return;
	}
	while (!link->outgoing.empty()) {
		std::string text = link->outgoing.front();
		link->outgoing.pop_front();
		// With the default limit, 65535 bytes still pass and 65536 end the connection with 1009,
		// the standard code for a message that is too big.
		if (int64_t(text.size()) > inbound_buffer_size) {
			link->client_closed = true;
			link->client_close_code = 1009;
			closed(1009, "Message too big");
			return;
		}
		// The message has already been removed from the link, so a full queue discards it and the
		// loop goes on draining. The connection stays open.
		if (int32_t(inbound.size()) >= max_queued_packets) {
			continue;
		}
		godot::PackedByteArray data;
		data.resize(int64_t(text.size()));
		std::copy(text.begin(), text.end(), data.ptrw());
		inbound.push_back(Packet{ data, true });
	}
	// Handled after the queue is drained. If the peer closes with 1000, the first poll moves to
	// closing and records 1000, and the second lands in the else branch and reaches closed.
	if (link->close_sent) {
		// The peer answers the Close frame itself; the connection ends with the next poll.
		if (state == godot::WebSocketPeer::STATE_OPEN) {
			state = godot::WebSocketPeer::STATE_CLOSING;
			close_code = link->close_code;
			close_reason = godot::String::utf8(link->close_reason.c_str());
			link->client_closed = true;
			link->client_close_code = link->close_code;
		} else {
			closed(close_code, close_reason);
		}
	}
}

namespace {

bool parse_url(const godot::String &p_url, bool &r_tls, std::string &r_host, int &r_port, std::string &r_path) {
	godot::String rest = p_url;
	r_tls = false;
	if (rest.begins_with("wss://")) {
		r_tls = true;
		rest = rest.substr(6);
	} else if (rest.begins_with("ws://")) {
		rest = rest.substr(5);
	} else if (rest.contains("://")) {
		return false;
	}
	// The scheme must be gone by now, or its own slashes would be taken for the start of the path.
	int64_t slash = rest.find("/");
	godot::String host_port = slash < 0 ? rest : rest.substr(0, slash);
	godot::String path = slash < 0 ? godot::String("/") : rest.substr(slash);
	int64_t colon = host_port.rfind(":");
	r_port = 0;
	if (colon >= 0) {
		r_port = int(host_port.substr(colon + 1).to_int());
		host_port = host_port.substr(0, colon);
	}
	if (host_port.is_empty()) {
		return false;
	}
	// Port 0 means that none was given, so an explicit ":0" also gets the default for the scheme.
	if (r_port == 0) {
		r_port = r_tls ? 443 : 80;
	}
	r_host = utf8(host_port);
	r_path = utf8(path);
	return true;
}

} // namespace

} // namespace standin::internal

namespace godot {

using standin::internal::WebSocketClient;

WebSocketPeer::WebSocketPeer() :
		client(std::make_unique<WebSocketClient>()) {}

WebSocketPeer::~WebSocketPeer() {
	// The endpoint may still hold the shared connection, and this flag tells it that the client is
	// gone.
	if (client->connection) {
		client->connection->dropped = true;
	}
}

// Returning OK means only that the URL was accepted. Whether the endpoint answers shows in the
// state after a later poll().
Error WebSocketPeer::connect_to_url(const String &p_url, const Ref<TLSOptions> &p_tls_client_options) {
	ERR_FAIL_COND_V(p_url.is_empty(), ERR_INVALID_PARAMETER);
	ERR_FAIL_COND_V(p_tls_client_options.is_valid() && p_tls_client_options->is_server(), ERR_INVALID_PARAMETER);
	ERR_FAIL_COND_V(client->state != STATE_CLOSED && client->state != STATE_CLOSING, ERR_ALREADY_IN_USE);
	client->close_code = -1;
	client->close_reason = String();
	client->inbound.clear();
	client->connection.reset();
	bool tls = false;
	ERR_FAIL_COND_V_MSG(!standin::internal::parse_url(p_url, tls, client->host, client->port, client->path), ERR_INVALID_PARAMETER, "Invalid URL: " + p_url);
	client->requested_url = p_url;
	client->state = STATE_CONNECTING;
	return OK;
}

// Text and binary are recorded alike, as raw bytes. The message is stored before on_message runs,
// so the callback already finds it in received.
Error WebSocketPeer::send(const PackedByteArray &p_message, WebSocketPeer::WriteMode) {
	ERR_FAIL_COND_V(client->state != STATE_OPEN, FAILED);
	std::string text(reinterpret_cast<const char *>(p_message.ptr()), size_t(p_message.size()));
	// A local share keeps the connection valid even if the callback closes this peer.
	std::shared_ptr<standin::WebSocketConnection> link = client->connection;
	link->received.push_back(text);
	if (standin::WebSocketEndpoint *ep = client->endpoint(); ep && ep->on_message) {
		ep->on_message(*link, text);
	}
	return OK;
}

Error WebSocketPeer::send_text(const String &p_message) {
	return send(p_message.to_utf8_buffer(), WRITE_MODE_TEXT);
}

bool WebSocketPeer::was_string_packet() const {
	return client->last_was_string;
}

// Advances the socket according to its current state. After a local close, the next poll finishes
// without reading further messages.
void WebSocketPeer::poll() {
	switch (client->state) {
		case STATE_CONNECTING:
			client->handshake();
			break;
		case STATE_OPEN:
			client->receive();
			break;
		case STATE_CLOSING:
			if (client->close_requested_locally) {
				client->closed(client->close_code, client->close_reason);
			} else {
				client->receive();
			}
			break;
		case STATE_CLOSED:
			break;
	}
}

// A negative code, or a close during connecting, ends at once and marks any connection as dropped.
// Otherwise an open socket tells the peer its code and reason and waits in closing for the next
// poll(). In the other states only the unread packets are discarded.
void WebSocketPeer::close(int32_t p_code, const String &p_reason) {
	client->inbound.clear();
	if (p_code < 0 || client->state == STATE_CONNECTING) {
		if (client->connection) {
			client->connection->dropped = true;
		}
		client->closed(-1, "");
		return;
	}
	if (client->state != STATE_OPEN) {
		return;
	}
	client->connection->client_closed = true;
	client->connection->client_close_code = p_code;
	client->connection->client_close_reason = standin::internal::utf8(p_reason);
	client->close_code = p_code;
	client->close_reason = p_reason;
	client->close_requested_locally = true;
	client->state = STATE_CLOSING;
}

String WebSocketPeer::get_requested_url() const { return client->requested_url; }
WebSocketPeer::State WebSocketPeer::get_ready_state() const { return client->state; }
int32_t WebSocketPeer::get_close_code() const { return client->close_code; }
String WebSocketPeer::get_close_reason() const { return client->close_reason; }
PackedStringArray WebSocketPeer::get_supported_protocols() const { return client->supported_protocols; }
void WebSocketPeer::set_supported_protocols(const PackedStringArray &p_protocols) { client->supported_protocols = p_protocols; }
PackedStringArray WebSocketPeer::get_handshake_headers() const { return client->handshake_headers; }
// The headers are copied to the connection during the handshake, so they must be set before the
// poll() that opens it.
void WebSocketPeer::set_handshake_headers(const PackedStringArray &p_protocols) { client->handshake_headers = p_protocols; }
int32_t WebSocketPeer::get_inbound_buffer_size() const { return client->inbound_buffer_size; }
void WebSocketPeer::set_inbound_buffer_size(int32_t p_buffer_size) { client->inbound_buffer_size = p_buffer_size; }
int32_t WebSocketPeer::get_outbound_buffer_size() const { return client->outbound_buffer_size; }
void WebSocketPeer::set_outbound_buffer_size(int32_t p_buffer_size) { client->outbound_buffer_size = p_buffer_size; }
void WebSocketPeer::set_max_queued_packets(int32_t p_buffer_size) { client->max_queued_packets = p_buffer_size; }
int32_t WebSocketPeer::get_max_queued_packets() const { return client->max_queued_packets; }

PackedByteArray WebSocketPeer::_standin_get_packet() {
	// Once closing begins, queued packets can no longer be taken, and the available count below
	// reports 0 to match.
	if (client->state != STATE_OPEN || client->inbound.empty()) {
		client->packet_error = ERR_UNAVAILABLE;
		ERR_FAIL_V_MSG(PackedByteArray(), "No packet available.");
	}
	standin::internal::Packet packet = client->inbound.front();
	client->inbound.pop_front();
	// Updated only when a packet is taken, so was_string_packet() describes the last one returned,
	// not the next in the queue.
	client->last_was_string = packet.is_string;
	client->packet_error = OK;
	return packet.data;
}

Error WebSocketPeer::_standin_put_packet(const PackedByteArray &p_buffer) {
	return send(p_buffer, WRITE_MODE_BINARY);
}

Error WebSocketPeer::_standin_get_packet_error() const {
	return client->packet_error;
}

int32_t WebSocketPeer::_standin_get_available_packet_count() const {
	return client->state == STATE_OPEN ? int32_t(client->inbound.size()) : 0;
}

PackedByteArray PacketPeer::get_packet() { return _standin_get_packet(); }
Error PacketPeer::put_packet(const PackedByteArray &p_buffer) { return _standin_put_packet(p_buffer); }
Error PacketPeer::get_packet_error() const { return _standin_get_packet_error(); }
int32_t PacketPeer::get_available_packet_count() const { return _standin_get_available_packet_count(); }

} // namespace godot
