/*
 * Adds a class layer over Control and declares no state.
 */
#pragma once

#include <godot_cpp/classes/control.hpp>
#include <godot_cpp/core/class_db.hpp>

namespace godot {

class Container : public Control {
	GDEXTENSION_CLASS(Container, Control)
};

} // namespace godot
