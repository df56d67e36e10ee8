/*
 * Gives visible nodes their theme overrides, tooltip, keyboard focus and vertical sizing.
 * Overrides sit in maps keyed by name, so each name holds at most one colour and one constant.
 */
#pragma once

#include <map>

#include <godot_cpp/classes/canvas_item.hpp>
#include <godot_cpp/core/class_db.hpp>
#include <godot_cpp/variant/color.hpp>
#include <godot_cpp/variant/string.hpp>
#include <godot_cpp/variant/string_name.hpp>

namespace godot {

class Control : public CanvasItem {
	GDEXTENSION_CLASS(Control, CanvasItem)

	std::map<StringName, Color> color_overrides;
	std::map<StringName, int32_t> constant_overrides;
	String tooltip_text;
	// Starts at 1, which is SIZE_FILL. The enum is declared further down the class, so its name
	// can't be used here.
	int64_t v_size_flags = 1;

public:
	enum SizeFlags {
		SIZE_SHRINK_BEGIN = 0,
		SIZE_FILL = 1,
		SIZE_EXPAND = 2,
		// The flags are bits: SIZE_FILL (1) and SIZE_EXPAND (2) combine to 3, so keep the three
		// values in step.
		SIZE_EXPAND_FILL = 3,
		SIZE_SHRINK_CENTER = 4,
		SIZE_SHRINK_END = 8,
	};

	void add_theme_color_override(const StringName &p_name, const Color &p_color);
	void remove_theme_color_override(const StringName &p_name);
	bool has_theme_color_override(const StringName &p_name) const;
	Color get_theme_color(const StringName &p_name, const StringName &p_theme_type = StringName()) const;
	void add_theme_constant_override(const StringName &p_name, int32_t p_constant);
	void remove_theme_constant_override(const StringName &p_name);
	bool has_theme_constant_override(const StringName &p_name) const;
	int32_t get_theme_constant(const StringName &p_name, const StringName &p_theme_type = StringName()) const;
	void set_tooltip_text(const String &p_hint);
	String get_tooltip_text() const;
	void grab_focus();
	bool has_focus() const;
	void set_v_size_flags(BitField<SizeFlags> p_flags);
	BitField<SizeFlags> get_v_size_flags() const;
};

} // namespace godot
