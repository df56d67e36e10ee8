#pragma once

#include <godot_cpp/variant/string.hpp>

namespace godot {
class BaseButton;
class LineEdit;
} // namespace godot

namespace standin {

// The user replaces the field's text by typing: "text_changed" follows, as it does for typing.
void type_text(godot::LineEdit *p_field, const godot::String &p_text);
// The user presses Enter in the field.
void submit_text(godot::LineEdit *p_field);
// The user clicks the button: toggle buttons flip and emit "toggled", then "pressed" follows.
void click(godot::BaseButton *p_button);

} // namespace standin
