/*
 * Declares a control that shows text and keeps its wrapping mode beside it.
 */
#pragma once

#include <godot_cpp/classes/control.hpp>
#include <godot_cpp/classes/text_server.hpp>
#include <godot_cpp/core/class_db.hpp>
#include <godot_cpp/variant/string.hpp>

namespace godot {

class Label : public Control {
	GDEXTENSION_CLASS(Label, Control)

	String text;
	// Wrapping is off until set_autowrap_mode() changes it, so long lines don't wrap by default.
	TextServer::AutowrapMode autowrap_mode = TextServer::AUTOWRAP_OFF;

public:
	void set_text(const String &p_text);
	String get_text() const;
	void set_autowrap_mode(TextServer::AutowrapMode p_autowrap_mode);
	TextServer::AutowrapMode get_autowrap_mode() const;
};

} // namespace godot
