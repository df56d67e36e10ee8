/*
 * Backs the editor-side calls with the shared runtime state. Docking a control adds a DockRecord
 * and hangs the control under the editor node; undocking takes back both. The same state maps
 * plug-in class names to instance ids, which instantiate_editor_plugin fills in and
 * editor_plugin_instance resolves to a live object. The list getters at the end return copies, so
 * a list already handed out does not follow later changes.
 */
#include <godot_cpp/classes/control.hpp>
#include <godot_cpp/classes/editor_plugin.hpp>
#include <godot_cpp/core/memory.hpp>
#include <standin/editor.hpp>

#include "runtime.hpp"

#include <algorithm>

namespace godot {

using standin::internal::runtime;

void EditorPlugin::add_control_to_dock(EditorPlugin::DockSlot p_slot, Control *p_control, const Ref<Shortcut> &) {
	ERR_FAIL_NULL(p_control);
	ERR_FAIL_COND_MSG(p_slot < 0 || p_slot >= DOCK_SLOT_MAX, "Invalid dock slot.");
	auto &docks = runtime().docks;
	// The search ignores the slot, because a control may sit in one dock at most.
	bool docked = std::any_of(docks.begin(), docks.end(), [&](const standin::DockRecord &p_dock) { return p_dock.control == p_control; });
	ERR_FAIL_COND_MSG(docked, "Control is already in a dock.");
	// Checked before anything is recorded, so a failed call leaves the dock list unchanged.
	ERR_FAIL_NULL_MSG(runtime().editor_node, "The editor is not running.");
	docks.push_back(standin::DockRecord{ int(p_slot), p_control, standin::internal::utf8(p_control->get_name()) });
	runtime().editor_node->add_child(p_control);
}

// The control leaves the dock and the tree; freeing it stays with the caller.
void EditorPlugin::remove_control_from_docks(Control *p_control) {
	ERR_FAIL_NULL(p_control);
	auto &docks = runtime().docks;
	auto it = std::find_if(docks.begin(), docks.end(), [&](const standin::DockRecord &p_dock) { return p_dock.control == p_control; });
	ERR_FAIL_COND_MSG(it == docks.end(), "Control is not in a dock.");
	docks.erase(it);
	// A control that has already left the tree only needs its record dropped.
	if (p_control->get_parent()) {
		p_control->get_parent()->remove_child(p_control);
	}
}

String EditorPlugin::_get_plugin_name() const { return String(); }
bool EditorPlugin::_has_main_screen() const { return false; }
void EditorPlugin::_enable_plugin() {}
void EditorPlugin::_disable_plugin() {}

} // namespace godot

namespace standin {

namespace internal {

// The editor makes one instance of each plug-in class and keeps it in its tree.
void instantiate_editor_plugin(const std::string &p_class) {
	Runtime &rt = runtime();
	// With no editor node this returns quietly and the class simply has no instance.
	if (!rt.editor_node) {
		return;
	}
	ClassEntry *entry = find_class_entry(godot::String::utf8(p_class.c_str()));
	ERR_FAIL_COND_MSG(!entry || !entry->create, "Editor plugin class is not instantiable: " + godot::String::utf8(p_class.c_str()));
	godot::EditorPlugin *plugin = godot::Object::cast_to<godot::EditorPlugin>(entry->create());
	ERR_FAIL_NULL_MSG(plugin, "Editor plugin class does not derive from EditorPlugin: " + godot::String::utf8(p_class.c_str()));
	// An id is stored instead of a pointer, so a plug-in freed elsewhere is found to be gone and
	// not left dangling.
	rt.editor_plugin_instances[p_class] = plugin->get_instance_id();
	rt.editor_node->add_child(plugin);
}

} // namespace internal

std::vector<std::string> editor_plugins() {
	return internal::runtime().editor_plugins;
}

// Null means either that the class has no recorded instance or that the recorded one has since
// been freed.
godot::EditorPlugin *editor_plugin_instance(const std::string &p_class) {
	auto &instances = internal::runtime().editor_plugin_instances;
	auto it = instances.find(p_class);
	return it == instances.end() ? nullptr : godot::Object::cast_to<godot::EditorPlugin>(godot::ObjectDB::get_instance(it->second));
}

std::vector<DockRecord> editor_docks() {
	return internal::runtime().docks;
}

std::vector<std::string> opened_uris() {
	return internal::runtime().opened_uris;
}

} // namespace standin
