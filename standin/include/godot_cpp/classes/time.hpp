/*
 * Declares the engine clock, reached through a static accessor; the protected destructor keeps
 * outside code from deleting it.
 */
#pragma once

#include <godot_cpp/core/class_db.hpp>
#include <godot_cpp/core/object.hpp>

namespace godot {

class Time : public Object {
	GDEXTENSION_CLASS(Time, Object)

public:
	static Time *get_singleton();

	uint64_t get_ticks_msec() const;
	uint64_t get_ticks_usec() const;

protected:
	~Time();
};

} // namespace godot
