#include "glimra_editor_plugin.h"

#include "glimra_settings_dock.h"

#include <godot_cpp/core/memory.hpp>

namespace godot {

void GlimraEditorPlugin::_bind_methods() {
}

String GlimraEditorPlugin::_get_plugin_name() const {
	return "Glimra";
}

void GlimraEditorPlugin::_enter_tree() {
	dock = memnew(GlimraSettingsDock);
	add_control_to_dock(DOCK_SLOT_RIGHT_UL, dock);
}

void GlimraEditorPlugin::_exit_tree() {
	if (!dock) {
		return;
	}
	remove_control_from_docks(dock);
	dock->queue_free();
	dock = nullptr;
}

} // namespace godot
