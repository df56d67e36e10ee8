#pragma once

#include <cstdint>

namespace GlimraGodot {

inline constexpr const char *CLIENT_ID_SETTING = "glimra/auth/client_id";
inline constexpr const char *USE_RELAYO_PROXY_SETTING = "glimra/debug/use_relayo_proxy";
inline constexpr const char *SIMULATOR_SETTING = "glimra/debug/simulator";
inline constexpr const char *SIMULATOR_PORT_SETTING = "glimra/debug/simulator_port";
inline constexpr int SIMULATOR_DEFAULT_PORT = 25709;

// Creates missing settings with their defaults and describes them to the editor.
void register_project_settings();

bool simulator_requested();
// The port setting, or the default where it holds no port.
int32_t configured_simulator_port();
// glimra-sim's port while simulator mode is on, else 0. Never in a release export: the release
// library is built without the engine's debug features, and the debug one asks the engine.
int32_t simulator_port_in_use();

} // namespace GlimraGodot
