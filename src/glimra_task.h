#pragma once

#include <godot_cpp/classes/ref.hpp>
#include <godot_cpp/classes/ref_counted.hpp>
#include <godot_cpp/variant/string.hpp>
#include <godot_cpp/variant/variant.hpp>

namespace godot {

// The result handle of every asynchronous call. Finished once, announced from the next frame.
class GlimraTask : public RefCounted {
	GDCLASS(GlimraTask, RefCounted)

	bool completed = false;
	bool signal_emitted = false;
	// Looking at the error, even through a const getter, silences the warning on destruction.
	mutable bool error_observed = false;
	Variant result;
	String error;
	String operation;

	void _queue_for_announcement();

protected:
	static void _bind_methods();
	String _to_string() const;

public:
	static Ref<GlimraTask> create(const String &p_operation);

	bool is_completed() const;
	bool is_successful() const;
	bool has_error() const;
	Variant get_result() const;
	String get_error() const;
	String get_operation() const;
	Variant wait();

	void resolve(const Variant &p_value);
	void reject(const String &p_message);
	// For tasks that nobody is given: failing them is expected and must not warn.
	void silence_error_warning() { error_observed = true; }
	void emit_completed();

	~GlimraTask();
};

} // namespace godot
