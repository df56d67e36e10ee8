/*
 * Sends a prefixed line to the engine's output, with the level choosing how prominently it
 * appears.
 */
#include "library_output.h"

#include <godot_cpp/variant/utility_functions.hpp>

namespace GlimraGodot {

void print_library_line(GlimraSDK::LogLevel p_level, const godot::String &p_text) {
	const godot::String line = "[GlimraSDK] " + p_text;
	switch (p_level) {
		case GlimraSDK::LogLevel::Debug:
			godot::UtilityFunctions::print_verbose(line);
			break;
		case GlimraSDK::LogLevel::Warning:
			godot::UtilityFunctions::push_warning(line);
			break;
		case GlimraSDK::LogLevel::Error:
			godot::UtilityFunctions::push_error(line);
			break;
		// Catches the levels not named above, so a newly added level is still printed.
		default:
			godot::UtilityFunctions::print(line);
			break;
	}
}

} // namespace GlimraGodot
