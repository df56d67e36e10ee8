/*
 * Declares the script-facing prediction tracker and the private names through which the shared
 * Tracking template works with it. Its layout follows GlimraPoll, with an extra task and hook for
 * the locked stage.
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
// Only the name is needed for the friend line, so tracking.h stays out of this header.
template <class Tracker>
struct Tracking;
}

namespace godot {

// Follows one prediction from its creation until it is resolved or canceled.
class GlimraPrediction : public RefCounted {
	GDCLASS(GlimraPrediction, RefCounted)
	friend struct GlimraGodot::Tracking<GlimraPrediction>;

	using Info = GlimraPredictionInfo;
	using CoreInfo = GlimraSDK::PredictionInfo;
	// The names match those in GlimraPoll while the values differ; keep them in step, since the
	// template is instantiated for both classes.
	static constexpr auto core_wait = &GlimraSDK::GlimraSDKApi::wait_for_prediction_update;
	static constexpr auto core_unsubscribe = &GlimraSDK::GlimraSDKApi::unsubscribe_from_prediction;
	// Same text as the operation name of the first update task made in create().
	static constexpr const char *update_operation = "prediction_update";
	static constexpr const char *no_longer_tracked = "The prediction is no longer tracked.";

	Ref<GlimraPredictionInfo> info;
	// Completed at most once: in create() when the prediction starts out locked, otherwise in
	// _after_updated().
	Ref<GlimraTask> locked_task;
	Ref<GlimraTask> ended_task;
	Ref<GlimraTask> update_task;
	bool closed = false;
	// A core wait for the next update is outstanding.
	bool waiting = false;

	static bool _is_running(const Ref<GlimraPredictionInfo> &p_info);
	std::vector<Ref<GlimraTask>> _tasks() const;
	// Reads the info member, so the new record has to be stored there before this is called.
	void _after_updated();
	// The outcome id is empty for locking and canceling; only resolving passes one.
	Ref<GlimraTask> _end(const String &p_operation, Glimra::PredictionStatus p_status, const String &p_winning_outcome_id);

protected:
	static void _bind_methods();
	String _to_string() const;

public:
	static Ref<GlimraPrediction> create(const Ref<GlimraPredictionInfo> &p_info);

	Ref<GlimraPredictionInfo> get_info() const;
	bool is_closed() const;
	Ref<GlimraTask> get_prediction_locked() const;
	Ref<GlimraTask> get_prediction_ended() const;
	Ref<GlimraTask> wait_for_update() const;
	Ref<GlimraTask> lock();
	Ref<GlimraTask> resolve(const Ref<GlimraPredictionOutcome> &p_winning_outcome);
	Ref<GlimraTask> resolve_by_id(const String &p_winning_outcome_id);
	Ref<GlimraTask> cancel();
	void close();
};

} // namespace godot
