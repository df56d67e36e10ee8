#pragma once

#include <godot_cpp/classes/editor_plugin.hpp>
#include <godot_cpp/classes/ref.hpp>
#include <godot_cpp/core/class_db.hpp>
#include <godot_cpp/variant/string.hpp>

namespace godot {

class GlimraExportPlugin;
class GlimraSettingsDock;
class GlimraSimulatorPanel;

// Adds the settings dock, the simulator panel and the export checks to the editor while the plug-in
// is in the tree.
class GlimraEditorPlugin : public EditorPlugin {
	GDCLASS(GlimraEditorPlugin, EditorPlugin)

	GlimraSettingsDock *dock = nullptr;
	GlimraSimulatorPanel *simulator_panel = nullptr;
	Ref<GlimraExportPlugin> export_plugin;

protected:
	static void _bind_methods();

public:
	String _get_plugin_name() const override;
	void _enter_tree() override;
	void _exit_tree() override;
};

} // namespace godot
