/*
 * Implements the script's handle of one event subscription, which holds the core's description of
 * the stream and passes waits and the closing on to the live library instance. Scripts either
 * await wait_for_event or poll try_get_next_event, which keeps one wait between calls. Closing is
 * final: it drops that wait, and later calls get a rejected task or nil.
 */
#include "glimra_event_stream.h"

#include "generated/glimra_records.gen.h"

#include <godot_cpp/core/class_db.hpp>

namespace godot {

namespace {

Ref<GlimraTask> failed_wait(const String &p_message) {
	Ref<GlimraTask> task = GlimraTask::create("wait_for_event");
	task->reject(p_message);
	return task;
}

// Nobody awaits these tasks, so their errors must not warn.
void drop_unobserved(Ref<GlimraTask> &p_task) {
	if (p_task.is_valid()) {
		p_task->silence_error_warning();
		p_task.unref();
	}
}

} // namespace

void GlimraEventStream::_bind_methods() {
	ClassDB::bind_method(D_METHOD("get_kind"), &GlimraEventStream::get_kind);
	ClassDB::bind_method(D_METHOD("get_desc"), &GlimraEventStream::get_desc);
	ClassDB::bind_method(D_METHOD("is_closed"), &GlimraEventStream::is_closed);
	ClassDB::bind_method(D_METHOD("wait_for_event"), &GlimraEventStream::wait_for_event);
	ClassDB::bind_method(D_METHOD("try_get_next_event"), &GlimraEventStream::try_get_next_event);
	ClassDB::bind_method(D_METHOD("close"), &GlimraEventStream::close);

	// The empty setter name makes the property read-only.
	ADD_PROPERTY(PropertyInfo(Variant::INT, "kind", PROPERTY_HINT_NONE, "", PROPERTY_USAGE_DEFAULT | PROPERTY_USAGE_CLASS_IS_ENUM, "Glimra.EventStreamKind"), "", "get_kind");
}

Ref<GlimraEventStream> GlimraEventStream::create(const Ref<GlimraEventStreamDesc> &p_desc) {
	Ref<GlimraEventStream> stream;
	stream.instantiate();
	stream->desc = p_desc;
	return stream;
}

Glimra::EventStreamKind GlimraEventStream::get_kind() const {
	return desc.is_valid() ? desc->get_kind() : Glimra::EventStreamKind(0);
}

Ref<GlimraEventStreamDesc> GlimraEventStream::get_desc() const {
	return desc;
}

bool GlimraEventStream::is_closed() const {
	return closed;
}

Ref<GlimraTask> GlimraEventStream::wait_for_event() {
	Glimra *glimra = Glimra::get_live_instance();
	if (closed || !glimra || desc.is_null()) {
		return failed_wait("The event stream is closed.");
	}
	Ref<GlimraTask> wait = glimra->wait_for_event_of_kind(desc);
	return wait.is_valid() ? wait : failed_wait("Unknown event stream kind.");
}

// One wait at a time; a failed one is dropped quietly and the next call starts another.
Variant GlimraEventStream::try_get_next_event() {
	if (closed) {
		return Variant();
	}
	if (pending_wait.is_null()) {
		pending_wait = wait_for_event();
	}
	// Returns nil without blocking and keeps the wait, so a later call picks up the same one.
	if (!pending_wait->is_completed()) {
		return Variant();
	}
	// Holds its own reference, since the member is cleared before the result is read; clearing it
	// lets the next call start a new wait.
	const Ref<GlimraTask> finished = pending_wait;
	pending_wait.unref();
	return finished->has_error() ? Variant() : finished->get_result();
}

void GlimraEventStream::close() {
	if (closed) {
		return;
	}
	// Set before the rest, so that the destructor does nothing after an explicit close.
	closed = true;
	Glimra *glimra = Glimra::get_live_instance();
	// With no running core there is nothing to tell, and only the local wait is dropped.
	if (glimra && glimra->is_initialized() && desc.is_valid()) {
		Ref<GlimraTask> closing = glimra->close_event_stream(desc);
		drop_unobserved(closing);
	}
	drop_unobserved(pending_wait);
}

String GlimraEventStream::_to_string() const {
	return "GlimraEventStream(kind=" + itos(get_kind()) + (closed ? ", closed)" : ")");
}

GlimraEventStream::~GlimraEventStream() {
	close();
}

} // namespace godot
