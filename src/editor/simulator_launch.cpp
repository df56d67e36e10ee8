#include "simulator_launch.h"

#include <godot_cpp/classes/os.hpp>
#include <godot_cpp/classes/project_settings.hpp>

namespace godot {

String simulator_binary_path() {
	const String name = OS::get_singleton()->get_name() == "Windows" ? "glimra-sim.exe" : "glimra-sim";
	return ProjectSettings::get_singleton()->globalize_path("res://addons/glimra/tools/" + name);
}

String simulator_state_path() {
	return ProjectSettings::get_singleton()->globalize_path("res://.godot/glimra_simulator_state.json");
}

PackedStringArray simulator_arguments(int64_t p_port, const String &p_project_client_id, const String &p_state_path) {
	// Simulator mode reaches every host at the API port: the proxy's fixed port would only add a way to fail.
	PackedStringArray arguments = { "serve", "--api-port", String::num_int64(p_port), "--proxy-port", "0" };
	// Offline, any text in the dock is a Client ID: glimra-sim serves the one the game will send.
	const String client_id = p_project_client_id.strip_edges();
	if (!client_id.is_empty()) {
		arguments.push_back("--client-id");
		arguments.push_back(client_id);
	}
	arguments.push_back("--state");
	arguments.push_back(p_state_path);
	return arguments;
}

} // namespace godot
