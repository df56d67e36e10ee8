/*
 * Declares a signal as an object id plus a name. Holding one does not keep the object alive, so
 * get_object() has to look it up by id.
 */
#pragma once

#include <cstdint>

#include <godot_cpp/core/defs.hpp>
#include <godot_cpp/variant/string_name.hpp>

namespace godot {

class Callable;
class Object;

class Signal {
	uint64_t _object_id = 0;
	StringName _name;

public:
	Signal();
	Signal(const Signal &p_from);
	Signal(Object *p_object, const StringName &p_signal);
	Signal(Signal &&p_other);
	~Signal();

	bool is_null() const;
	int64_t get_object_id() const;
	Object *get_object() const;
	StringName get_name() const;
	// Returns an Error value as an integer, where OK is 0.
	int64_t connect(const Callable &p_callable, int64_t p_flags = 0);
	void disconnect(const Callable &p_callable);
	bool is_connected(const Callable &p_callable) const;
	bool has_connections() const;

	bool operator==(const Signal &p_other) const;
	bool operator!=(const Signal &p_other) const;
	Signal &operator=(const Signal &p_other);
	Signal &operator=(Signal &&p_other);
};

} // namespace godot
