#pragma once

namespace GlimraGodot {

inline constexpr const char *CLIENT_ID_SETTING = "glimra/auth/client_id";
inline constexpr const char *USE_RELAYO_PROXY_SETTING = "glimra/debug/use_relayo_proxy";
inline constexpr const char *SIMULATOR_SETTING = "glimra/debug/simulator";
inline constexpr const char *SIMULATOR_PORT_SETTING = "glimra/debug/simulator_port";
inline constexpr int SIMULATOR_DEFAULT_PORT = 25709;
// The Client ID a simulated login uses when the project has none: glimra-sim started by the editor
// knows it, so a developer without an account can still log in.
inline constexpr const char *SIMULATOR_CLIENT_ID = "glimra-simulator";

// Creates missing settings with their defaults and describes them to the editor.
void register_project_settings();

} // namespace GlimraGodot
