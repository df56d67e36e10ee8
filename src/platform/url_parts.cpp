/*
 * Narrows the core's URL parse to http and https and converts the pieces to Godot strings.
 */
#include "url_parts.h"

#include "glimra/api/url_parts.h"
#include "string_conversion.h"

namespace GlimraGodot {

UrlParts parse_url(const godot::String &p_url) {
	const GlimraSDK::UrlParts parsed = GlimraSDK::parse_url(to_core_string(p_url));
	UrlParts parts;
	if (!parsed.ok || (parsed.scheme != u"http" && parsed.scheme != u"https")) {
		// Still all defaults, so callers must check ok before using the rest.
		return parts;
	}
	parts.ok = true;
	parts.use_tls = parsed.scheme == u"https";
	parts.host = to_godot_string(parsed.host);
	parts.port = parsed.port;
	parts.path = to_godot_string(parsed.path);
	return parts;
}

} // namespace GlimraGodot
