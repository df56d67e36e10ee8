/*
 * Declares the script-facing poll tracker together with the private names that the shared Tracking
 * template needs to drive it. Tracking is a friend, so the state below can change from outside the
 * class's own methods.
 */
#pragma once

#include "generated/glimra_records.gen.h"
#include "glimra_task.h"

#include <glimra/glimra_sdk.h>

#include <godot_cpp/classes/ref.hpp>
#include <godot_cpp/classes/ref_counted.hpp>
#include <godot_cpp/variant/string.hpp>

#include <vector>

namespace GlimraGodot {
// A forward declaration is enough for the friend line, which keeps tracking.h out of this header.
template <class Tracker>
struct Tracking;
}

namespace godot {

// Follows one poll from its creation until it ends, with signals and tasks for scripts.
class GlimraPoll : public RefCounted {
	GDCLASS(GlimraPoll, RefCounted)
	friend struct GlimraGodot::Tracking<GlimraPoll>;

	using Info = GlimraPollInfo;
	using CoreInfo = GlimraSDK::PollInfo;
	// GlimraPrediction declares the same member names with its own values, so renaming one here
	// means changing the template and the other tracker too.
	static constexpr auto core_wait = &GlimraSDK::GlimraSDKApi::wait_for_poll_update;
	static constexpr auto core_unsubscribe = &GlimraSDK::GlimraSDKApi::unsubscribe_from_poll;
	// Same text as the operation name that create() gives the first update task; keep the two
	// equal.
	static constexpr const char *update_operation = "poll_update";
	static constexpr const char *no_longer_tracked = "The poll is no longer tracked.";

	// May be null, so check it before reading a field.
	Ref<GlimraPollInfo> info;
	Ref<GlimraTask> ended_task;
	Ref<GlimraTask> update_task;
	bool closed = false;
	// A core wait for the next update is outstanding.
	bool waiting = false;

	static bool _is_running(const Ref<GlimraPollInfo> &p_info);
	std::vector<Ref<GlimraTask>> _tasks() const;
	// Counterpart of the hook in GlimraPrediction; a poll has no locked stage to announce, so it
	// is empty.
	void _after_updated() {}
	Ref<GlimraTask> _end(const String &p_operation, bool p_show_results);

protected:
	static void _bind_methods();
	String _to_string() const;

public:
	static Ref<GlimraPoll> create(const Ref<GlimraPollInfo> &p_info);

	Ref<GlimraPollInfo> get_info() const;
	bool is_active() const;
	bool is_closed() const;
	Ref<GlimraTask> get_poll_ended() const;
	Ref<GlimraTask> wait_for_update() const;
	Ref<GlimraTask> finish_poll();
	Ref<GlimraTask> delete_poll();
	void close();
};

} // namespace godot
