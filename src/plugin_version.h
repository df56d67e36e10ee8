/*
 * Holds the plugin's version text as one compile-time constant for includers.
 */
#pragma once

namespace GlimraGodot {

inline constexpr const char *PLUGIN_VERSION = "2.1";

} // namespace GlimraGodot
