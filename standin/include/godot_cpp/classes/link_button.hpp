#pragma once

#include <godot_cpp/classes/base_button.hpp>
#include <godot_cpp/core/class_db.hpp>
#include <godot_cpp/variant/string.hpp>

namespace godot {

// Pressing it opens its URI with OS.shell_open(), when it has one.
class LinkButton : public BaseButton {
	GDEXTENSION_CLASS(LinkButton, BaseButton)

	String text;
	String uri;

public:
	enum UnderlineMode {
		UNDERLINE_MODE_ALWAYS = 0,
		UNDERLINE_MODE_ON_HOVER = 1,
		UNDERLINE_MODE_NEVER = 2,
	};

	void set_text(const String &p_text);
	String get_text() const;
	void set_uri(const String &p_uri);
	String get_uri() const;
};

} // namespace godot

VARIANT_ENUM_CAST(LinkButton::UnderlineMode);
