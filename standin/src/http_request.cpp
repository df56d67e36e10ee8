/*
 * Drives HTTP requests for a scene tree node in small steps instead of blocking. A request fills
 * one pending record, _start opens the connection, and _update, called on each process step, sends
 * it, follows redirects and gathers the body until _finish ends it. A non-null pending record is
 * what marks the node as busy, so a request that ends must clear it. The outcome reaches listeners
 * as a request_completed signal through the deferred queue, not from inside _update.
 */
#include <godot_cpp/classes/http_request.hpp>

#include <godot_cpp/classes/tls_options.hpp>

#include "runtime.hpp"

namespace standin::internal {

// One request of an HTTPRequest node, from connecting to the last redirect.
struct PendingHttpRequest {
	// Field order matters: the redirect branch of _update rebuilds this struct with positional
	// initialisers, so a field added or moved here must be matched there.
	godot::String url;
	godot::PackedStringArray headers;
	godot::HTTPClient::Method method = godot::HTTPClient::METHOD_GET;
	godot::PackedByteArray body;
	godot::String path;
	// Separates the two meanings of a connected client: false means the request still has to go
	// out, true means a reply can be expected.
	bool sent = false;
	// Set once the code and headers have been copied, so later steps of a long body go straight to
	// reading chunks.
	bool got_response = false;
	int32_t response_code = 0;
	godot::PackedStringArray response_headers;
	godot::PackedByteArray response_body;
	int redirections = 0;
	// Absolute time on the runtime's tick clock; 0 means no time limit.
	uint64_t deadline_msec = 0;
};

} // namespace standin::internal

namespace godot {

using standin::internal::PendingHttpRequest;
using standin::internal::runtime;

HTTPRequest::HTTPRequest() {
	client.instantiate();
}

// Defined here because destroying the pending pointer needs the complete PendingHttpRequest type.
HTTPRequest::~HTTPRequest() {}

void HTTPRequest::_dispatch_notification(int p_what, bool p_reversed) {
	if (p_what == NOTIFICATION_EXIT_TREE) {
		// Runs before the base class calls _exit_tree, so user code there already finds the node
		// idle.
		cancel_request();
	}
	Node::_dispatch_notification(p_what, p_reversed);
}

Error HTTPRequest::request(const String &p_url, const PackedStringArray &p_custom_headers, HTTPClient::Method p_method, const String &p_request_data) {
	return request_raw(p_url, p_custom_headers, p_method, p_request_data.to_utf8_buffer());
}

Error HTTPRequest::request_raw(const String &p_url, const PackedStringArray &p_custom_headers, HTTPClient::Method p_method, const PackedByteArray &p_request_data_raw) {
	ERR_FAIL_COND_V_MSG(!is_inside_tree(), ERR_UNCONFIGURED, "HTTPRequest node not inside the scene tree.");
	ERR_FAIL_COND_V_MSG(pending != nullptr, ERR_BUSY, "HTTPRequest is processing a request. Wait for completion or cancel it before attempting a new one.");
	pending = std::make_unique<PendingHttpRequest>();
	pending->headers = p_custom_headers;
	if (accept_gzip) {
		// A caller's own Accept-Encoding line wins. The comparison is in lower case because header
		// names ignore case.
		bool has_accept_encoding = false;
		for (const String &line : p_custom_headers) {
			has_accept_encoding = has_accept_encoding || line.to_lower().begins_with("accept-encoding:");
		}
		if (!has_accept_encoding) {
			pending->headers.push_back("Accept-Encoding: gzip, deflate");
		}
	}
	pending->method = p_method;
	pending->body = p_request_data_raw;
	if (timeout > 0) {
		// With ticks at 1000 and a timeout of 2.5 the deadline is 3500. It is fixed here, so a
		// later set_timeout does not affect a running request.
		pending->deadline_msec = runtime().ticks_msec + uint64_t(timeout * 1000.0);
	}
	Error error = _start(p_url);
	if (error != OK) {
		// Without this the next call would be refused with ERR_BUSY.
		pending.reset();
	}
	return error;
}

Error HTTPRequest::_start(const String &p_url) {
	bool tls;
	String rest;
	if (p_url.begins_with("https://")) {
		tls = true;
		rest = p_url.substr(8);
	} else if (p_url.begins_with("http://")) {
		tls = false;
		rest = p_url.substr(7);
	} else {
		ERR_FAIL_V_MSG(ERR_INVALID_PARAMETER, "Invalid URL scheme: " + p_url);
	}
	// The scheme is already cut off, so the first slash starts the path. "host:8080/a" gives host
	// "host", port 8080 and path "/a"; plain "host" gives path "/" and leaves the port at -1,
	// which lets the client pick the default.
	int64_t slash = rest.find("/");
	String host = slash < 0 ? rest : rest.substr(0, slash);
	pending->url = p_url;
	pending->path = slash < 0 ? String("/") : rest.substr(slash);
	int port = -1;
	int64_t colon = host.rfind(":");
	if (colon >= 0) {
		port = int(host.substr(colon + 1).to_int());
		host = host.substr(0, colon);
	}
	// Null options mean a plain connection; for https, a default client configuration stands in
	// when none was set.
	Ref<TLSOptions> options = tls ? (tls_options.is_valid() ? tls_options : TLSOptions::client()) : Ref<TLSOptions>();
	Error error = client->connect_to_host(host, port, options);
	if (error != OK) {
		_finish(RESULT_CANT_CONNECT, 0, PackedStringArray(), PackedByteArray());
		return ERR_CANT_CONNECT;
	}
	return OK;
}

// The engine steps the request once per frame and reports the outcome through the message queue.
void HTTPRequest::_update() {
	if (!pending) {
		return;
	}
	PendingHttpRequest &p = *pending;
	// Tested before polling, so a reply that becomes readable in this same step still loses to the
	// timeout.
	if (p.deadline_msec > 0 && runtime().ticks_msec >= p.deadline_msec) {
		_finish(RESULT_TIMEOUT, 0, PackedStringArray(), PackedByteArray());
		return;
	}
	client->poll();
	switch (client->get_status()) {
		case HTTPClient::STATUS_RESOLVING:
		case HTTPClient::STATUS_CONNECTING:
		case HTTPClient::STATUS_REQUESTING:
			return;
		case HTTPClient::STATUS_CANT_RESOLVE:
			_finish(RESULT_CANT_RESOLVE, 0, PackedStringArray(), PackedByteArray());
			return;
		case HTTPClient::STATUS_CANT_CONNECT:
			_finish(RESULT_CANT_CONNECT, 0, PackedStringArray(), PackedByteArray());
			return;
		case HTTPClient::STATUS_CONNECTION_ERROR:
			_finish(RESULT_CONNECTION_ERROR, 0, PackedStringArray(), PackedByteArray());
			return;
		case HTTPClient::STATUS_TLS_HANDSHAKE_ERROR:
			_finish(RESULT_TLS_HANDSHAKE_ERROR, 0, PackedStringArray(), PackedByteArray());
			return;
		case HTTPClient::STATUS_DISCONNECTED:
			// A disconnect after the headers arrived is taken as the end of the body; before that
			// it counts as a failed connection.
			_finish(p.got_response ? RESULT_SUCCESS : RESULT_CANT_CONNECT, p.response_code, p.response_headers, p.response_body);
			return;
		case HTTPClient::STATUS_CONNECTED:
			if (!p.sent) {
				if (client->request_raw(p.method, p.path, p.headers, p.body) != OK) {
					_finish(RESULT_CONNECTION_ERROR, 0, PackedStringArray(), PackedByteArray());
					return;
				}
				p.sent = true;
				return;
			}
			break;
		case HTTPClient::STATUS_BODY:
			break;
	}
	if (!p.got_response) {
		if (!client->has_response()) {
			_finish(RESULT_NO_RESPONSE, 0, PackedStringArray(), PackedByteArray());
			return;
		}
		p.got_response = true;
		p.response_code = client->get_response_code();
		p.response_headers = client->get_response_headers();
		bool redirect = p.response_code == 301 || p.response_code == 302 || p.response_code == 303 || p.response_code == 307 || p.response_code == 308;
		if (redirect) {
			String location;
			for (const String &line : p.response_headers) {
				if (line.to_lower().begins_with("location:")) {
					location = line.substr(9).strip_edges();
				}
			}
			// A redirect code without a Location value falls through and is delivered like an
			// ordinary response, body included.
			if (!location.is_empty()) {
				// With max_redirects at 2, counts 0 and 1 are followed and the third redirect is
				// refused; 0 refuses the first.
				if (p.redirections >= max_redirects) {
					_finish(RESULT_REDIRECT_LIMIT_REACHED, p.response_code, p.response_headers, PackedByteArray());
					return;
				}
				int redirections = p.redirections + 1;
				// Clears the sent and response state for the next hop while the redirect count and
				// the original deadline carry over, so the time limit spans the whole chain. The
				// empty url and path are filled in by _start.
				p = PendingHttpRequest{ String(), p.headers, p.method, p.body, String(), false, false, 0, PackedStringArray(), PackedByteArray(), redirections, p.deadline_msec };
				client->close();
				if (_start(location) != OK) {
					_finish(RESULT_CANT_CONNECT, 0, PackedStringArray(), PackedByteArray());
				}
				return;
			}
		}
	}
	while (client->get_status() == HTTPClient::STATUS_BODY) {
		PackedByteArray chunk = client->read_response_body_chunk();
		// An empty chunk means no data is ready yet; the client stays in the body state and the
		// next step resumes here.
		if (chunk.is_empty()) {
			break;
		}
		p.response_body.append_array(chunk);
		// A negative limit disables the check. A body of exactly the limit passes; one byte more
		// ends the request and the partial body is discarded.
		if (body_size_limit >= 0 && p.response_body.size() > body_size_limit) {
			_finish(RESULT_BODY_SIZE_LIMIT_EXCEEDED, p.response_code, p.response_headers, PackedByteArray());
			return;
		}
	}
	HTTPClient::Status status = client->get_status();
	if (status == HTTPClient::STATUS_CONNECTED || status == HTTPClient::STATUS_DISCONNECTED) {
		_finish(RESULT_SUCCESS, p.response_code, p.response_headers, p.response_body);
	} else if (status == HTTPClient::STATUS_CONNECTION_ERROR) {
		_finish(RESULT_CONNECTION_ERROR, 0, PackedStringArray(), PackedByteArray());
	}
}

// The arguments may live in the request being cancelled: copy them first.
void HTTPRequest::_finish(int p_result, int32_t p_code, const PackedStringArray &p_headers, const PackedByteArray &p_body) {
	PackedStringArray headers = p_headers;
	PackedByteArray body = p_body;
	// Clears the pending record before the signal is queued, so a handler can start a new request
	// on this node straight away.
	cancel_request();
	uint64_t id = get_instance_id();
	// Captures the id rather than this, because the node may be freed before the queue runs; the
	// lookup then yields null and the signal is dropped.
	runtime().deferred.push_back([id, p_result, p_code, headers, body]() {
		if (Object *self = ObjectDB::get_instance(id)) {
			self->emit_signal("request_completed", p_result, p_code, headers, body);
		}
	});
}

// Emits nothing itself, and works on an idle node too.
void HTTPRequest::cancel_request() {
	pending.reset();
	client->close();
}

// Read when a connection opens, so new options also apply to a redirect hop that has yet to start.
void HTTPRequest::set_tls_options(const Ref<TLSOptions> &p_client_options) { tls_options = p_client_options; }
HTTPClient::Status HTTPRequest::get_http_client_status() const { return client->get_status(); }
void HTTPRequest::set_accept_gzip(bool p_enable) { accept_gzip = p_enable; }
bool HTTPRequest::is_accepting_gzip() const { return accept_gzip; }
void HTTPRequest::set_body_size_limit(int32_t p_bytes) { body_size_limit = p_bytes; }
int32_t HTTPRequest::get_body_size_limit() const { return body_size_limit; }
void HTTPRequest::set_max_redirects(int32_t p_amount) { max_redirects = p_amount; }
int32_t HTTPRequest::get_max_redirects() const { return max_redirects; }

void HTTPRequest::set_timeout(double p_timeout) {
	ERR_FAIL_COND_MSG(p_timeout < 0, "Timeout must be greater than or equal to 0.");
	timeout = p_timeout;
}

double HTTPRequest::get_timeout() { return timeout; }

} // namespace godot
