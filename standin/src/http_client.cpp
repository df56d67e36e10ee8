/*
 * Simulates an HTTP client against endpoints registered in the runtime state, without touching a
 * network. connect_to_host sets the target, and repeated poll calls move the status from resolving
 * through connecting to connected. request_raw then records the request with its endpoint, later
 * polls wait and fetch the handler's response, and read_response_body_chunk drains the body as
 * polls release it. An endpoint's fault setting makes chosen steps fail. The state lives in one
 * HttpConnection, which close resets.
 */
#include <godot_cpp/classes/http_client.hpp>

#include <godot_cpp/classes/engine.hpp>
#include <godot_cpp/classes/os.hpp>

#include "runtime.hpp"

#include <algorithm>

namespace standin::internal {

// The client side of one simulated HTTP connection, following the engine's status machine.
struct HttpConnection {
	godot::HTTPClient::Status status = godot::HTTPClient::STATUS_DISCONNECTED;
	std::string host;
	int port = 0;
	bool tls = false;
	int32_t read_chunk_size = 65536;
	bool blocking = false;

	HttpRequest request;
	// Polls still to be spent waiting before the response is fetched.
	int polls_left = 0;
	bool head_request = false;

	int32_t response_code = 0;
	godot::PackedStringArray response_headers;
	std::string body;
	size_t body_position = 0;
	// The offset up to which polls have released the body, counted from its start and not from
	// body_position.
	size_t body_readable = 0;
	BodyFraming framing = BodyFraming::CONTENT_LENGTH;
	bool server_closes = false;
	// Marks a connection the server has dropped. The client learns of it at its next poll, not
	// during the read that finished the body.
	bool link_lost = false;

	// Looked up afresh by host and port, so a change to the endpoint's fault or handler takes
	// effect in the middle of a connection.
	HttpEndpoint *endpoint() const {
		auto it = runtime().http_endpoints.find({ host, port });
		return it == runtime().http_endpoints.end() ? nullptr : it->second.get();
	}

	// The port is ignored, as in name lookup: a host known only on another port resolves here and
	// then fails at the connecting step.
	bool host_resolves() const {
		for (const auto &entry : runtime().http_endpoints) {
			if (entry.first.first == host && entry.second->fault != HttpFault::UNRESOLVABLE) {
				return true;
			}
		}
		return false;
	}

	void clear_response() {
		response_code = 0;
		response_headers.clear();
		body.clear();
		body_position = 0;
		body_readable = 0;
		server_closes = false;
	}

	size_t body_limit() const {
		HttpEndpoint *ep = endpoint();
		// A connection cut in mid-body delivers the first half, rounded down, so 50 bytes of 101.
		return ep && ep->fault == HttpFault::DISCONNECT_MID_BODY ? body.size() / 2 : body.size();
	}

	void make_readable() {
		HttpEndpoint *ep = endpoint();
		size_t step = ep ? ep->body_bytes_per_poll : body.size();
		// Releases one more step, capped at the limit: a 10-byte body with a step of 4 becomes
		// readable up to 4, 8 and then 10. The comparison with SIZE_MAX keeps a huge step from
		// wrapping the sum round to a small number.
		body_readable = std::min(body_limit(), body_readable > SIZE_MAX - step ? SIZE_MAX : body_readable + step);
	}

	void receive_response();
};

namespace {

bool is_ip_literal(const std::string &p_host) {
	return !p_host.empty() && std::all_of(p_host.begin(), p_host.end(), [](char c) { return (c >= '0' && c <= '9') || c == '.' || c == ':'; });
}

// Both sides are lowered, so case does not matter. Callers put the colon in the prefix, which
// keeps "host:" from matching a longer header name.
bool has_header(const godot::PackedStringArray &p_headers, const char *p_prefix) {
	godot::String prefix = godot::String(p_prefix).to_lower();
	for (const godot::String &line : p_headers) {
		if (line.to_lower().begins_with(prefix)) {
			return true;
		}
	}
	return false;
}

const char *method_name(godot::HTTPClient::Method p_method) {
	// Indexed by the enum value, so the order must follow HTTPClient::Method. request_raw checks
	// the range before calling.
	static const char *names[] = { "GET", "HEAD", "POST", "PUT", "DELETE", "OPTIONS", "TRACE", "CONNECT", "PATCH" };
	return names[p_method];
}

} // namespace

void HttpConnection::receive_response() {
	HttpEndpoint *ep = endpoint();
	// An endpoint without a handler answers 404 with an empty body.
	HttpResponse response = ep && ep->handler ? ep->handler(request) : HttpResponse{ 404, {}, "", BodyFraming::CONTENT_LENGTH };
	response_code = response.status;
	for (const std::string &line : response.headers) {
		response_headers.push_back(godot::String::utf8(line.c_str()));
	}
	framing = response.framing;
	// A HEAD response carries no body, yet the Content-Length below still gives the size the
	// handler's body had.
	body = head_request ? std::string() : response.body;
	switch (framing) {
		case BodyFraming::CONTENT_LENGTH:
			response_headers.push_back("Content-Length: " + godot::itos(int64_t(response.body.size())));
			break;
		case BodyFraming::CHUNKED:
			response_headers.push_back("Transfer-Encoding: chunked");
			break;
		case BodyFraming::UNTIL_CLOSE:
			response_headers.push_back("Connection: close");
			break;
	}
	// Tested after the framing header is added, so UNTIL_CLOSE counts as closing, as does a
	// handler that sends the header itself.
	server_closes = has_header(response_headers, "connection: close") || (ep && ep->fault == HttpFault::CLOSE_AFTER_RESPONSE);
	body_position = 0;
	body_readable = 0;
	// The first part of the body arrives together with the headers, without a further poll.
	make_readable();
	status = godot::HTTPClient::STATUS_BODY;
}

} // namespace standin::internal

namespace godot {

using standin::HttpFault;
using standin::internal::HttpConnection;

HTTPClient::HTTPClient() :
		connection(std::make_unique<HttpConnection>()) {}

HTTPClient::~HTTPClient() {}

Error HTTPClient::connect_to_host(const String &p_host, int32_t p_port, const Ref<TLSOptions> &p_tls_options) {
	// Drops the old connection first, so a call that fails the checks below leaves the client
	// disconnected.
	close();
	String host = p_host;
	bool tls = p_tls_options.is_valid();
	// A scheme in the host is stripped and decides about TLS, whatever p_tls_options says.
	if (host.begins_with("http://")) {
		host = host.substr(7);
		tls = false;
	} else if (host.begins_with("https://")) {
		host = host.substr(8);
		tls = true;
	}
	ERR_FAIL_COND_V(p_tls_options.is_valid() && p_tls_options->is_server(), ERR_INVALID_PARAMETER);
	ERR_FAIL_COND_V(host.length() < 4, ERR_INVALID_PARAMETER);
	connection->host = standin::internal::utf8(host);
	connection->port = p_port < 0 ? (tls ? 443 : 80) : p_port;
	connection->tls = tls;
	connection->status = standin::internal::is_ip_literal(connection->host) ? STATUS_CONNECTING : STATUS_RESOLVING;
	return OK;
}

Error HTTPClient::request_raw(HTTPClient::Method p_method, const String &p_url, const PackedStringArray &p_headers, const PackedByteArray &p_body) {
	ERR_FAIL_COND_V(p_method < 0 || p_method >= METHOD_MAX, ERR_INVALID_PARAMETER);
	// A request has to wait until the previous body has been read to its end, since only then does
	// the status return to connected.
	ERR_FAIL_COND_V(connection->status != STATUS_CONNECTED, ERR_INVALID_PARAMETER);
	ERR_FAIL_COND_V(connection->endpoint() == nullptr, ERR_INVALID_DATA);
	bool valid_url = p_url.begins_with("/") || p_url.begins_with("http://") || p_url.begins_with("https://") || p_method == METHOD_CONNECT || (p_method == METHOD_OPTIONS && p_url == "*");
	ERR_FAIL_COND_V_MSG(!valid_url, ERR_INVALID_PARAMETER, "Invalid URL: " + p_url);
	for (int64_t i = 0; i < p_headers.size(); i++) {
		// The position must be at least 1, which rejects both a missing colon (-1) and an empty
		// name (0).
		ERR_FAIL_COND_V_MSG(p_headers[i].strip_edges().is_empty() || p_headers[i].find(":") < 1, ERR_INVALID_PARAMETER, "Invalid HTTP header at index " + itos(i) + ": '" + p_headers[i] + "'.");
	}

	PackedStringArray headers = p_headers;
	bool default_port = (connection->tls && connection->port == 443) || (!connection->tls && connection->port == 80);
	// Defaults are added just for headers the caller did not supply. The host value names the port
	// only when it is not the default for the scheme.
	if (!standin::internal::has_header(headers, "host:")) {
		headers.push_back("Host: " + String::utf8(connection->host.c_str()) + (default_port ? String() : ":" + itos(connection->port)));
	}
	if (p_body.size() > 0 && !standin::internal::has_header(headers, "content-length:")) {
		headers.push_back("Content-Length: " + itos(p_body.size()));
	}
	if (!standin::internal::has_header(headers, "user-agent:")) {
		headers.push_back("User-Agent: GodotEngine/" + String(Engine::get_singleton()->get_version_info()["string"]) + " (" + OS::get_singleton()->get_name() + ")");
	}
	if (!standin::internal::has_header(headers, "accept:")) {
		headers.push_back("Accept: */*");
	}

	standin::HttpRequest request;
	request.method = standin::internal::method_name(p_method);
	request.target = standin::internal::utf8(p_url);
	for (const String &line : headers) {
		request.headers.push_back(standin::internal::utf8(line));
	}
	request.body.assign(reinterpret_cast<const char *>(p_body.ptr()), size_t(p_body.size()));
	request.tls = connection->tls;
	// Recorded as soon as it is sent, so the endpoint's list also holds requests that never get an
	// answer.
	connection->endpoint()->received.push_back(request);

	connection->request = request;
	connection->head_request = p_method == METHOD_HEAD;
	// Clears what an earlier exchange on the same connection left behind.
	connection->clear_response();
	// With a value of 2, two polls count down and the third fetches the response.
	connection->polls_left = connection->endpoint()->polls_before_response;
	connection->status = STATUS_REQUESTING;
	return OK;
}

Error HTTPClient::request(HTTPClient::Method p_method, const String &p_url, const PackedStringArray &p_headers, const String &p_body) {
	return request_raw(p_method, p_url, p_headers, p_body.to_utf8_buffer());
}

// Resets everything except the chunk size and blocking mode, which belong to the client. The
// object is overwritten in place, so references to it stay valid, but its status becomes
// disconnected; callers reporting a failure must set their status after this call.
void HTTPClient::close() {
	int32_t chunk_size = connection->read_chunk_size;
	bool blocking = connection->blocking;
	*connection = HttpConnection();
	connection->read_chunk_size = chunk_size;
	connection->blocking = blocking;
}

bool HTTPClient::has_response() const {
	return connection->response_headers.size() > 0;
}

bool HTTPClient::is_response_chunked() const {
	return connection->framing == standin::BodyFraming::CHUNKED && has_response();
}

int32_t HTTPClient::get_response_code() const {
	return connection->response_code;
}

PackedStringArray HTTPClient::get_response_headers() {
	// Hands the headers over once. Afterwards has_response and is_response_chunked are false,
	// although the body can still be read.
	PackedStringArray headers = connection->response_headers;
	connection->response_headers.clear();
	return headers;
}

Dictionary HTTPClient::get_response_headers_as_dictionary() {
	Dictionary out;
	for (const String &line : get_response_headers()) {
		// Splits at the first colon, so a value may contain more of them. Lines without one are
		// skipped, and a repeated name keeps its last value.
		int64_t colon = line.find(":");
		if (colon < 0) {
			continue;
		}
		out[line.substr(0, colon).strip_edges()] = line.substr(colon + 1).strip_edges();
	}
	return out;
}

int64_t HTTPClient::get_response_body_length() const {
	return connection->framing == standin::BodyFraming::CONTENT_LENGTH && connection->status == STATUS_BODY ? int64_t(connection->body.size()) : -1;
}

PackedByteArray HTTPClient::read_response_body_chunk() {
	HttpConnection &c = *connection;
	ERR_FAIL_COND_V(c.status != STATUS_BODY, PackedByteArray());
	// The cut shows up only once all bytes before it have been handed out: the read after the last
	// delivered byte fails, not that one.
	if (c.body_position == c.body_limit() && c.body_limit() < c.body.size()) {
		close();
		connection->status = STATUS_CONNECTION_ERROR;
		return PackedByteArray();
	}
	// Bounded by what polls have released, what is left and the chunk size. An empty result can
	// therefore just mean that another poll is needed.
	size_t count = std::min({ c.body_readable - c.body_position, c.body.size() - c.body_position, size_t(c.read_chunk_size) });
	if (c.blocking) {
		// Blocking mode does not wait for polls to release data, but it still stops where a cut
		// connection would.
		count = std::min(c.body_limit() - c.body_position, size_t(c.read_chunk_size));
	}
	PackedByteArray chunk;
	chunk.resize(int64_t(count));
	std::copy_n(c.body.data() + c.body_position, count, chunk.ptrw());
	c.body_position += count;
	if (c.body_position == c.body.size()) {
		// The end of such a body is the end of the connection. The chunk was copied already, so
		// the reset does not lose it. With other framings the connection is ready for another
		// request, unless the server closes it.
		if (c.framing == standin::BodyFraming::UNTIL_CLOSE) {
			close();
		} else {
			c.status = STATUS_CONNECTED;
			c.link_lost = c.server_closes;
		}
	}
	return chunk;
}

void HTTPClient::set_read_chunk_size(int32_t p_bytes) {
	// Accepts 256 bytes to 16 MiB; other values leave the old size in force.
	ERR_FAIL_COND(p_bytes < 256 || p_bytes > (1 << 24));
	connection->read_chunk_size = p_bytes;
}

int32_t HTTPClient::get_read_chunk_size() const {
	return connection->read_chunk_size;
}

void HTTPClient::set_blocking_mode(bool p_enabled) {
	connection->blocking = p_enabled;
}

bool HTTPClient::is_blocking_mode_enabled() const {
	return connection->blocking;
}

HTTPClient::Status HTTPClient::get_status() const {
	return connection->status;
}

// Takes at most one step of the status machine per call. A named host needs one poll to resolve
// and a second to connect; an address literal needs just the second.
Error HTTPClient::poll() {
	HttpConnection &c = *connection;
	standin::HttpEndpoint *ep = c.endpoint();
	switch (c.status) {
		case STATUS_RESOLVING:
			if (!c.host_resolves()) {
				close();
				connection->status = STATUS_CANT_RESOLVE;
				return ERR_CANT_RESOLVE;
			}
			c.status = STATUS_CONNECTING;
			return OK;
		case STATUS_CONNECTING:
			if (!ep || ep->fault == HttpFault::REFUSED) {
				close();
				connection->status = STATUS_CANT_CONNECT;
				return ERR_CANT_CONNECT;
			}
			if (c.tls && ep->fault == HttpFault::TLS_FAILURE) {
				close();
				connection->status = STATUS_TLS_HANDSHAKE_ERROR;
				return ERR_CANT_CONNECT;
			}
			c.status = STATUS_CONNECTED;
			return OK;
		case STATUS_CONNECTED:
		case STATUS_BODY:
			if (c.link_lost) {
				close();
				connection->status = STATUS_CONNECTION_ERROR;
				return ERR_CONNECTION_ERROR;
			}
			// Each poll during a body releases more of it; on an idle connection there is nothing
			// to do.
			if (c.status == STATUS_BODY) {
				c.make_readable();
			}
			return OK;
		case STATUS_REQUESTING:
			if (!ep || ep->fault == HttpFault::CLOSE_BEFORE_RESPONSE) {
				close();
				connection->status = STATUS_CONNECTION_ERROR;
				return ERR_CONNECTION_ERROR;
			}
			// The request stays pending without an error, so giving up is left to the caller.
			if (ep->fault == HttpFault::SILENT) {
				return OK;
			}
			if (c.polls_left > 0) {
				c.polls_left--;
				return OK;
			}
			c.receive_response();
			return OK;
		// These states do not move on by polling. They repeat their error until the client is
		// closed or connected again.
		case STATUS_DISCONNECTED:
			return ERR_UNCONFIGURED;
		case STATUS_CANT_RESOLVE:
			return ERR_CANT_RESOLVE;
		case STATUS_CANT_CONNECT:
			return ERR_CANT_CONNECT;
		case STATUS_CONNECTION_ERROR:
		case STATUS_TLS_HANDSHAKE_ERROR:
			return ERR_CONNECTION_ERROR;
	}
	return OK;
}

} // namespace godot
