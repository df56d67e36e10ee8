#pragma once

#include <godot_cpp/variant/string.hpp>

namespace GlimraGodot {

#ifdef GLIMRA_DEV_HOST_MAPPING
// Development builds only: while GLIMRA_SIM_API_PORT names a port, URLs of the service's
// identity, API and event websocket hosts go to that port on 127.0.0.1, where glimra-sim
// answers for all three. Any other URL is returned unchanged.
godot::String to_development_host(const godot::String &p_url);
#else
inline const godot::String &to_development_host(const godot::String &p_url) {
	return p_url;
}
#endif

} // namespace GlimraGodot
