#pragma once

#include <godot_cpp/variant/string.hpp>

namespace GlimraGodot {

// The pieces of an "http://" or "https://" URL that HTTPClient needs; the core parses it.
struct UrlParts {
	bool ok = false;
	bool use_tls = false;
	godot::String host;
	int32_t port = 0;
	// Path and query, as sent in the request line.
	godot::String path;
};

UrlParts parse_url(const godot::String &p_url);

} // namespace GlimraGodot
