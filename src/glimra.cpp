#include "glimra.h"

#include "library_output.h"
#include "platform/godot_pal.h"
#include "plugin_version.h"
#include "project_settings.h"
#include "string_conversion.h"

#include <glimra/api/endpoints.h>
#include <glimra/glimra_sdk.h>

#include <godot_cpp/classes/engine.hpp>
#include <godot_cpp/classes/os.hpp>
#include <godot_cpp/classes/project_settings.hpp>
#include <godot_cpp/core/class_db.hpp>
#include <godot_cpp/variant/callable_method_pointer.hpp>
#include <godot_cpp/variant/dictionary.hpp>

#include <algorithm>

namespace godot {

namespace {

String configured_client_id() {
	return String(ProjectSettings::get_singleton()->get_setting(GlimraGodot::CLIENT_ID_SETTING, String())).strip_edges();
}

// Once per run, however many libraries start: the mode is the project's, not one library's.
void announce_simulator_mode(int32_t p_port) {
	static bool announced = false;
	if (announced || (p_port == 0 && !GlimraGodot::simulator_requested())) {
		return;
	}
	announced = true;
	if (p_port == 0) {
		GlimraGodot::print_library_line(GlimraSDK::LogLevel::Warning, "Ignoring glimra/debug/simulator: a release export never uses the simulator.");
		return;
	}
	GlimraGodot::print_library_line(GlimraSDK::LogLevel::Info, "Simulator mode (glimra/debug/simulator): the Glimra service is glimra-sim at 127.0.0.1:" + String::num_int64(p_port) + "; logins are kept apart from real ones.");
}

String missing_client_id_warning() {
	return "No Glimra Client ID is set (Project Settings > Glimra > Auth > Client Id; get one at " +
			GlimraGodot::to_godot_string(GlimraSDK::Endpoints::developer_console_host) +
			"). The library starts once Glimra.set_client_id() is called.";
}

} // namespace

std::vector<Glimra *> Glimra::instances;

Glimra *Glimra::get_live_instance() {
	return instances.empty() ? nullptr : instances.back();
}

void Glimra::emit_log_message(uint8_t p_level, const String &p_message) {
	if (Glimra *glimra = get_live_instance()) {
		glimra->emit_signal(glimra->log_message_signal, p_level, p_message);
	}
}

bool Glimra::has_log_message_listener() {
	const Glimra *glimra = get_live_instance();
	return glimra != nullptr && glimra->has_connections(glimra->log_message_signal);
}

// Never starts without a Client ID: the service would refuse the token refresh and a saved login would be lost.
bool Glimra::initialize() {
	if (has_shut_down) {
		return false;
	}
	if (api) {
		return true;
	}
	// Re-entered from a log listener while the core is being created: that start is still under way.
	if (starting) {
		return false;
	}
	if (!client_id_overridden) {
		client_id = configured_client_id();
	}
	const bool proxy_wanted = ProjectSettings::get_singleton()->get_setting(GlimraGodot::USE_RELAYO_PROXY_SETTING, false);
	simulator_port = GlimraGodot::simulator_port_in_use();
	// The proxy's port is open to any local process, so an exported release never goes there;
	// the editor counts as a debug build. The simulator serves the events itself.
	use_relayo_proxy = proxy_wanted && OS::get_singleton()->is_debug_build() && simulator_port == 0;
	announce_simulator_mode(simulator_port);
	if (client_id.is_empty()) {
		if (!missing_client_id_warned) {
			missing_client_id_warned = true;
			GlimraGodot::print_library_line(GlimraSDK::LogLevel::Warning, missing_client_id_warning());
		}
		return false;
	}
	if (use_relayo_proxy) {
		GlimraGodot::print_library_line(GlimraSDK::LogLevel::Warning, "Using the local RelayoProxy (glimra/debug/use_relayo_proxy). Never enable this in releases.");
	} else if (proxy_wanted && simulator_port != 0) {
		GlimraGodot::print_library_line(GlimraSDK::LogLevel::Warning, "Ignoring glimra/debug/use_relayo_proxy: in simulator mode glimra-sim serves the events.");
	} else if (proxy_wanted) {
		GlimraGodot::print_library_line(GlimraSDK::LogLevel::Warning, "Ignoring glimra/debug/use_relayo_proxy: a release build never uses the local RelayoProxy.");
	}
	const std::shared_ptr<GlimraGodot::GodotPAL> platform = std::make_shared<GlimraGodot::GodotPAL>(&Glimra::emit_log_message, &Glimra::has_log_message_listener, simulator_port);
	pal = platform;
	std::shared_ptr<GlimraSDK::GlimraSDKApi> created;
	const String starting_client_id = client_id;
	starting = true;
	try {
		created = GlimraSDK::GlimraSDKApi::create(platform, GlimraGodot::to_core_string(starting_client_id), use_relayo_proxy);
	} catch (const std::exception &error) {
		starting = false;
		GlimraGodot::print_library_line(GlimraSDK::LogLevel::Error, "Failed to start: " + String::utf8(error.what()));
		platform->shut_down();
		pal.reset();
		return false;
	}
	starting = false;
	// A log listener may have shut the library down, or set another ID, while the core was being created.
	if (has_shut_down) {
		return false;
	}
	api = std::move(created);
	if (client_id != starting_client_id) {
		api->set_client_id(GlimraGodot::to_core_string(client_id));
	}
	return true;
}

bool Glimra::is_initialized() const {
	return api != nullptr;
}

// For good: pending requests, timers and sockets are dropped without calling back.
void Glimra::shutdown() {
	if (has_shut_down) {
		return;
	}
	has_shut_down = true;
	if (pal) {
		pal->shut_down();
	}
	if (api) {
		api->shut_down();
	}
	api.reset();
	pal.reset();
	auth_info_task.unref();
	subscription_checks.clear();
	completed_tasks.clear();
}

void Glimra::set_client_id(const String &p_client_id) {
	client_id = p_client_id.strip_edges();
	client_id_overridden = true;
	auth_info_task.unref();
	if (api) {
		api->set_client_id(GlimraGodot::to_core_string(client_id));
	} else if (!has_shut_down && !client_id.is_empty()) {
		initialize();
	}
}

String Glimra::get_client_id() const {
	if (api || client_id_overridden) {
		return client_id;
	}
	return configured_client_id();
}

bool Glimra::get_use_relayo_proxy() const {
	return use_relayo_proxy;
}

bool Glimra::get_use_simulator() const {
	return simulator_port != 0;
}

String Glimra::get_version() const {
	return GlimraGodot::to_godot_string(GlimraSDK::core_version);
}

String Glimra::get_plugin_version() const {
	return GlimraGodot::PLUGIN_VERSION;
}

Glimra::ConnectionState Glimra::get_connection_state() const {
	return api ? static_cast<ConnectionState>(api->connection_state()) : CONNECTION_STATE_DISCONNECTED;
}

// Only the state at the end of the pump is announced: a script reacts to where the session is, not
// to every step it took within one frame.
void Glimra::announce_connection_state() {
	const ConnectionState state = get_connection_state();
	if (state != announced_connection_state) {
		announced_connection_state = state;
		emit_signal("connection_state_changed", state);
	}
}

void Glimra::queue_completed_task(const Ref<GlimraTask> &p_task) {
	completed_tasks.push_back(p_task);
}

std::shared_ptr<GlimraSDK::GlimraSDKApi> Glimra::acquire_api(const Ref<GlimraTask> &p_task) {
	if (has_shut_down) {
		p_task->reject("The Glimra library has shut down.");
		return nullptr;
	}
	if (api || initialize()) {
		return api;
	}
	if (client_id.is_empty()) {
		p_task->reject("No Glimra Client ID is set. Set glimra/auth/client_id in Project Settings or call Glimra.set_client_id() first.");
	} else {
		p_task->reject("The Glimra library could not be started.");
	}
	return nullptr;
}

std::shared_ptr<GlimraSDK::GlimraSDKApi> Glimra::get_running_api() const {
	return api;
}

// In the editor the library waits for the first call that needs it.
void Glimra::on_main_loop_startup() {
	if (Engine::get_singleton()->is_editor_hint()) {
		ProjectSettings::get_singleton()->connect("settings_changed", callable_mp(this, &Glimra::_on_project_settings_changed));
		return;
	}
	initialize();
}

void Glimra::_on_project_settings_changed() {
	if (!api || client_id_overridden) {
		return;
	}
	const String configured = configured_client_id();
	if (configured != client_id) {
		client_id = configured;
		auth_info_task.unref();
		api->set_client_id(GlimraGodot::to_core_string(client_id));
	}
}

void Glimra::on_main_loop_shutdown() {
	shutdown();
	const TypedArray<Dictionary> connections = get_signal_connection_list("log_message");
	for (int64_t i = 0; i < connections.size(); ++i) {
		const Dictionary connection = connections[i];
		disconnect("log_message", connection["callable"]);
	}
}

// Tasks finished while announcing wait for the next frame, so each frame announces a closed batch.
void Glimra::pump_frame() {
	if (pal) {
		pal->pump();
	}
	announce_connection_state();
	if (completed_tasks.empty()) {
		return;
	}
	std::vector<Ref<GlimraTask>> finished;
	finished.swap(completed_tasks);
	for (const Ref<GlimraTask> &task : finished) {
		task->emit_completed();
	}
}

Glimra::Glimra() {
	instances.push_back(this);
}

// Freeing a script's extra instance hands the main loop back to the one before it, not to nobody.
Glimra::~Glimra() {
	instances.erase(std::find(instances.begin(), instances.end(), this));
	shutdown();
}

} // namespace godot
