#pragma once

#include <godot_cpp/classes/button.hpp>
#include <godot_cpp/core/class_db.hpp>

namespace godot {

// A toggle button from the start.
class CheckBox : public Button {
	GDEXTENSION_CLASS(CheckBox, Button)

public:
	CheckBox();
};

} // namespace godot
