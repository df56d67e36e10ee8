/*
 * Keeps one static list of plugin class names, shared by the whole program, which the templates
 * reach by type.
 */
#pragma once

#include <vector>

#include <gdextension_interface.h>
#include <godot_cpp/variant/string_name.hpp>

namespace godot {

class EditorPlugins {
private:
	static std::vector<StringName> plugin_classes;

public:
	static void add_plugin_class(const StringName &p_class_name);
	static void remove_plugin_class(const StringName &p_class_name);
	static void deinitialize(GDExtensionInitializationLevel p_level);

	// Both templates ask T for its name, so adding and removing agree on the entry.
	template <typename T>
	static void add_by_type() {
		add_plugin_class(T::get_class_static());
	}
	template <typename T>
	static void remove_by_type() {
		remove_plugin_class(T::get_class_static());
	}
};

} // namespace godot
