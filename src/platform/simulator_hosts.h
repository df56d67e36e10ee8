#pragma once

#include <cstdint>

#include <godot_cpp/variant/string.hpp>

namespace GlimraGodot {

// In simulator mode glimra-sim on 127.0.0.1:p_port answers for the service's identity, API and
// Relayo hosts, over plain http and ws. Any other URL is returned unchanged.
godot::String to_simulator_host(const godot::String &p_url, int32_t p_port);

// Where user:// files go in simulator mode, so a simulated login never replaces or reaches a real one.
inline constexpr const char *SIMULATOR_USER_FOLDER = "user://glimra_simulator/";

} // namespace GlimraGodot
