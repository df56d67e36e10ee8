#pragma once

#include <godot_cpp/variant/string.hpp>

#include <glimra/glimra_sdk.h>

namespace GlimraGodot {

// Prints one line of the library's output: "[GlimraSDK] " first, through the engine's print
// function for the level (verbose print for debug, pushed warning, pushed error, plain print).
void print_library_line(GlimraSDK::LogLevel p_level, const godot::String &p_text);

} // namespace GlimraGodot
