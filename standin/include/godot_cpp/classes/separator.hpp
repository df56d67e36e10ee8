/*
 * A Control under its own class name, with no members added.
 */
#pragma once

#include <godot_cpp/classes/control.hpp>
#include <godot_cpp/core/class_db.hpp>

namespace godot {

class Separator : public Control {
	GDEXTENSION_CLASS(Separator, Control)
};

} // namespace godot
