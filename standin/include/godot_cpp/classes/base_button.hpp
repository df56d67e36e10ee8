/*
 * Holds the state common to pressable controls: whether they are pressed, act as toggles or are
 * disabled. Setters and getters wrap the private flags, so derived classes use them too.
 */
#pragma once

#include <godot_cpp/classes/control.hpp>
#include <godot_cpp/core/class_db.hpp>

namespace godot {

// standin::click() plays a user pressing the button.
class BaseButton : public Control {
	GDEXTENSION_CLASS(BaseButton, Control)

	bool pressed = false;
	bool toggle_mode = false;
	bool disabled = false;

public:
	void set_pressed(bool p_pressed);
	bool is_pressed() const;
	void set_pressed_no_signal(bool p_pressed);
	void set_toggle_mode(bool p_enabled);
	bool is_toggle_mode() const;
	void set_disabled(bool p_disabled);
	bool is_disabled() const;
};

} // namespace godot
