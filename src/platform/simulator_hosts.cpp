/*
 * Points URLs of the service's hosts at the simulator on loopback. A URL must match both scheme
 * and host of an origin; both are then replaced, and the path and query are kept.
 */
#include "simulator_hosts.h"

#include "glimra/api/endpoints.h"
#include "string_conversion.h"

namespace GlimraGodot {

namespace {

struct ServiceOrigin {
	const char *scheme;
	std::u16string_view host;
	const char *local_scheme;
};

} // namespace

godot::String to_simulator_host(const godot::String &p_url, int32_t p_port) {
	const ServiceOrigin origins[] = {
		{ "https://", GlimraSDK::Endpoints::identity_host, "http://" },
		{ "https://", GlimraSDK::Endpoints::api_host, "http://" },
		{ "wss://", GlimraSDK::Endpoints::relayo_host, "ws://" },
	};
	for (const ServiceOrigin &origin : origins) {
		const godot::String prefix = godot::String(origin.scheme) + to_godot_string(origin.host);
		const godot::String rest = p_url.substr(prefix.length());
		// "https://api.glimra.com.example" or "...glimra.com:8443" is not the service's host.
		if (p_url.begins_with(prefix) && (rest.is_empty() || rest.begins_with("/") || rest.begins_with("?"))) {
			return godot::String(origin.local_scheme) + "127.0.0.1:" + godot::String::num_int64(p_port) + rest;
		}
	}
	return p_url;
}

} // namespace GlimraGodot
