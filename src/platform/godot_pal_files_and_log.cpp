/*
 * Reads and writes the user's files and passes log lines on, all without waiting for pump(): each
 * operation does its work and hands over the outcome before it returns. File names are resolved in
 * one place, so reading and writing agree on the folder in both modes.
 */
#include "godot_pal.h"

#include <stdexcept>

#include <godot_cpp/classes/dir_access.hpp>
#include <godot_cpp/classes/file_access.hpp>
#include <godot_cpp/classes/os.hpp>

#include "library_output.h"
#include "simulator_hosts.h"
#include "glimra/pal/callback_rule.h"
#include "string_conversion.h"

namespace GlimraGodot {

using GlimraSDK::PAL::deliver_success;
using GlimraSDK::PAL::report_failure;

godot::String GodotPAL::user_path(std::u16string_view p_file_name) const {
	return (simulator_port != 0 ? godot::String(SIMULATOR_USER_FOLDER) : godot::String("user://")) + to_godot_string(p_file_name);
}

void GodotPAL::read_file(std::u16string_view p_file_name, std::function<void(std::u16string_view)> p_on_content,
		GlimraSDK::PAL::FailureCallback p_on_error) {
	if (is_shut_down) {
		return;
	}
	const godot::String path = user_path(p_file_name);
	// A file that does not exist is no error: the caller gets empty text, just as for an empty
	// file. Only one that exists but cannot be opened fails.
	if (!godot::FileAccess::file_exists(path)) {
		deliver_success(p_on_content, p_on_error, std::u16string_view());
		return;
	}
	godot::Ref<godot::FileAccess> file = godot::FileAccess::open(path, godot::FileAccess::READ);
	if (file.is_null()) {
		report_failure(p_on_error, std::runtime_error("unable to open file for reading"));
		return;
	}
	// The callback gets a view, so this string must live until it returns.
	const std::u16string content = to_core_string(file->get_as_text());
	file->close();
	deliver_success(p_on_content, p_on_error, std::u16string_view(content));
}

void GodotPAL::write_file(std::u16string_view p_file_name, std::u16string_view p_content,
		std::function<void()> p_on_done, GlimraSDK::PAL::FailureCallback p_on_error) {
	if (is_shut_down) {
		return;
	}
	const godot::String path = user_path(p_file_name);
	// Opening for writing creates a missing file but not a missing folder.
	if (simulator_port != 0) {
		godot::DirAccess::make_dir_recursive_absolute(path.get_base_dir());
	}
	// WRITE truncates: the old content is gone from here on, even if storing the new one fails.
	godot::Ref<godot::FileAccess> file = godot::FileAccess::open(path, godot::FileAccess::WRITE);
	if (file.is_null()) {
		report_failure(p_on_error, std::runtime_error("unable to open file for writing"));
		return;
	}
	// The files hold login tokens: narrow the permissions before the content goes in.
	// Platforms without Unix permissions refuse the call, which changes nothing.
	godot::FileAccess::set_unix_permissions(path,
			godot::FileAccess::UNIX_READ_OWNER | godot::FileAccess::UNIX_WRITE_OWNER);
	const bool stored = file->store_string(to_godot_string(p_content));
	file->close();
	if (!stored) {
		report_failure(p_on_error, std::runtime_error("unable to write file"));
		return;
	}
	deliver_success(p_on_done, p_on_error);
}

// Keeps working after shut_down(), so the last lines of a session still reach the output.
void GodotPAL::log(uint8_t p_level, std::u16string_view p_message, std::function<void()> p_on_done,
		GlimraSDK::PAL::FailureCallback p_on_error) {
	const godot::String message = to_godot_string(p_message);
	print_library_line(static_cast<GlimraSDK::LogLevel>(p_level), message);
	if (log_sink) {
		log_sink(p_level, message);
	}
	deliver_success(p_on_done, p_on_error);
}

// Debug lines reach the output only in a verbose run; a listener gets every line.
bool GodotPAL::shows_log_level(uint8_t p_level) const {
	// An empty check counts as no listener; it is tested first because calling an empty
	// std::function throws.
	return p_level != static_cast<uint8_t>(GlimraSDK::LogLevel::Debug) || godot::OS::get_singleton()->is_stdout_verbose() ||
			(has_log_listener && has_log_listener());
}

} // namespace GlimraGodot
