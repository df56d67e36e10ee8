/*
 * Adds a caption to BaseButton, kept in a private String behind a setter and a getter.
 */
#pragma once

#include <godot_cpp/classes/base_button.hpp>
#include <godot_cpp/core/class_db.hpp>
#include <godot_cpp/variant/string.hpp>

namespace godot {

class Button : public BaseButton {
	GDEXTENSION_CLASS(Button, BaseButton)

	String text;

public:
	void set_text(const String &p_text);
	String get_text() const;
};

} // namespace godot
