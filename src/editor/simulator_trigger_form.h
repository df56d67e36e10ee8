#pragma once

#include <functional>

#include <godot_cpp/classes/v_box_container.hpp>
#include <godot_cpp/core/class_db.hpp>
#include <godot_cpp/variant/array.hpp>
#include <godot_cpp/variant/dictionary.hpp>

namespace godot {

class Button;
class GridContainer;
class OptionButton;

// A form that sends one event of any kind glimra-sim knows. The kinds, their fields and defaults
// come from glimra-sim itself, so that the form never lags behind it.
class GlimraSimulatorTriggerForm : public VBoxContainer {
	GDCLASS(GlimraSimulatorTriggerForm, VBoxContainer)

public:
	// Receives the body of a trigger command: {"kind": ..., "fields": {...}}.
	using SendHandler = std::function<void(const Dictionary &)>;

private:
	OptionButton *kind_button = nullptr;
	GridContainer *field_grid = nullptr;
	Button *send_button = nullptr;
	Array kinds;
	SendHandler send_handler;

	void _show_fields(int64_t p_index);
	void _send();

protected:
	static void _bind_methods();

public:
	GlimraSimulatorTriggerForm();

	void set_send_handler(const SendHandler &p_handler) { send_handler = p_handler; }
	// Each kind: {"name", "fields": [{"name", "default", "number"}]}; an empty list empties the form.
	void set_kinds(const Array &p_kinds);
};

} // namespace godot
