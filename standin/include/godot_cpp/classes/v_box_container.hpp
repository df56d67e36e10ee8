/*
 * A BoxContainer under its own class name, with no members added.
 */
#pragma once

#include <godot_cpp/classes/box_container.hpp>
#include <godot_cpp/core/class_db.hpp>

namespace godot {

class VBoxContainer : public BoxContainer {
	GDEXTENSION_CLASS(VBoxContainer, BoxContainer)
};

} // namespace godot
