#include <godot_cpp/classes/editor_plugin_registration.hpp>

#include <godot_cpp/core/error_macros.hpp>
#include <standin/simulated_engine.hpp>

#include "runtime.hpp"

#include <algorithm>

namespace godot {

std::vector<StringName> EditorPlugins::plugin_classes;

namespace {

void editor_remove_plugin(const StringName &p_class_name) {
	auto &plugins = standin::internal::runtime().editor_plugins;
	plugins.erase(std::remove(plugins.begin(), plugins.end(), standin::internal::utf8(p_class_name)), plugins.end());
}

} // namespace

void EditorPlugins::add_plugin_class(const StringName &p_class_name) {
	ERR_FAIL_COND_MSG(std::find(plugin_classes.begin(), plugin_classes.end(), p_class_name) != plugin_classes.end(), "Editor plugin already registered: " + String(p_class_name));
	plugin_classes.push_back(p_class_name);
	standin::internal::runtime().editor_plugins.push_back(standin::internal::utf8(p_class_name));
}

void EditorPlugins::remove_plugin_class(const StringName &p_class_name) {
	auto it = std::find(plugin_classes.begin(), plugin_classes.end(), p_class_name);
	ERR_FAIL_COND_MSG(it == plugin_classes.end(), "Editor plugin is not registered: " + String(p_class_name));
	plugin_classes.erase(it);
	editor_remove_plugin(p_class_name);
}

void EditorPlugins::deinitialize(GDExtensionInitializationLevel p_level) {
	if (p_level == GDEXTENSION_INITIALIZATION_EDITOR) {
		for (const StringName &class_name : plugin_classes) {
			editor_remove_plugin(class_name);
		}
		plugin_classes.clear();
	}
}

} // namespace godot

namespace standin {

std::vector<std::string> editor_plugins() {
	return internal::runtime().editor_plugins;
}

} // namespace standin
