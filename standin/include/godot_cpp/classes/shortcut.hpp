/*
 * A Resource under its own class name, with no members added.
 */
#pragma once

#include <godot_cpp/classes/resource.hpp>
#include <godot_cpp/core/class_db.hpp>

namespace godot {

class Shortcut : public Resource {
	GDEXTENSION_CLASS(Shortcut, Resource)
};

} // namespace godot
