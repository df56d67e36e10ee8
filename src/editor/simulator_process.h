#pragma once

#include <godot_cpp/classes/file_access.hpp>
#include <godot_cpp/classes/ref.hpp>
#include <godot_cpp/variant/packed_string_array.hpp>
#include <godot_cpp/variant/string.hpp>

namespace godot {

// A glimra-sim the editor started: its pid, and what it wrote to its error output, read without
// blocking so that the editor can say why it ended. Stopped by pid when dropped.
class SimulatorProcess {
	int64_t pid = -1;
	int64_t exit_code = -1;
	Ref<FileAccess> output;
	Ref<FileAccess> errors;
	String error_text;

	void _drain();

public:
	SimulatorProcess() = default;
	SimulatorProcess(const SimulatorProcess &) = delete;
	SimulatorProcess &operator=(const SimulatorProcess &) = delete;
	~SimulatorProcess();

	// False when the operating system could not start it.
	bool start(const String &p_path, const PackedStringArray &p_arguments);
	// Reads its pipes; true once, when it has ended on its own.
	bool poll();
	void stop();

	bool is_running() const { return pid >= 0; }
	int64_t get_pid() const { return pid; }
	int64_t get_exit_code() const { return exit_code; }
	// Its error output's last line, the one that says why it stopped.
	String get_last_error_line() const;
};

} // namespace godot
