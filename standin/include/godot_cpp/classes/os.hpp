/*
 * Declares a singleton for facts about the platform and build, and for opening a URI through the
 * system.
 */
#pragma once

#include <godot_cpp/core/class_db.hpp>
#include <godot_cpp/core/object.hpp>
#include <godot_cpp/variant/string.hpp>

namespace godot {

class OS : public Object {
	GDEXTENSION_CLASS(OS, Object)

public:
	static OS *get_singleton();

	String get_name() const;
	String get_user_data_dir() const;
	bool is_stdout_verbose() const;
	bool is_debug_build() const;
	Error shell_open(const String &p_uri);

protected:
	// Protected, so outside code can't delete the singleton.
	~OS();
};

} // namespace godot
