/*
 * Wraps one prediction as a script object with three tasks: next update, locked and ended.
 * create() prepares them and hands the object to PredictionTracking; _after_updated() then turns a
 * locked status in the current info into the locked task's result and one "locked" signal.
 * Locking, resolving and canceling are all the same core request with a different status, built in
 * _end(). Closing is left to PredictionTracking.
 */
#include "glimra_prediction.h"

#include "tracking.h"

#include <godot_cpp/core/class_db.hpp>

namespace godot {

using PredictionTracking = GlimraGodot::Tracking<GlimraPrediction>;

namespace {

// One description serves the property and the three signals, so they agree on the type of the info
// record.
PropertyInfo info_property() {
	return PropertyInfo(Variant::OBJECT, "info", PROPERTY_HINT_RESOURCE_TYPE, "GlimraPredictionInfo");
}

// False for a null record, so callers need no check of their own.
bool is_locked(const Ref<GlimraPredictionInfo> &p_info) {
	return p_info.is_valid() && p_info->get_status() == Glimra::PREDICTION_STATUS_LOCKED;
}

} // namespace

void GlimraPrediction::_bind_methods() {
	ClassDB::bind_method(D_METHOD("get_info"), &GlimraPrediction::get_info);
	ClassDB::bind_method(D_METHOD("is_closed"), &GlimraPrediction::is_closed);
	ClassDB::bind_method(D_METHOD("get_prediction_locked"), &GlimraPrediction::get_prediction_locked);
	ClassDB::bind_method(D_METHOD("get_prediction_ended"), &GlimraPrediction::get_prediction_ended);
	ClassDB::bind_method(D_METHOD("wait_for_update"), &GlimraPrediction::wait_for_update);
	ClassDB::bind_method(D_METHOD("lock"), &GlimraPrediction::lock);
	ClassDB::bind_method(D_METHOD("resolve", "winning_outcome"), &GlimraPrediction::resolve);
	ClassDB::bind_method(D_METHOD("resolve_by_id", "winning_outcome_id"), &GlimraPrediction::resolve_by_id);
	ClassDB::bind_method(D_METHOD("cancel"), &GlimraPrediction::cancel);
	ClassDB::bind_method(D_METHOD("close"), &GlimraPrediction::close);

	// No setter is named, which makes info read-only for scripts.
	ADD_PROPERTY(info_property(), "", "get_info");

	ADD_SIGNAL(MethodInfo("updated", info_property()));
	ADD_SIGNAL(MethodInfo("locked", info_property()));
	ADD_SIGNAL(MethodInfo("ended", info_property()));
}

// A prediction that is locked already is not announced as locking now.
Ref<GlimraPrediction> GlimraPrediction::create(const Ref<GlimraPredictionInfo> &p_info) {
	Ref<GlimraPrediction> prediction;
	prediction.instantiate();
	prediction->info = p_info;
	prediction->locked_task = GlimraTask::create("prediction_locked");
	prediction->ended_task = GlimraTask::create("prediction_ended");
	prediction->update_task = GlimraTask::create("prediction_update");
	// Resolving before follow() means _after_updated() later finds the task completed and does not
	// emit "locked". A script that awaits the locked task still gets its result.
	if (is_locked(p_info)) {
		prediction->locked_task->resolve(p_info);
	}
	PredictionTracking::follow(prediction);
	return prediction;
}

// Unlike a poll, a prediction still runs while locked, because it has yet to be resolved or
// canceled. Dropping LOCKED here would make a locked prediction count as over.
bool GlimraPrediction::_is_running(const Ref<GlimraPredictionInfo> &p_info) {
	return p_info.is_valid() &&
			(p_info->get_status() == Glimra::PREDICTION_STATUS_ACTIVE || p_info->get_status() == Glimra::PREDICTION_STATUS_LOCKED);
}

std::vector<Ref<GlimraTask>> GlimraPrediction::_tasks() const {
	return { update_task, locked_task, ended_task };
}

void GlimraPrediction::_after_updated() {
	// The completed check makes this happen once: with the statuses active, locked, locked, only
	// the second update emits the signal. A prediction that goes from active straight to canceled
	// leaves the locked task untouched here.
	if (is_locked(info) && locked_task.is_valid() && !locked_task->is_completed()) {
		// The task is resolved first, so a handler of "locked" already sees it as completed. The
		// task's own "completed" signal is separate and comes through its announcement queue.
		locked_task->resolve(info);
		emit_signal("locked", info);
	}
}

Ref<GlimraPredictionInfo> GlimraPrediction::get_info() const {
	return info;
}

bool GlimraPrediction::is_closed() const {
	return closed;
}

Ref<GlimraTask> GlimraPrediction::get_prediction_locked() const {
	return locked_task;
}

Ref<GlimraTask> GlimraPrediction::get_prediction_ended() const {
	return ended_task;
}

Ref<GlimraTask> GlimraPrediction::wait_for_update() const {
	return update_task;
}

Ref<GlimraTask> GlimraPrediction::lock() {
	// Locking does not end the prediction, but it uses the same request as the other two; the
	// winning outcome stays empty because none is chosen yet.
	return _end("lock_prediction", Glimra::PREDICTION_STATUS_LOCKED, String());
}

Ref<GlimraTask> GlimraPrediction::resolve(const Ref<GlimraPredictionOutcome> &p_winning_outcome) {
	// A null outcome has no id to read, so the caller gets a task that has already failed, and no
	// request is sent.
	if (p_winning_outcome.is_null()) {
		Ref<GlimraTask> task = GlimraTask::create("resolve_prediction");
		task->reject("No winning outcome given.");
		return task;
	}
	return resolve_by_id(p_winning_outcome->get_id());
}

// The id is forwarded as given; it is not compared with the outcomes in info.
Ref<GlimraTask> GlimraPrediction::resolve_by_id(const String &p_winning_outcome_id) {
	return _end("resolve_prediction", Glimra::PREDICTION_STATUS_RESOLVED, p_winning_outcome_id);
}

Ref<GlimraTask> GlimraPrediction::cancel() {
	return _end("cancel_prediction", Glimra::PREDICTION_STATUS_CANCELED, String());
}

// Also sent after closing: the script still wants the prediction ended, only the tracker stays as it is.
Ref<GlimraTask> GlimraPrediction::_end(const String &p_operation, Glimra::PredictionStatus p_status, const String &p_winning_outcome_id) {
	GlimraSDK::EndPredictionRequest request;
	// Without an info record the ids keep the request's defaults, while status and outcome are
	// still filled in below.
	if (info.is_valid()) {
		request.broadcaster_id = GlimraGodot::to_core_string(info->get_broadcaster_id());
		request.prediction_id = GlimraGodot::to_core_string(info->get_id());
	}
	// The cast goes by number, not by name, so the script enum and the core enum must keep the
	// same values. Only the low 8 bits survive: 258 would arrive as 2.
	request.status = GlimraSDK::PredictionStatus(uint8_t(p_status));
	request.winning_outcome_id = GlimraGodot::to_core_string(p_winning_outcome_id);
	// The temporary Ref counts as an owner, so the prediction stays alive during the call.
	return PredictionTracking::request_end(Ref<GlimraPrediction>(this), p_operation, &GlimraSDK::GlimraSDKApi::end_prediction, request);
}

void GlimraPrediction::close() {
	PredictionTracking::close(*this);
}

String GlimraPrediction::_to_string() const {
	const String title = info.is_valid() ? info->get_title() : String();
	return "GlimraPrediction(" + title + (closed ? ", closed)" : ")");
}

} // namespace godot
