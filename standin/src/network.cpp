/*
 * Holds the simulated network's endpoints and the options used for TLS clients. Endpoints are
 * created on first lookup by host and port and then shared through the runtime, while connection
 * calls merely record what was sent or closed. No real network traffic happens in these functions.
 */
#include <standin/network.hpp>

#include <godot_cpp/classes/tls_options.hpp>

#include "runtime.hpp"

#include <algorithm>
#include <cctype>

namespace standin {

namespace {

std::string lower(std::string p_text) {
	// The unsigned char parameter matters: tolower is undefined for negative char values.
	std::transform(p_text.begin(), p_text.end(), p_text.begin(), [](unsigned char c) { return char(std::tolower(c)); });
	return p_text;
}

} // namespace

std::string HttpRequest::header(const std::string &p_name) const {
	// The colon keeps "accept" from matching "Accept-Encoding". The first matching line wins, and
	// a missing header and an empty one both return "".
	std::string prefix = lower(p_name) + ":";
	for (const std::string &line : headers) {
		if (lower(line).rfind(prefix, 0) == 0) {
			size_t start = line.find_first_not_of(' ', prefix.size());
			return start == std::string::npos ? "" : line.substr(start);
		}
	}
	return "";
}

void WebSocketConnection::send_text(const std::string &p_text) {
	outgoing.push_back(p_text);
}

void WebSocketConnection::close(int p_code, const std::string &p_reason) {
	// Calling again overwrites the earlier code and reason.
	close_sent = true;
	close_code = p_code;
	close_reason = p_reason;
}

void WebSocketConnection::drop() {
	dropped = true;
}

HttpEndpoint &http_endpoint(const std::string &p_host, int p_port) {
	// Indexing inserts an empty slot for a new key. The endpoint lives behind a unique_ptr, so its
	// address stays the same however the container moves its slots.
	auto &slot = internal::runtime().http_endpoints[{ p_host, p_port }];
	if (!slot) {
		slot = std::make_unique<HttpEndpoint>();
	}
	return *slot;
}

WebSocketEndpoint &websocket_endpoint(const std::string &p_host, int p_port) {
	auto &slot = internal::runtime().websocket_endpoints[{ p_host, p_port }];
	if (!slot) {
		slot = std::make_unique<WebSocketEndpoint>();
	}
	return *slot;
}

} // namespace standin

namespace godot {

Ref<TLSOptions> TLSOptions::client(const Ref<X509Certificate> &p_trusted_chain, const String &p_common_name_override) {
	Ref<TLSOptions> options;
	options.instantiate();
	options->trusted_ca_chain = p_trusted_chain;
	options->common_name_override = p_common_name_override;
	return options;
}

Ref<TLSOptions> TLSOptions::client_unsafe(const Ref<X509Certificate> &p_trusted_chain) {
	// Differs from a normal client just by the flag; the chain is still stored.
	Ref<TLSOptions> options = client(p_trusted_chain);
	options->unsafe_client = true;
	return options;
}

bool TLSOptions::is_server() const { return false; }
bool TLSOptions::is_unsafe_client() const { return unsafe_client; }
String TLSOptions::get_common_name_override() const { return common_name_override; }
Ref<X509Certificate> TLSOptions::get_trusted_ca_chain() const { return trusted_ca_chain; }

} // namespace godot
