/*
 * Keeps the registered editor plug-in classes in step with the runtime's list of names and its map
 * of instances. Adding a class records it in both lists and then asks for an instance; removing
 * one, or leaving the editor level, undoes this through editor_remove_plugin.
 */
#include <godot_cpp/classes/editor_plugin_registration.hpp>

#include <godot_cpp/core/error_macros.hpp>
#include <godot_cpp/core/memory.hpp>
#include <godot_cpp/core/object.hpp>
#include <standin/simulated_engine.hpp>

#include "runtime.hpp"

#include <algorithm>

namespace godot {

std::vector<StringName> EditorPlugins::plugin_classes;

namespace {

// The editor drops the plug-in's instance with the class.
void editor_remove_plugin(const StringName &p_class_name) {
	auto &rt = standin::internal::runtime();
	std::string name = standin::internal::utf8(p_class_name);
	rt.editor_plugins.erase(std::remove(rt.editor_plugins.begin(), rt.editor_plugins.end(), name), rt.editor_plugins.end());
	// A class that never got an instance has no entry, so dropping its name was all there was to
	// do.
	auto instance = rt.editor_plugin_instances.find(name);
	if (instance == rt.editor_plugin_instances.end()) {
		return;
	}
	Object *plugin = ObjectDB::get_instance(instance->second);
	// The entry goes before the object, so a lookup made while the plug-in is being destroyed no
	// longer finds it.
	rt.editor_plugin_instances.erase(instance);
	if (plugin) {
		memdelete(plugin);
	}
}

} // namespace

void EditorPlugins::add_plugin_class(const StringName &p_class_name) {
	ERR_FAIL_COND_MSG(std::find(plugin_classes.begin(), plugin_classes.end(), p_class_name) != plugin_classes.end(), "Editor plugin already registered: " + String(p_class_name));
	plugin_classes.push_back(p_class_name);
	standin::internal::runtime().editor_plugins.push_back(standin::internal::utf8(p_class_name));
	standin::internal::instantiate_editor_plugin(standin::internal::utf8(p_class_name));
}

void EditorPlugins::remove_plugin_class(const StringName &p_class_name) {
	auto it = std::find(plugin_classes.begin(), plugin_classes.end(), p_class_name);
	ERR_FAIL_COND_MSG(it == plugin_classes.end(), "Editor plugin is not registered: " + String(p_class_name));
	plugin_classes.erase(it);
	editor_remove_plugin(p_class_name);
}

void EditorPlugins::deinitialize(GDExtensionInitializationLevel p_level) {
	if (p_level == GDEXTENSION_INITIALIZATION_EDITOR) {
		// Calls the helper and not remove_plugin_class, which would erase from the vector being
		// walked.
		for (const StringName &class_name : plugin_classes) {
			editor_remove_plugin(class_name);
		}
		plugin_classes.clear();
	}
}

} // namespace godot
