#pragma once

#include <godot_cpp/variant/packed_string_array.hpp>
#include <godot_cpp/variant/string.hpp>

namespace GlimraGodot {

#ifdef GLIMRA_TEST_HOOKS
// Test builds only: every URL the platform layer connected to, as routed, so that a test can show
// that nothing left this computer.
void note_contacted_url(const godot::String &p_url);
godot::PackedStringArray take_contacted_urls();
#else
inline void note_contacted_url(const godot::String &) {}
#endif

} // namespace GlimraGodot
