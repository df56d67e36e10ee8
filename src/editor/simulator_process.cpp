#include "simulator_process.h"

#include <godot_cpp/classes/os.hpp>
#include <godot_cpp/variant/dictionary.hpp>

namespace godot {

namespace {

// Enough for the lines that say why it stopped; the rest is history nobody reads.
const int64_t KEPT_ERROR_CHARACTERS = 4096;
const int64_t READ_CHUNK = 4096;

String read_available(const Ref<FileAccess> &p_pipe) {
	String text;
	if (p_pipe.is_null()) {
		return text;
	}
	for (PackedByteArray chunk = p_pipe->get_buffer(READ_CHUNK); !chunk.is_empty(); chunk = p_pipe->get_buffer(READ_CHUNK)) {
		text += chunk.get_string_from_utf8();
	}
	return text;
}

} // namespace

SimulatorProcess::~SimulatorProcess() {
	stop();
}

bool SimulatorProcess::start(const String &p_path, const PackedStringArray &p_arguments) {
	stop();
	error_text = String();
	exit_code = -1;
	// Not blocking: reading the pipes returns at once with what is there.
	const Dictionary started = OS::get_singleton()->execute_with_pipe(p_path, p_arguments, false);
	if (started.is_empty() || int64_t(started.get("pid", -1)) < 0) {
		return false;
	}
	pid = started["pid"];
	output = started["stdio"];
	errors = started["stderr"];
	return true;
}

void SimulatorProcess::_drain() {
	// Only its error output matters; the other is read so that a full pipe never stalls it.
	read_available(output);
	error_text += read_available(errors);
	if (error_text.length() > KEPT_ERROR_CHARACTERS) {
		error_text = error_text.substr(error_text.length() - KEPT_ERROR_CHARACTERS);
	}
}

bool SimulatorProcess::poll() {
	if (pid < 0) {
		return false;
	}
	_drain();
	OS *os = OS::get_singleton();
	if (os->is_process_running(pid)) {
		return false;
	}
	exit_code = os->get_process_exit_code(pid);
	_drain();
	pid = -1;
	output.unref();
	errors.unref();
	return true;
}

void SimulatorProcess::stop() {
	if (pid < 0) {
		return;
	}
	OS::get_singleton()->kill(pid);
	pid = -1;
	output.unref();
	errors.unref();
}

String SimulatorProcess::get_last_error_line() const {
	const PackedStringArray lines = error_text.strip_edges().split("\n", false);
	return lines.is_empty() ? String() : lines[lines.size() - 1].strip_edges();
}

} // namespace godot
