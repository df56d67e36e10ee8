/*
 * Declares a reference-counted engine object that also carries a name, read and written through
 * accessors.
 */
#pragma once

#include <godot_cpp/classes/ref_counted.hpp>
#include <godot_cpp/core/class_db.hpp>

namespace godot {

class Resource : public RefCounted {
	GDEXTENSION_CLASS(Resource, RefCounted)

	String name;

public:
	void set_name(const String &p_name);
	String get_name() const;
};

} // namespace godot
