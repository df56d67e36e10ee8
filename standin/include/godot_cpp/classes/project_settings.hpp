/*
 * Declares the project's settings as a singleton store of Variants keyed by name. Besides the
 * value, a setting has an order, an initial value and editor hints, each with its own setter.
 */
#pragma once

#include <godot_cpp/classes/global_constants.hpp>
#include <godot_cpp/core/class_db.hpp>
#include <godot_cpp/core/object.hpp>
#include <godot_cpp/variant/dictionary.hpp>
#include <godot_cpp/variant/string.hpp>
#include <godot_cpp/variant/variant.hpp>

namespace godot {

class ProjectSettings : public Object {
	GDEXTENSION_CLASS(ProjectSettings, Object)

public:
	static ProjectSettings *get_singleton();

	bool has_setting(const String &p_name) const;
	void set_setting(const String &p_name, const Variant &p_value);
	// The default argument is a null Variant, so pass your own when the caller needs to tell a
	// missing setting from a null one.
	Variant get_setting(const String &p_name, const Variant &p_default_value = nullptr) const;
	void set_order(const String &p_name, int32_t p_position);
	int32_t get_order(const String &p_name) const;
	void set_initial_value(const String &p_name, const Variant &p_value);
	void set_as_basic(const String &p_name, bool p_basic);
	void set_as_internal(const String &p_name, bool p_internal);
	void add_property_info(const Dictionary &p_hint);
	void set_restart_if_changed(const String &p_name, bool p_restart);
	void clear(const String &p_name);
	String globalize_path(const String &p_path) const;
	// In Godot, set_setting() changes only memory; this writes the settings to disk.
	Error save();

protected:
	~ProjectSettings();
};

} // namespace godot
