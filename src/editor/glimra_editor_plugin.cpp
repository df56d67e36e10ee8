/*
 * Puts the dock, the bottom panel and the export plug-in into the editor on entering the tree and
 * takes them out in reverse order on leaving it, clearing each member so that a second exit finds
 * nothing left to do.
 */
#include "glimra_editor_plugin.h"

#include "glimra_settings_dock.h"
#include "glimra_export_plugin.h"
#include "simulator_panel.h"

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
	simulator_panel = memnew(GlimraSimulatorPanel);
	add_control_to_bottom_panel(simulator_panel, "Glimra Simulator");
	export_plugin.instantiate();
	add_export_plugin(export_plugin);
}

void GlimraEditorPlugin::_exit_tree() {
	if (export_plugin.is_valid()) {
		remove_export_plugin(export_plugin);
		export_plugin.unref();
	}
	if (simulator_panel) {
		// Freed only after this frame, which may never come when the editor closes: glimra-sim stops now.
		simulator_panel->stop_simulator();
		remove_control_from_bottom_panel(simulator_panel);
		simulator_panel->queue_free();
		simulator_panel = nullptr;
	}
	if (!dock) {
		return;
	}
	// Removed from the editor before it is queued for freeing, so the editor isn't left holding a
	// freed control.
	remove_control_from_docks(dock);
	dock->queue_free();
	dock = nullptr;
}

} // namespace godot
