/*
 * Implements the handle through which asynchronous calls report back. resolve() or reject() stores
 * the outcome once and queues the task with the live Glimra instance; emit_completed() later
 * announces it by signal. A non-empty error string is what marks failure, so completion and error
 * together give the state. A failure that nobody looked at is logged as a warning when the task is
 * destroyed.
 */
#include "glimra_task.h"

#include "glimra.h"
#include "library_output.h"

#include <godot_cpp/core/class_db.hpp>
#include <godot_cpp/variant/signal.hpp>

namespace godot {

void GlimraTask::_bind_methods() {
	ClassDB::bind_method(D_METHOD("is_completed"), &GlimraTask::is_completed);
	ClassDB::bind_method(D_METHOD("is_successful"), &GlimraTask::is_successful);
	ClassDB::bind_method(D_METHOD("has_error"), &GlimraTask::has_error);
	ClassDB::bind_method(D_METHOD("get_result"), &GlimraTask::get_result);
	ClassDB::bind_method(D_METHOD("get_error"), &GlimraTask::get_error);
	ClassDB::bind_method(D_METHOD("get_operation"), &GlimraTask::get_operation);
	ClassDB::bind_method(D_METHOD("wait"), &GlimraTask::wait);

	// NIL_IS_VARIANT tells the engine that the result may have any type; without it, NIL would
	// mean no value.
	ADD_PROPERTY(PropertyInfo(Variant::NIL, "result", PROPERTY_HINT_NONE, "", PROPERTY_USAGE_DEFAULT | PROPERTY_USAGE_NIL_IS_VARIANT), "", "get_result");
	ADD_PROPERTY(PropertyInfo(Variant::STRING, "error"), "", "get_error");
	ADD_PROPERTY(PropertyInfo(Variant::STRING, "operation"), "", "get_operation");

	ADD_SIGNAL(MethodInfo("completed", PropertyInfo(Variant::NIL, "result", PROPERTY_HINT_NONE, "", PROPERTY_USAGE_NIL_IS_VARIANT)));
}

Ref<GlimraTask> GlimraTask::create(const String &p_operation) {
	Ref<GlimraTask> task;
	task.instantiate();
	task->operation = p_operation;
	return task;
}

bool GlimraTask::is_completed() const {
	return completed;
}

bool GlimraTask::is_successful() const {
	return completed && error.is_empty();
}

bool GlimraTask::has_error() const {
	// Asking counts as looking, even while the task is still pending, whereas is_successful()
	// leaves the flag alone.
	error_observed = true;
	return completed && !error.is_empty();
}

Variant GlimraTask::get_result() const {
	return result;
}

String GlimraTask::get_error() const {
	error_observed = true;
	return error;
}

String GlimraTask::get_operation() const {
	return operation;
}

// Until the frame pump has announced the task, only the signal is safe to await.
Variant GlimraTask::wait() {
	// Awaiting a plain value in GDScript continues at once. After the announcement this is needed,
	// because the signal will not fire a second time.
	if (completed && signal_emitted) {
		return result;
	}
	return Signal(this, "completed");
}

void GlimraTask::resolve(const Variant &p_value) {
	// The first outcome wins; a later resolve() or reject() changes nothing and queues nothing.
	if (completed) {
		return;
	}
	completed = true;
	result = p_value;
	_queue_for_announcement();
}

void GlimraTask::reject(const String &p_message) {
	if (completed) {
		return;
	}
	completed = true;
	// An empty error would make is_successful() report success, so a replacement text is stored.
	error = p_message.is_empty() ? String("unknown error") : p_message;
	_queue_for_announcement();
}

void GlimraTask::_queue_for_announcement() {
	// Without a live instance the outcome is stored but not queued; the getters still work.
	if (Glimra *glimra = Glimra::get_live_instance()) {
		glimra->queue_completed_task(this);
	}
}

void GlimraTask::emit_completed() {
	if (signal_emitted) {
		return;
	}
	// Set before emitting, so a handler that calls wait() gets the result directly and a nested
	// call returns early.
	signal_emitted = true;
	// A script awaiting the task sees the error, so it counts as observed.
	if (!error.is_empty() && has_connections("completed")) {
		error_observed = true;
	}
	// After a failure the result is still a null Variant, so handlers need has_error() to tell the
	// cases apart.
	emit_signal("completed", result);
}

String GlimraTask::_to_string() const {
	String state;
	if (!completed) {
		state = "pending";
	} else if (error.is_empty()) {
		state = "done";
	} else {
		state = "error: " + error;
	}
	return "GlimraTask(" + operation + ", " + state + ")";
}

GlimraTask::~GlimraTask() {
	// The live instance check keeps tasks destroyed after Glimra is gone from printing.
	if (completed && !error.is_empty() && !error_observed && Glimra::get_live_instance()) {
		GlimraGodot::print_library_line(GlimraSDK::LogLevel::Warning, operation + " failed: " + error);
	}
}

} // namespace godot
