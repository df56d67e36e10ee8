/*
 * Runs an extension through the life of a simulated engine process. load() calls the entry
 * function with a small table of interface functions, initialize_levels() brings the levels up in
 * order, start_main_loop() and frame() drive the callbacks, and quit() undoes it all in reverse.
 * boot() chains the first three steps, and the destructor calls quit() itself. The state lives in
 * the shared Runtime, not in the SimulatedEngine object, so one instance may exist at a time.
 */
#include <standin/simulated_engine.hpp>

#include <godot_cpp/classes/engine.hpp>
#include <godot_cpp/classes/node.hpp>
#include <godot_cpp/classes/os.hpp>
#include <godot_cpp/classes/project_settings.hpp>
#include <godot_cpp/classes/time.hpp>
#include <godot_cpp/core/error_macros.hpp>
#include <godot_cpp/core/memory.hpp>

#include "runtime.hpp"

namespace standin {

using internal::runtime;

namespace {

void get_godot_version2(GDExtensionGodotVersion2 *r_version) {
	const auto &options = runtime().options;
	// Static because r_version keeps a pointer into it after the return. The next call overwrites
	// the text.
	static std::string text;
	text = std::to_string(options.version_major) + "." + std::to_string(options.version_minor) + "." + std::to_string(options.version_patch) + ".stable.official";
	r_version->major = options.version_major;
	r_version->minor = options.version_minor;
	r_version->patch = options.version_patch;
	// One byte for each part, so 4.3.1 gives 0x040301. Each part must stay below 256 or it spills
	// into its neighbour.
	r_version->hex = (options.version_major << 16) | (options.version_minor << 8) | options.version_patch;
	r_version->status = "stable";
	r_version->build = "official";
	r_version->hash = "";
	r_version->timestamp = 0;
	r_version->string = text.c_str();
}

// Keeps the description and drops function, file, line and the editor flag.
void print_error(const char *p_description, const char *, const char *, int32_t, GDExtensionBool) {
	internal::record_output(OutputKind::ERROR, godot::String::utf8(p_description));
}

void register_main_loop_callbacks(GDExtensionClassLibraryPtr, const GDExtensionMainLoopCallbacks *p_callbacks) {
	// Copies the structure, so the extension's own one may be temporary.
	runtime().main_loop = *p_callbacks;
}

void editor_help_load_xml(const char *p_data, GDExtensionInt p_size) {
	// The size is explicit, so p_data needs no terminator. A later load replaces the text, while
	// the counter keeps adding up.
	runtime().loaded_class_reference.assign(p_data, size_t(p_size));
	runtime().class_reference_loads++;
}

template <typename F>
GDExtensionInterfaceFunctionPtr as_proc(F p_function) {
	// Gives functions of different signatures one common type. The receiver must cast back to the
	// exact signature before calling.
	return reinterpret_cast<GDExtensionInterfaceFunctionPtr>(reinterpret_cast<void *>(p_function));
}

GDExtensionInterfaceFunctionPtr get_proc_address(const char *p_name) {
	std::string name = p_name;
	if (name == "get_godot_version2") {
		return as_proc(&get_godot_version2);
	}
	if (name == "print_error") {
		return as_proc(&print_error);
	}
	if (name == "register_main_loop_callbacks") {
		return as_proc(&register_main_loop_callbacks);
	}
	if (name == "editor_help_load_xml_from_utf8_chars_and_len") {
		return as_proc(&editor_help_load_xml);
	}
	// Null tells the extension that the engine does not offer this function.
	return nullptr;
}

// Levels run from core (0) through servers (1) and scene (2) to editor (3), so without the editor
// the last one is 2.
int highest_level() {
	return runtime().options.editor ? GDEXTENSION_INITIALIZATION_EDITOR : GDEXTENSION_INITIALIZATION_SCENE;
}

template <typename T>
void create_engine_singleton(const char *p_name) {
	runtime().engine_singletons[p_name] = memnew(T);
}

void flush_deferred() {
	std::vector<std::function<void()>> calls;
	// The queue is emptied before the calls run. A call that defers another one then adds to the
	// new queue, which neither disturbs this loop nor keeps it going forever.
	calls.swap(runtime().deferred);
	for (auto &call : calls) {
		call();
	}
}

} // namespace

SimulatedEngine::SimulatedEngine() :
		SimulatedEngine(Options()) {}

SimulatedEngine::SimulatedEngine(const Options &p_options) {
	auto &rt = runtime();
	if (rt.active) {
		CRASH_NOW_MSG("Only one simulated engine may exist at a time.");
	}
	rt.active = true;
	rt.options = p_options;
	rt.verbose = p_options.verbose;
	// Comes after the options are stored, which it leaves alone, and before the singletons are
	// made, so that they start from clean state.
	internal::reset_process_state();
	create_engine_singleton<godot::Engine>("Engine");
	create_engine_singleton<godot::ProjectSettings>("ProjectSettings");
	create_engine_singleton<godot::Time>("Time");
	create_engine_singleton<godot::OS>("OS");
	rt.scene_root = memnew(godot::Node);
	rt.scene_root->set_name("root");
	// The tree is entered before ready is sent, so ready handlers find the node in place.
	rt.scene_root->_propagate_enter_tree();
	rt.scene_root->_propagate_ready();
}

SimulatedEngine::~SimulatedEngine() {
	// The extension shuts down first, while the scene root and the engine singletons it may use
	// still exist.
	quit();
	auto &rt = runtime();
	godot::memdelete(rt.scene_root);
	rt.scene_root = nullptr;
	// Pending calls are dropped without being run, before the singletons they might use are
	// deleted.
	rt.deferred.clear();
	for (auto &entry : rt.engine_singletons) {
		godot::memdelete(entry.second);
	}
	rt.engine_singletons.clear();
	rt.user_singletons.clear();
	rt.user_singleton_order.clear();
	internal::reset_process_state();
	rt.active = false;
}

bool SimulatedEngine::load(GDExtensionInitializationFunction p_entry) {
	auto &rt = runtime();
	ERR_FAIL_COND_V_MSG(rt.loaded, false, "An extension is already loaded.");
	// Just its address matters: it is a distinct, non-null handle for the library.
	static int library_token;
	// Clears what an earlier extension or a failed attempt left behind, so that no old callback
	// can be run.
	rt.initialization = {};
	rt.main_loop = {};
	// If the entry function fails, loaded stays false and another load() may follow.
	rt.loaded = p_entry(&get_proc_address, &library_token, &rt.initialization) != 0;
	return rt.loaded;
}

void SimulatedEngine::initialize_levels() {
	auto &rt = runtime();
	ERR_FAIL_COND_MSG(!rt.loaded, "No extension is loaded.");
	// Resumes after the last finished level, so a second call does nothing. The level is recorded
	// after its callback returns.
	for (int level = rt.initialized_level + 1; level <= highest_level(); level++) {
		rt.initialization.initialize(rt.initialization.userdata, GDExtensionInitializationLevel(level));
		rt.initialized_level = level;
	}
}

void SimulatedEngine::start_main_loop() {
	auto &rt = runtime();
	// Passes when no extension is loaded, so the main loop can also run by itself.
	ERR_FAIL_COND_MSG(rt.loaded && rt.initialized_level < highest_level(), "The extension is not fully initialized.");
	rt.main_loop_running = true;
	if (rt.options.editor) {
		rt.editor_node = memnew(godot::Node);
		rt.editor_node->set_name("EditorNode");
		rt.scene_root->add_child(rt.editor_node);
		// Iterates over a copy, because creating a plugin may run code that changes the list.
		for (const std::string &plugin : std::vector<std::string>(rt.editor_plugins)) {
			internal::instantiate_editor_plugin(plugin);
		}
	}
	if (rt.main_loop.startup_func) {
		rt.main_loop.startup_func();
	}
}

// The order is fixed: deferred calls, then the scene tree, then the extension's frame callback.
// Time does not move here, so callers use advance_msec() for that.
void SimulatedEngine::frame() {
	auto &rt = runtime();
	ERR_FAIL_COND_MSG(!rt.main_loop_running, "The main loop is not running.");
	rt.frames++;
	flush_deferred();
	internal::process_scene_tree();
	if (rt.main_loop.frame_func) {
		rt.main_loop.frame_func();
	}
}

void SimulatedEngine::finish_main_loop() {
	auto &rt = runtime();
	// Makes a repeated quit() harmless, such as an explicit one followed by the destructor's.
	if (!rt.main_loop_running) {
		return;
	}
	rt.main_loop_running = false;
	// The extension's shutdown callback still sees the whole scene tree.
	if (rt.main_loop.shutdown_func) {
		rt.main_loop.shutdown_func();
	}
	// The scene tree is finalised before the extension's levels go down.
	while (rt.scene_root->get_child_count() > 0) {
		// Relies on a deleted child leaving its parent, as otherwise the count would not fall and
		// the loop would not end.
		godot::memdelete(rt.scene_root->get_child(0));
	}
	rt.editor_node = nullptr;
	rt.editor_plugin_instances.clear();
}

void SimulatedEngine::deinitialize_levels() {
	auto &rt = runtime();
	// Goes down in reverse, 3, 2, 1, 0 for the editor, and ends at -1, ready for another load().
	// With nothing initialised the loop is skipped.
	for (; rt.initialized_level >= 0; rt.initialized_level--) {
		rt.initialization.deinitialize(rt.initialization.userdata, GDExtensionInitializationLevel(rt.initialized_level));
	}
	rt.loaded = false;
}

// On failure no level is initialised and the main loop is not started.
bool SimulatedEngine::boot(GDExtensionInitializationFunction p_entry) {
	if (!load(p_entry)) {
		return false;
	}
	initialize_levels();
	start_main_loop();
	return true;
}

void SimulatedEngine::quit() {
	finish_main_loop();
	deinitialize_levels();
}

bool SimulatedEngine::is_editor() const { return runtime().options.editor; }
void SimulatedEngine::set_verbose(bool p_verbose) { runtime().verbose = p_verbose; }
void SimulatedEngine::advance_msec(uint64_t p_msec) { runtime().ticks_msec += p_msec; }
uint64_t SimulatedEngine::get_ticks_msec() const { return runtime().ticks_msec; }
// Refers to the live list, so later output shows up in it and clear_output() empties it.
// output_of() returns copies instead.
const std::vector<OutputLine> &SimulatedEngine::output() const { return runtime().output; }

std::vector<std::string> SimulatedEngine::output_of(OutputKind p_kind) const {
	std::vector<std::string> out;
	for (const OutputLine &line : runtime().output) {
		if (line.kind == p_kind) {
			out.push_back(line.text);
		}
	}
	return out;
}

void SimulatedEngine::clear_output() { runtime().output.clear(); }
const std::string &SimulatedEngine::loaded_class_reference() const { return runtime().loaded_class_reference; }
int SimulatedEngine::class_reference_loads() const { return runtime().class_reference_loads; }
godot::Node *SimulatedEngine::scene_root() const { return runtime().scene_root; }

} // namespace standin
