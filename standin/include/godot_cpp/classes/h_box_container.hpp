/*
 * Adds a class layer for horizontal boxes and declares no state.
 */
#pragma once

#include <godot_cpp/classes/box_container.hpp>
#include <godot_cpp/core/class_db.hpp>

namespace godot {

class HBoxContainer : public BoxContainer {
	GDEXTENSION_CLASS(HBoxContainer, BoxContainer)
};

} // namespace godot
