#pragma once

#include "glimra_task.h"

#include <godot_cpp/classes/object.hpp>
#include <godot_cpp/classes/ref.hpp>
#include <godot_cpp/core/class_db.hpp>
#include <godot_cpp/variant/array.hpp>
#include <godot_cpp/variant/packed_string_array.hpp>
#include <godot_cpp/variant/string_name.hpp>
#include <godot_cpp/variant/typed_array.hpp>

#include <cstdint>
#include <map>
#include <memory>
#include <vector>

namespace GlimraSDK {
class GlimraSDKApi;
}

namespace GlimraGodot {
class GodotPAL;
}

namespace godot {

#include "generated/glimra_record_classes.gen.inc"

// The engine singleton. Engine-side code reaches the newest instance alive through get_live_instance().
class Glimra : public Object {
	GDCLASS(Glimra, Object)

public:
#include "generated/glimra_members.gen.inc"

private:
	// Every instance alive, oldest first; the newest is the live one.
	static std::vector<Glimra *> instances;

	std::shared_ptr<GlimraGodot::GodotPAL> pal;
	std::shared_ptr<GlimraSDK::GlimraSDKApi> api;
	String client_id;
	bool client_id_overridden = false;
	bool missing_client_id_warned = false;
	bool use_relayo_proxy = false;
	// glimra-sim's port when the last start used simulator mode, else 0.
	int32_t simulator_port = 0;
	bool has_shut_down = false;
	bool starting = false;
	std::vector<Ref<GlimraTask>> completed_tasks;
	// Asked about before every debug line; made once, as a name costs a lookup in the engine's table.
	const StringName log_message_signal = "log_message";
	// The state scripts were last told about; a change is announced once per frame.
	ConnectionState announced_connection_state = CONNECTION_STATE_DISCONNECTED;

	void announce_connection_state();

	// get_authentication_info shares one task for a quarter of a second.
	Ref<GlimraTask> auth_info_task;
	String auth_info_scopes;
	uint64_t auth_info_ticks_msec = 0;

	// check_user_subscription shares a running or successful check for 15 seconds.
	struct SubscriptionCheck {
		Ref<GlimraTask> task;
		uint64_t ticks_msec = 0;
	};
	std::map<String, SubscriptionCheck> subscription_checks;

	void _on_project_settings_changed();

	// The task named p_name resolves with a GlimraEventStream over a new core stream of p_kind.
	Ref<GlimraTask> open_event_stream(const String &p_name, EventStreamKind p_kind);

protected:
	static void _bind_methods();

public:
	static Glimra *get_live_instance();
	// The platform layer's log sink: each core log line becomes the live instance's log_message.
	static void emit_log_message(uint8_t p_level, const String &p_message);
	static bool has_log_message_listener();

	void queue_completed_task(const Ref<GlimraTask> &p_task);
	// The running core, started on demand; null after rejecting p_task with the reason.
	std::shared_ptr<GlimraSDK::GlimraSDKApi> acquire_api(const Ref<GlimraTask> &p_task);
	// The running core or null; never starts it.
	std::shared_ptr<GlimraSDK::GlimraSDKApi> get_running_api() const;

	// The wait of the stream's kind; null for a kind the library does not know.
	Ref<GlimraTask> wait_for_event_of_kind(const Ref<GlimraEventStreamDesc> &p_desc);

	void on_main_loop_startup();
	void on_main_loop_shutdown();
	void pump_frame();

	Glimra();
	~Glimra();
};

} // namespace godot

#include "generated/glimra_enum_casts.gen.inc"
