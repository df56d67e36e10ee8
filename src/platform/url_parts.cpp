#include "url_parts.h"

namespace GlimraGodot {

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
		parts.port = static_cast<int32_t>(host.substr(colon + 1).to_int());
		host = host.substr(0, colon);
	}
	parts.host = host;
	parts.ok = !parts.host.is_empty() && parts.port > 0;
	return parts;
}

} // namespace GlimraGodot
