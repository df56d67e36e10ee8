/*
 * Adds a class layer over Separator and declares no state.
 */
#pragma once

#include <godot_cpp/classes/separator.hpp>
#include <godot_cpp/core/class_db.hpp>

namespace godot {

class HSeparator : public Separator {
	GDEXTENSION_CLASS(HSeparator, Separator)
};

} // namespace godot
