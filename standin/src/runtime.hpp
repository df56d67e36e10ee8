/*
 * Declares the one Runtime structure that holds everything the simulated process knows, and the
 * functions through which the other sources reach it. Objects and classes are found by id or name
 * through this state, and the raw pointers in it need care, as some own their target and others
 * merely refer to it. SimulatedEngine drives the lifetime: it fills the state when constructed,
 * and reset_process_state() wipes the per-process part at both ends.
 */
#pragma once

// Engine-side state of the simulated process, shared by the stand-in's sources.

#include <functional>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <unordered_map>
#include <vector>

#include <godot_cpp/classes/object.hpp>
#include <godot_cpp/core/object.hpp>
#include <standin/class_records.hpp>
#include <standin/editor.hpp>
#include <standin/network.hpp>
#include <standin/project_settings_records.hpp>
#include <standin/simulated_engine.hpp>

namespace godot {
class Node;
}

namespace standin::internal {

struct Connection {
	godot::Callable callable;
	uint32_t flags;
};

// The pointer does not own the object. destroy_object() removes the entry from the table before it
// deletes the object.
struct ObjectEntry {
	godot::Object *object;
	std::map<godot::StringName, std::vector<Connection>> connections;
	std::vector<godot::MethodInfo> user_signals;
};

struct ClassEntry {
	ClassRecord record;
	godot::Object *(*create)() = nullptr;
	// These binds die with the entry, so a pointer to one of them obtained through find_method()
	// must not be kept across reset_process_state().
	std::vector<std::unique_ptr<godot::MethodBind>> owned_methods;
};

struct Runtime {
	// Set while a SimulatedEngine exists, and cleared as the last step of its destructor.
	bool active = false;
	SimulatedEngine::Options options;
	bool verbose = false;
	uint64_t ticks_msec = 0;
	uint64_t frames = 0;
	std::vector<OutputLine> output;

	// Starts at 1, which leaves 0 free to mean no object. It is not reset between simulated
	// processes, so a stale id from an earlier one does not match a new object.
	uint64_t next_object_id = 1;
	bool constructing = false;
	std::unordered_map<uint64_t, ObjectEntry> objects;

	// Held by pointer so that a ClassEntry keeps its address while the vector grows.
	std::vector<std::unique_ptr<ClassEntry>> classes;
	std::set<std::string> initialized_classes;

	// The objects are created by the SimulatedEngine constructor and deleted by its destructor.
	std::map<std::string, godot::Object *> engine_singletons;
	// Cleared without deleting the objects, so whoever registered them must free them.
	std::map<std::string, godot::Object *> user_singletons;
	std::vector<std::string> user_singleton_order;

	std::vector<std::pair<std::string, SettingRecord>> settings;
	int settings_save_count = 0;
	bool settings_changed_queued = false;

	// Calls added while the queue is being flushed wait for the next frame.
	std::vector<std::function<void()>> deferred;

	std::string loaded_class_reference;
	int class_reference_loads = 0;

	std::map<std::pair<std::string, int>, std::unique_ptr<HttpEndpoint>> http_endpoints;
	std::map<std::pair<std::string, int>, std::unique_ptr<WebSocketEndpoint>> websocket_endpoints;

	std::map<std::string, std::string> user_files;
	std::set<std::string> unopenable_user_files;
	// A full disk: stores of anything but nothing fail.
	bool user_storage_full = false;
	// Files without an entry carry the usual 0644.
	std::map<std::string, uint64_t> user_file_permissions;
	godot::Error last_open_error = godot::OK;

	std::vector<std::string> editor_plugins;

	// Exists from the SimulatedEngine constructor to its destructor.
	godot::Node *scene_root = nullptr;
	// A child of scene_root, set in editor mode while the main loop runs and freed with the tree.
	godot::Node *editor_node = nullptr;
	std::map<std::string, uint64_t> editor_plugin_instances;
	std::vector<DockRecord> docks;
	std::vector<std::string> opened_uris;
	// Kept as an id, so find_object() can tell when the object is gone.
	uint64_t focus_owner = 0;
	std::vector<uint64_t> delete_queue;
	uint64_t last_frame_msec = 0;
	double process_delta = 0.0;

	GDExtensionInitialization initialization = {};
	// Copied from the extension. Each callback may be null and is tested before use.
	GDExtensionMainLoopCallbacks main_loop = {};
	// The highest level that has finished initialising, or -1 for none.
	int initialized_level = -1;
	bool loaded = false;
	bool main_loop_running = false;
};

Runtime &runtime();
// Forgets everything one simulated engine process accumulated.
void reset_process_state();

std::string utf8(const godot::String &p_text);
void record_output(OutputKind p_kind, const godot::String &p_text);

ClassEntry *find_class_entry(const godot::StringName &p_name);
godot::StringName parent_of(const godot::StringName &p_class);
bool class_inherits(const godot::StringName &p_class, const godot::StringName &p_base);
bool class_has_signal(const godot::StringName &p_class, const godot::StringName &p_signal);
const godot::MethodBind *find_method(const godot::StringName &p_class, const godot::StringName &p_method);
const PropertyRecord *find_property(const godot::StringName &p_class, const godot::StringName &p_property);

ObjectEntry *find_object(uint64_t p_id);
void process_scene_tree();
void instantiate_editor_plugin(const std::string &p_class);
godot::Variant call_method(godot::Object *p_object, const godot::StringName &p_method, const std::vector<godot::Variant> &p_args, std::string *r_error);

} // namespace standin::internal
