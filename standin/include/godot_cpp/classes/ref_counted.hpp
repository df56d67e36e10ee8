#pragma once

#include <godot_cpp/core/class_db.hpp>
#include <godot_cpp/core/object.hpp>

namespace godot {

class RefCounted : public Object {
	GDEXTENSION_CLASS(RefCounted, Object)

	int32_t refcount = 1;
	// The first reference taken on a new object only confirms the one it was born with.
	bool refcount_init = true;

public:
	bool init_ref();
	bool reference();
	bool unreference();
	int32_t get_reference_count() const;
};

} // namespace godot
