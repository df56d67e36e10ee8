/*
 * Rewrites URLs of three service hosts to a local port taken from the environment. The variable is
 * read on each call, so without a valid port the URL comes back unchanged.
 */
#include "development_hosts.h"

#include <cstdlib>
#include <string>

#include <godot_cpp/variant/utility_functions.hpp>

#include "glimra/api/endpoints.h"
#include "string_conversion.h"

namespace GlimraGodot {

namespace {

// 0 unless the variable holds a plain port number.
int32_t simulator_port() {
	const char *text = std::getenv("GLIMRA_SIM_API_PORT");
	// Five digits are enough for any port and keep the sum below, at most 99999, within int32_t.
	if (text == nullptr || *text == '\0' || std::string(text).size() > 5) {
		return 0;
	}
	int32_t port = 0;
	for (const char *digit = text; *digit != '\0'; ++digit) {
		if (*digit < '0' || *digit > '9') {
			return 0;
		}
		// For "8080" the value grows 8, 80, 808, 8080.
		port = port * 10 + (*digit - '0');
	}
	// Five digits can still exceed the port range: "70000" gives 0, which means no mapping.
	return port <= 65535 ? port : 0;
}

struct MappedOrigin {
	const char *scheme;
	std::u16string_view host;
	const char *local_scheme;
};

} // namespace

godot::String to_development_host(const godot::String &p_url) {
	const int32_t port = simulator_port();
	if (port == 0) {
		return p_url;
	}
	const MappedOrigin origins[] = {
		{ "https://", GlimraSDK::Endpoints::identity_host, "http://" },
		{ "https://", GlimraSDK::Endpoints::api_host, "http://" },
		{ "wss://", GlimraSDK::Endpoints::relayo_host, "ws://" },
	};
	for (const MappedOrigin &origin : origins) {
		const godot::String prefix = godot::String(origin.scheme) + to_godot_string(origin.host);
		const godot::String rest = p_url.substr(prefix.length());
		// The host must end where the prefix ends. A longer host name that merely starts the same
		// way, or a URL with its own port, does not match.
		if (!p_url.begins_with(prefix) || !(rest.is_empty() || rest.begins_with("/") || rest.begins_with("?"))) {
			continue;
		}
		// Static, so the notice is printed for the first mapped URL only.
		static bool announced = false;
		if (!announced) {
			announced = true;
			godot::UtilityFunctions::print("[GlimraSDK] Development build: the Glimra service is reached at 127.0.0.1:",
					port, " (GLIMRA_SIM_API_PORT)");
		}
		return godot::String(origin.local_scheme) + "127.0.0.1:" + godot::String::num_int64(port) + rest;
	}
	return p_url;
}

} // namespace GlimraGodot
