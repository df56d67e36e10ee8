/*
 * Thin forwarding helpers that send one or more values to the engine's output functions. The
 * one-argument forms are ordinary functions, which C++ prefers over the templates when both match
 * equally well.
 */
#pragma once

#include <godot_cpp/variant/utility_functions.hpp>

namespace godot {

inline void print_error(const Variant &p_variant) {
	UtilityFunctions::printerr(p_variant);
}

inline void print_line(const Variant &p_variant) {
	UtilityFunctions::print(p_variant);
}

template <typename... Args>
void print_error(const Variant &p_variant, Args... p_args) {
	UtilityFunctions::printerr(p_variant, p_args...);
}

template <typename... Args>
void print_line(const Variant &p_variant, Args... p_args) {
	UtilityFunctions::print(p_variant, p_args...);
}

template <typename... Args>
void print_verbose(const Variant &p_variant, Args... p_args) {
	UtilityFunctions::print_verbose(p_variant, p_args...);
}

bool is_print_verbose_enabled();

} // namespace godot
