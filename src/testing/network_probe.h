#pragma once

#include "glimra_task.h"

#include <godot_cpp/classes/ref.hpp>
#include <godot_cpp/classes/object.hpp>
#include <godot_cpp/variant/packed_string_array.hpp>
#include <godot_cpp/variant/string.hpp>

#include <memory>

namespace GlimraGodot {
class GodotPAL;
}

namespace godot {

// Test builds only: lets GDScript tests drive the engine platform layer's HTTP and websockets
// against a local server, as the engine singleton "GlimraNetworkProbe" of an internal class.
class GlimraNetworkProbe : public Object {
	GDCLASS(GlimraNetworkProbe, Object)

	std::shared_ptr<GlimraGodot::GodotPAL> pal;

protected:
	static void _bind_methods();

public:
	Ref<GlimraTask> http_request(int p_verb, const String &p_url, const String &p_body);
	Ref<GlimraTask> websocket_open(const String &p_url);
	Ref<GlimraTask> websocket_send(int p_socket_id, const String &p_message);
	Ref<GlimraTask> websocket_receive(int p_socket_id, int p_timeout_seconds);
	Ref<GlimraTask> websocket_close(int p_socket_id);
	// The platform layer advances only here; tests call it once per frame.
	void pump();
	// The clock that the whole extension reads, stepped by hand; the steps show from the next frame.
	void use_manual_clock();
	void advance_clock(double p_seconds);
	void use_real_clock();
	// What the platform layers connected to since the last call, the singleton's included.
	PackedStringArray take_contacted_urls();
#ifdef GLIMRA_ENGINE_TESTS
	// Runs the C++ suites compiled into the test build, inside this engine; their exit code.
	int run_engine_tests(const PackedStringArray &p_arguments);
#endif

	GlimraNetworkProbe();
	~GlimraNetworkProbe();
};

} // namespace godot

namespace GlimraGodot {

// At SCENE level, after GlimraTask; undone at SCENE-level deinitialisation.
void register_network_probe();
void unregister_network_probe();

} // namespace GlimraGodot
