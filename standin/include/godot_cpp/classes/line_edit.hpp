#pragma once

#include <godot_cpp/classes/control.hpp>
#include <godot_cpp/core/class_db.hpp>
#include <godot_cpp/variant/string.hpp>

namespace godot {

// Setting the text from code emits nothing (clear() does); standin::type_text() plays a user typing.
class LineEdit : public Control {
	GDEXTENSION_CLASS(LineEdit, Control)

	String text;
	String placeholder;
	bool secret = false;
	bool editable = true;

public:
	void clear();
	void set_text(const String &p_text);
	String get_text() const;
	void set_placeholder(const String &p_text);
	String get_placeholder() const;
	void set_editable(bool p_enabled);
	bool is_editable() const;
	void set_secret(bool p_enabled);
	bool is_secret() const;
	void insert_text_at_caret(const String &p_text);
};

} // namespace godot
