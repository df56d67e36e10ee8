#include "url_parts.h"

namespace GlimraGodot {

namespace {

// Only plain decimal digits up to 65535 name a port; anything else would reach the
// connection as some other port (a wrapped or half-read number).
int32_t read_port(const godot::String &p_text) {
	if (p_text.is_empty() || p_text.length() > 5) {
		return 0;
	}
	for (int64_t i = 0; i < p_text.length(); i++) {
		if (p_text[i] < '0' || p_text[i] > '9') {
			return 0;
		}
	}
	const int64_t port = p_text.to_int();
	return port <= 65535 ? static_cast<int32_t>(port) : 0;
}

} // namespace

UrlParts parse_url(const godot::String &p_url) {
	UrlParts parts;
	godot::String rest;
	if (p_url.begins_with("https://")) {
		parts.use_tls = true;
		parts.port = 443;
		rest = p_url.substr(8);
	} else if (p_url.begins_with("http://")) {
		parts.port = 80;
		rest = p_url.substr(7);
	} else {
		return parts;
	}

	const int64_t slash = rest.find("/");
	const int64_t question = rest.find("?");
	int64_t host_end = rest.length();
	if (slash >= 0 && (question < 0 || question > slash)) {
		host_end = slash;
	} else if (question >= 0) {
		host_end = question;
	}
	godot::String host = rest.substr(0, host_end);
	parts.path = host_end == rest.length() ? godot::String("/") : rest.substr(host_end);
	if (parts.path.begins_with("?")) {
		parts.path = "/" + parts.path;
	}

	const int64_t colon = host.rfind(":");
	if (colon >= 0 && !host.ends_with("]")) {
		parts.port = read_port(host.substr(colon + 1));
		host = host.substr(0, colon);
	}
	parts.host = host;
	parts.ok = !parts.host.is_empty() && parts.port > 0;
	return parts;
}

} // namespace GlimraGodot
