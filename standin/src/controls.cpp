/*
 * Holds the state of simple interface controls and emits their signals, without drawing anything.
 * Most setters only store a value; changes of visibility, toggle state and focus also tell their
 * listeners. The focus owner is one instance id in the shared runtime, so at most one control has
 * focus. The standin functions at the end play the user's part on top of these methods, emitting
 * signals that the plain setters leave out.
 */
#include <godot_cpp/classes/base_button.hpp>
#include <godot_cpp/classes/button.hpp>
#include <godot_cpp/classes/canvas_item.hpp>
#include <godot_cpp/classes/check_box.hpp>
#include <godot_cpp/classes/control.hpp>
#include <godot_cpp/classes/label.hpp>
#include <godot_cpp/classes/line_edit.hpp>
#include <godot_cpp/classes/link_button.hpp>
#include <godot_cpp/classes/os.hpp>
#include <standin/user_input.hpp>

#include "runtime.hpp"

namespace godot {

using standin::internal::runtime;

// The field changes before the signals go out, so handlers already read the new state. Setting the
// same value again emits nothing.
void CanvasItem::set_visible(bool p_visible) {
	if (visible == p_visible) {
		return;
	}
	visible = p_visible;
	emit_signal("visibility_changed");
	// The field is read again instead of p_visible. If a visibility_changed handler has shown the
	// item once more, hidden is not emitted here.
	if (!visible) {
		emit_signal("hidden");
	}
}

bool CanvasItem::is_visible() const { return visible; }
void CanvasItem::show() { set_visible(true); }
void CanvasItem::hide() { set_visible(false); }

void Control::add_theme_color_override(const StringName &p_name, const Color &p_color) { color_overrides[p_name] = p_color; }
void Control::remove_theme_color_override(const StringName &p_name) { color_overrides.erase(p_name); }
bool Control::has_theme_color_override(const StringName &p_name) const { return color_overrides.count(p_name) > 0; }

// Only overrides are simulated; without one the theme's colour is opaque white.
Color Control::get_theme_color(const StringName &p_name, const StringName &) const {
	auto it = color_overrides.find(p_name);
	return it == color_overrides.end() ? Color(1, 1, 1, 1) : it->second;
}

void Control::add_theme_constant_override(const StringName &p_name, int32_t p_constant) { constant_overrides[p_name] = p_constant; }
void Control::remove_theme_constant_override(const StringName &p_name) { constant_overrides.erase(p_name); }
bool Control::has_theme_constant_override(const StringName &p_name) const { return constant_overrides.count(p_name) > 0; }

// Without an override the constant reads as 0, so has_theme_constant_override is needed to tell an
// override of 0 from none.
int32_t Control::get_theme_constant(const StringName &p_name, const StringName &) const {
	auto it = constant_overrides.find(p_name);
	return it == constant_overrides.end() ? 0 : it->second;
}

void Control::set_tooltip_text(const String &p_hint) { tooltip_text = p_hint; }
String Control::get_tooltip_text() const { return tooltip_text; }
void Control::set_v_size_flags(BitField<SizeFlags> p_flags) { v_size_flags = p_flags; }
BitField<Control::SizeFlags> Control::get_v_size_flags() const { return v_size_flags; }

void Control::grab_focus() {
	ERR_FAIL_COND_MSG(!is_inside_tree(), "Control is not inside the tree.");
	uint64_t previous = runtime().focus_owner;
	if (previous == get_instance_id()) {
		return;
	}
	// Focus moves before either signal is sent, so has_focus is already false on the old control
	// and true on this one when the handlers start.
	runtime().focus_owner = get_instance_id();
	// The previous owner is known by id, not by pointer. If it has been freed or there was none,
	// the lookup gives null and only focus_entered is emitted.
	if (Object *old = ObjectDB::get_instance(previous)) {
		old->emit_signal("focus_exited");
	}
	emit_signal("focus_entered");
}

bool Control::has_focus() const { return runtime().focus_owner == get_instance_id(); }

void Label::set_text(const String &p_text) { text = p_text; }
String Label::get_text() const { return text; }
void Label::set_autowrap_mode(TextServer::AutowrapMode p_autowrap_mode) { autowrap_mode = p_autowrap_mode; }
TextServer::AutowrapMode Label::get_autowrap_mode() const { return autowrap_mode; }

// Emits text_changed even when the field was already empty, whereas set_text stays silent.
void LineEdit::clear() {
	text = String();
	emit_signal("text_changed", text);
}
void LineEdit::set_text(const String &p_text) { text = p_text; }
String LineEdit::get_text() const { return text; }
void LineEdit::set_placeholder(const String &p_text) { placeholder = p_text; }
String LineEdit::get_placeholder() const { return placeholder; }
void LineEdit::set_editable(bool p_enabled) { editable = p_enabled; }
bool LineEdit::is_editable() const { return editable; }
void LineEdit::set_secret(bool p_enabled) { secret = p_enabled; }
bool LineEdit::is_secret() const { return secret; }
void LineEdit::insert_text_at_caret(const String &p_text) { text += p_text; }

// Has an effect only in toggle mode and only when the state really changes, so setting it twice to
// true emits toggled once.
void BaseButton::set_pressed(bool p_pressed) {
	if (!toggle_mode || pressed == p_pressed) {
		return;
	}
	pressed = p_pressed;
	emit_signal("toggled", pressed);
}

bool BaseButton::is_pressed() const { return pressed; }

void BaseButton::set_pressed_no_signal(bool p_pressed) {
	if (toggle_mode) {
		pressed = p_pressed;
	}
}

// Leaving toggle mode releases the button without a toggled signal. It has to happen here, because
// set_pressed ignores a button that is not in toggle mode.
void BaseButton::set_toggle_mode(bool p_enabled) {
	if (!p_enabled) {
		pressed = false;
	}
	toggle_mode = p_enabled;
}

bool BaseButton::is_toggle_mode() const { return toggle_mode; }
void BaseButton::set_disabled(bool p_disabled) { disabled = p_disabled; }
bool BaseButton::is_disabled() const { return disabled; }

void Button::set_text(const String &p_text) { text = p_text; }
String Button::get_text() const { return text; }

CheckBox::CheckBox() {
	set_toggle_mode(true);
}

void LinkButton::set_text(const String &p_text) { text = p_text; }
String LinkButton::get_text() const { return text; }
void LinkButton::set_uri(const String &p_uri) { uri = p_uri; }
String LinkButton::get_uri() const { return uri; }

} // namespace godot

namespace standin {

// Replaces the whole text, as if the field had been cleared first. The signal is emitted here
// because set_text sends none, and it comes second so that handlers find the new text in the
// field.
void type_text(godot::LineEdit *p_field, const godot::String &p_text) {
	if (!p_field->is_editable()) {
		return;
	}
	p_field->set_text(p_text);
	p_field->emit_signal("text_changed", p_text);
}

void submit_text(godot::LineEdit *p_field) {
	p_field->emit_signal("text_submitted", p_field->get_text());
}

// A disabled button ignores the click altogether. Otherwise the order is button_down, button_up,
// toggled for a toggle button, and pressed last.
void click(godot::BaseButton *p_button) {
	if (p_button->is_disabled()) {
		return;
	}
	p_button->emit_signal("button_down");
	p_button->emit_signal("button_up");
	if (p_button->is_toggle_mode()) {
		// Goes through set_pressed so that toggled is emitted, and runs before pressed so that its
		// handlers see the new state.
		p_button->set_pressed(!p_button->is_pressed());
	}
	// The cast gives null for other kinds of button. A link with an address is opened before the
	// pressed handlers run; an empty one opens nothing.
	if (godot::LinkButton *link = godot::Object::cast_to<godot::LinkButton>(p_button)) {
		if (!link->get_uri().is_empty()) {
			godot::OS::get_singleton()->shell_open(link->get_uri());
		}
	}
	p_button->emit_signal("pressed");
}

} // namespace standin
