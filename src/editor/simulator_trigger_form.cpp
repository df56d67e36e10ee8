/*
 * Turns a list of event kinds into an input form and the typed values into one dictionary for the
 * send handler. set_kinds stores the list and fills the drop-down, _show_fields rebuilds the grid
 * for the chosen kind, and _send reads that grid back by node name. A position in the drop-down is
 * also used as an index into the stored list, so the two must keep the same order and length.
 */
#include "simulator_trigger_form.h"

#include <godot_cpp/classes/button.hpp>
#include <godot_cpp/classes/grid_container.hpp>
#include <godot_cpp/classes/h_box_container.hpp>
#include <godot_cpp/classes/label.hpp>
#include <godot_cpp/classes/line_edit.hpp>
#include <godot_cpp/classes/option_button.hpp>
#include <godot_cpp/core/memory.hpp>
#include <godot_cpp/variant/callable_method_pointer.hpp>

namespace godot {

GlimraSimulatorTriggerForm::GlimraSimulatorTriggerForm() {
	HBoxContainer *row = memnew(HBoxContainer);
	Label *label = memnew(Label);
	label->set_text("Send event:");
	row->add_child(label);
	kind_button = memnew(OptionButton);
	kind_button->set_name("Kind");
	kind_button->set_tooltip_text("The kind of event glimra-sim sends to every game subscribed to it.");
	kind_button->connect("item_selected", callable_mp(this, &GlimraSimulatorTriggerForm::_show_fields));
	row->add_child(kind_button);
	send_button = memnew(Button);
	send_button->set_name("Send");
	send_button->set_text("Send");
	send_button->connect("pressed", callable_mp(this, &GlimraSimulatorTriggerForm::_send));
	row->add_child(send_button);
	add_child(row);

	field_grid = memnew(GridContainer);
	field_grid->set_name("Fields");
	field_grid->set_columns(2);
	add_child(field_grid);
	// Needs the drop-down, the button and the grid to exist, so it runs last; the form starts
	// empty with both controls disabled.
	set_kinds(Array());
}

void GlimraSimulatorTriggerForm::_bind_methods() {
}

void GlimraSimulatorTriggerForm::set_kinds(const Array &p_kinds) {
	kinds = p_kinds;
	kind_button->clear();
	for (int64_t i = 0; i < kinds.size(); ++i) {
		kind_button->add_item(Dictionary(kinds[i]).get("name", String()));
	}
	kind_button->set_disabled(kinds.is_empty());
	send_button->set_disabled(kinds.is_empty());
	// Filling the drop-down from code does not emit item_selected, so the first kind's fields are
	// shown by hand; -1 just clears the grid.
	_show_fields(kinds.is_empty() ? -1 : 0);
}

void GlimraSimulatorTriggerForm::_show_fields(int64_t p_index) {
	// Runs backwards because each removal shifts the later children down. Removing before
	// queue_free matters: the free happens later, and a child still in the grid would hold its
	// name, so a new control of that name would be renamed and _send would not find it.
	for (int64_t i = field_grid->get_child_count() - 1; i >= 0; --i) {
		Node *child = field_grid->get_child(i);
		field_grid->remove_child(child);
		child->queue_free();
	}
	if (p_index < 0 || p_index >= kinds.size()) {
		return;
	}
	const Array fields = Dictionary(kinds[p_index]).get("fields", Array());
	for (int64_t i = 0; i < fields.size(); ++i) {
		const Dictionary field = fields[i];
		const String name = field.get("name", String());
		Label *label = memnew(Label);
		label->set_text(name);
		field_grid->add_child(label);
		LineEdit *value = memnew(LineEdit);
		// Named after the field, so that the field's name and the value's control go together.
		value->set_name(name);
		const Variant fallback = field.get("default", String());
		const bool number = field.get("number", false);
		// JSON numbers arrive as floats; a whole number shows without ".0".
		value->set_text(number ? String::num_int64(int64_t(fallback)) : fallback.stringify());
		value->set_custom_minimum_size(Vector2(160, 0));
		if (number) {
			value->set_placeholder("a whole number");
		}
		field_grid->add_child(value);
	}
}

void GlimraSimulatorTriggerForm::_send() {
	const int64_t index = kind_button->get_selected();
	// The selection is -1 when nothing is chosen, and calling an empty std::function would throw.
	if (index < 0 || index >= kinds.size() || !send_handler) {
		return;
	}
	const Dictionary kind = kinds[index];
	const Array fields = kind.get("fields", Array());
	Dictionary values;
	for (int64_t i = 0; i < fields.size(); ++i) {
		const Dictionary field = fields[i];
		const String name = field.get("name", String());
		LineEdit *value = Object::cast_to<LineEdit>(field_grid->get_node_or_null(NodePath(name)));
		if (!value) {
			continue;
		}
		// For a number field " 42 " is sent as the integer 42, while "4x" or an emptied box is
		// sent as text.
		const String text = value->get_text().strip_edges();
		// What is no whole number goes as typed: glimra-sim says what is wrong with it.
		values[name] = bool(field.get("number", false)) && text.is_valid_int() ? Variant(text.to_int()) : Variant(text);
	}
	Dictionary body;
	body["kind"] = kind.get("name", String());
	body["fields"] = values;
	send_handler(body);
}

} // namespace godot
