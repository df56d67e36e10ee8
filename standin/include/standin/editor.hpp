#pragma once

#include <string>
#include <vector>

namespace godot {
class Control;
class EditorPlugin;
} // namespace godot

namespace standin {

struct DockRecord {
	int slot;
	godot::Control *control;
	std::string title; // the control's node name when it was docked
};

// The editor plug-in classes the editor currently holds, in the order they were added.
std::vector<std::string> editor_plugins();
// The live instance the editor made of a plug-in class, or null.
godot::EditorPlugin *editor_plugin_instance(const std::string &p_class);
// Controls docked by plug-ins, in docking order.
std::vector<DockRecord> editor_docks();
// Every URI handed to OS.shell_open(), in order.
std::vector<std::string> opened_uris();

} // namespace standin
