/*
 * Adds a class layer over Container and declares no state.
 */
#pragma once

#include <godot_cpp/classes/container.hpp>
#include <godot_cpp/core/class_db.hpp>

namespace godot {

class BoxContainer : public Container {
	GDEXTENSION_CLASS(BoxContainer, Container)
};

} // namespace godot
