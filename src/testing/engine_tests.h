#pragma once

#include <godot_cpp/variant/packed_string_array.hpp>

namespace GlimraGodot {

#ifdef GLIMRA_ENGINE_TESTS
// Runs the GoogleTest suites compiled into this test build (tests/in_engine/) with the given
// command-line arguments; GoogleTest's exit code.
int run_engine_tests(const godot::PackedStringArray &p_arguments);
#endif

} // namespace GlimraGodot
