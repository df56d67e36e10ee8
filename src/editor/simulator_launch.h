#pragma once

#include <godot_cpp/variant/packed_string_array.hpp>
#include <godot_cpp/variant/string.hpp>

namespace godot {

// Where the add-on keeps glimra-sim for the editor's platform, as the operating system names it.
String simulator_binary_path();

// Where a simulator started by the editor keeps its logins, so that they survive a restart.
String simulator_state_path();

// What `glimra-sim serve` is started with: the port a game in simulator mode reaches, the simulator's
// own Client ID and the project's (when it has one).
PackedStringArray simulator_arguments(int64_t p_port, const String &p_project_client_id, const String &p_state_path);

} // namespace godot
