#pragma once

#include "glimra_task.h"

#include <godot_cpp/classes/object.hpp>
#include <godot_cpp/classes/ref.hpp>
#include <godot_cpp/core/class_db.hpp>

#include <memory>
#include <vector>

namespace GlimraSDK {
class GlimraSDKApi;
}

namespace GlimraGodot {
class GodotPAL;
}

namespace godot {

// The engine singleton. Engine-side code reaches the newest instance alive through get_live_instance().
class Glimra : public Object {
	GDCLASS(Glimra, Object)

public:
	enum LogLevel {
		LOG_LEVEL_DEBUG = 0,
		LOG_LEVEL_INFO = 1,
		LOG_LEVEL_WARNING = 2,
		LOG_LEVEL_ERROR = 3,
	};

private:
	// Every instance alive, oldest first; the newest is the live one.
	static std::vector<Glimra *> instances;

	std::shared_ptr<GlimraGodot::GodotPAL> pal;
	std::shared_ptr<GlimraSDK::GlimraSDKApi> api;
	String client_id;
	bool client_id_overridden = false;
	bool missing_client_id_warned = false;
	bool use_relayo_proxy = false;
	bool shut_down = false;
	bool starting = false;
	std::vector<Ref<GlimraTask>> completed_tasks;

	void _on_project_settings_changed();

protected:
	static void _bind_methods();

public:
	static Glimra *get_live_instance();

	bool initialize();
	bool is_initialized() const;
	void shutdown();
	void set_client_id(const String &p_client_id);
	String get_client_id() const;
	bool get_use_relayo_proxy() const;
	String get_version() const;
	String get_plugin_version() const;

	void queue_completed_task(const Ref<GlimraTask> &p_task);
	// The running core, started on demand; null after rejecting p_task with the reason.
	std::shared_ptr<GlimraSDK::GlimraSDKApi> acquire_api(const Ref<GlimraTask> &p_task);

	void on_main_loop_startup();
	void on_main_loop_shutdown();
	void pump_frame();

	Glimra();
	~Glimra();
};

} // namespace godot

VARIANT_ENUM_CAST(Glimra::LogLevel);
