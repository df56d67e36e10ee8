#pragma once

namespace GlimraGodot {

inline constexpr const char *CLIENT_ID_SETTING = "glimra/auth/client_id";
inline constexpr const char *USE_RELAYO_PROXY_SETTING = "glimra/debug/use_relayo_proxy";

// Creates missing settings with their defaults and describes both to the editor.
void register_project_settings();

} // namespace GlimraGodot
