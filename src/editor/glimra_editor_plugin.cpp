#include "glimra_editor_plugin.h"

#include "glimra_settings_dock.h"
#ifdef GLIMRA_EXPORT_PLUGIN
#include "glimra_export_plugin.h"
#endif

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
#ifdef GLIMRA_EXPORT_PLUGIN
	export_plugin.instantiate();
	add_export_plugin(export_plugin);
#endif
}

void GlimraEditorPlugin::_exit_tree() {
#ifdef GLIMRA_EXPORT_PLUGIN
	if (export_plugin.is_valid()) {
		remove_export_plugin(export_plugin);
		export_plugin.unref();
	}
#endif
	if (!dock) {
		return;
	}
	remove_control_from_docks(dock);
	dock->queue_free();
	dock = nullptr;
}

} // namespace godot
