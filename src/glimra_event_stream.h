#pragma once

#include "glimra.h"
#include "glimra_task.h"

#include <godot_cpp/classes/ref.hpp>
#include <godot_cpp/classes/ref_counted.hpp>
#include <godot_cpp/variant/string.hpp>
#include <godot_cpp/variant/variant.hpp>

namespace godot {

class GlimraEventStreamDesc;

// A script's handle of one event subscription. Dropping the last reference closes it.
class GlimraEventStream : public RefCounted {
	GDCLASS(GlimraEventStream, RefCounted)

	Ref<GlimraEventStreamDesc> desc;
	bool closed = false;
	// The wait try_get_next_event started and has not handed out yet.
	Ref<GlimraTask> pending_wait;

protected:
	static void _bind_methods();
	String _to_string() const;

public:
	static Ref<GlimraEventStream> create(const Ref<GlimraEventStreamDesc> &p_desc);

	Glimra::EventStreamKind get_kind() const;
	Ref<GlimraEventStreamDesc> get_desc() const;
	bool is_closed() const;
	Ref<GlimraTask> wait_for_event();
	Variant try_get_next_event();
	void close();

	~GlimraEventStream();
};

} // namespace godot
