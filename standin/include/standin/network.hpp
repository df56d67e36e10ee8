#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <limits>
#include <memory>
#include <string>
#include <vector>

namespace standin {

// One request as it arrived at a simulated HTTP server.
struct HttpRequest {
	std::string method; // "GET", "POST", ...
	std::string target; // path and query, or the absolute URL the client sent
	std::vector<std::string> headers; // complete "Name: value" lines, as sent
	std::string body;
	bool tls = false;

	std::string header(const std::string &p_name) const; // value of the first matching line, case-insensitive; "" if absent
};

// How a simulated server frames its answer.
enum class BodyFraming {
	CONTENT_LENGTH,
	CHUNKED,
	UNTIL_CLOSE, // no length: the server closes the connection after the body
};

struct HttpResponse {
	int status = 200;
	std::vector<std::string> headers; // extra "Name: value" lines; framing headers are added
	std::string body;
	BodyFraming framing = BodyFraming::CONTENT_LENGTH;
};

enum class HttpFault {
	NONE,
	UNRESOLVABLE, // name resolution fails
	REFUSED, // the TCP connection is refused
	TLS_FAILURE, // the TLS handshake fails (secure connections only)
	SILENT, // the request is accepted but never answered
	CLOSE_BEFORE_RESPONSE, // the server drops the connection instead of answering
	DISCONNECT_MID_BODY, // the server drops the connection half way through the body
	CLOSE_AFTER_RESPONSE, // the server closes the connection as soon as the body is out, as proxies do
};

// A simulated HTTP server at one host and port. Reached only through HTTPClient.
struct HttpEndpoint {
	std::function<HttpResponse(const HttpRequest &)> handler;
	HttpFault fault = HttpFault::NONE;
	// Polls the client spends waiting for the response header (a slow server).
	int polls_before_response = 0;
	// At most this many body bytes become readable per poll (a slow or partial body).
	size_t body_bytes_per_poll = std::numeric_limits<size_t>::max();
	std::vector<HttpRequest> received;
};

// The server side of one accepted websocket connection.
class WebSocketConnection {
public:
	std::string path; // request target of the upgrade
	std::vector<std::string> handshake_headers; // custom lines the client added
	std::vector<std::string> received; // text of every message from the client, in order
	bool client_closed = false;
	int client_close_code = -1;
	std::string client_close_reason;

	void send_text(const std::string &p_text);
	void close(int p_code, const std::string &p_reason = "");
	void drop(); // abrupt loss of the TCP connection

	// Read by the simulated client.
	std::deque<std::string> outgoing;
	bool close_sent = false;
	int close_code = -1;
	std::string close_reason;
	bool dropped = false;
};

// A simulated websocket server at one host and port. Reached only through WebSocketPeer.
struct WebSocketEndpoint {
	bool refuse_upgrade = false; // answers the upgrade with an error status
	bool silent = false; // never completes the handshake
	// What on_open sends, closes or drops arrives with the handshake answer and is read by the
	// same poll, so the client may never see the socket open.
	bool frames_with_handshake = false;
	std::function<void(WebSocketConnection &)> on_open;
	std::function<void(WebSocketConnection &, const std::string &)> on_message;
	std::vector<std::shared_ptr<WebSocketConnection>> connections;
};

// Endpoints live until the simulated engine is destroyed; unknown hosts do not resolve.
HttpEndpoint &http_endpoint(const std::string &p_host, int p_port);
WebSocketEndpoint &websocket_endpoint(const std::string &p_host, int p_port);

} // namespace standin
