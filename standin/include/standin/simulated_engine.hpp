#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include <gdextension_interface.h>
#include <godot_cpp/variant/variant.hpp>

namespace godot {
class Node;
}

namespace standin {

enum class OutputKind {
	PRINT, // print, print_rich
	PRINT_ERROR, // printerr
	WARNING, // push_warning, WARN_PRINT
	ERROR, // push_error, ERR_* macros
};

struct OutputLine {
	OutputKind kind;
	std::string text; // UTF-8, without the "WARNING: " / "ERROR: " prefix
};

// One simulated engine process, driving one extension the way Godot does:
// load (entry function), initialise levels CORE..SCENE (and EDITOR in the editor),
// start the main loop, run frames, shut the main loop down, deinitialise in reverse.
// Only one may exist at a time; it owns every piece of engine state below.
class SimulatedEngine {
public:
	struct Options {
		bool editor = false;
		bool verbose = false;
		// A game run from the editor or a debug export; false for a release export.
		bool debug_build = true;
		uint32_t version_major = 4;
		uint32_t version_minor = 5;
		uint32_t version_patch = 0;
	};

	SimulatedEngine();
	explicit SimulatedEngine(const Options &p_options);
	~SimulatedEngine();
	SimulatedEngine(const SimulatedEngine &) = delete;
	SimulatedEngine &operator=(const SimulatedEngine &) = delete;

	// Calls the entry function; false when the extension refused to load.
	bool load(GDExtensionInitializationFunction p_entry);
	void initialize_levels();
	void start_main_loop();
	// One process frame: queued deferred signals first, then the extension's frame callback.
	void frame();
	void finish_main_loop();
	void deinitialize_levels();

	// load + initialize_levels + start_main_loop.
	bool boot(GDExtensionInitializationFunction p_entry);
	// finish_main_loop + deinitialize_levels.
	void quit();

	bool is_editor() const;
	void set_verbose(bool p_verbose);
	void advance_msec(uint64_t p_msec);
	uint64_t get_ticks_msec() const;

	const std::vector<OutputLine> &output() const;
	std::vector<std::string> output_of(OutputKind p_kind) const;
	void clear_output();

	// The root of the scene tree; nodes added below it enter the tree and get ready.
	// Each frame advances timers and _process by the clock's time since the previous frame.
	godot::Node *scene_root() const;

	// What the editor help received from the extension, and how often.
	const std::string &loaded_class_reference() const;
	int class_reference_loads() const;
};

// Calls a bound method the way a script does; r_error receives the engine's message, if any.
godot::Variant call_by_name(godot::Object *p_object, const godot::StringName &p_method, const std::vector<godot::Variant> &p_args = {}, std::string *r_error = nullptr);

// ClassDB.instantiate() as scripts see it: null for unknown, abstract or unexposed classes.
godot::Variant instantiate(const godot::StringName &p_class);

} // namespace standin
