/*
 * Wraps one poll as a script object: it holds the latest info record, a task for the end of the
 * poll and a task for an update. create() fills these fields and then hands the poll to
 * PollTracking, which is also where closing and ending go. The two script calls that end a poll
 * meet in _end() and differ only in the operation name and whether results are shown. A null info
 * record is tolerated here: the poll then counts as not active and has an empty title.
 */
#include "glimra_poll.h"

#include "tracking.h"

#include <godot_cpp/core/class_db.hpp>

namespace godot {

using PollTracking = GlimraGodot::Tracking<GlimraPoll>;

namespace {

// Shared by the property and both signals, so the type that scripts see for the info record stays
// the same in all three places.
PropertyInfo info_property() {
	return PropertyInfo(Variant::OBJECT, "info", PROPERTY_HINT_RESOURCE_TYPE, "GlimraPollInfo");
}

} // namespace

void GlimraPoll::_bind_methods() {
	ClassDB::bind_method(D_METHOD("get_info"), &GlimraPoll::get_info);
	ClassDB::bind_method(D_METHOD("is_active"), &GlimraPoll::is_active);
	ClassDB::bind_method(D_METHOD("is_closed"), &GlimraPoll::is_closed);
	ClassDB::bind_method(D_METHOD("get_poll_ended"), &GlimraPoll::get_poll_ended);
	ClassDB::bind_method(D_METHOD("wait_for_update"), &GlimraPoll::wait_for_update);
	ClassDB::bind_method(D_METHOD("finish_poll"), &GlimraPoll::finish_poll);
	ClassDB::bind_method(D_METHOD("delete_poll"), &GlimraPoll::delete_poll);
	ClassDB::bind_method(D_METHOD("close"), &GlimraPoll::close);

	// The empty setter name makes the property read-only for scripts.
	ADD_PROPERTY(info_property(), "", "get_info");

	ADD_SIGNAL(MethodInfo("updated", info_property()));
	ADD_SIGNAL(MethodInfo("ended", info_property()));
}

// Tracking starts last, because follow() receives the finished object: info and both tasks must be
// set by then.
Ref<GlimraPoll> GlimraPoll::create(const Ref<GlimraPollInfo> &p_info) {
	Ref<GlimraPoll> poll;
	poll.instantiate();
	poll->info = p_info;
	poll->ended_task = GlimraTask::create("poll_ended");
	poll->update_task = GlimraTask::create("poll_update");
	PollTracking::follow(poll);
	return poll;
}

bool GlimraPoll::_is_running(const Ref<GlimraPollInfo> &p_info) {
	// Only ACTIVE counts as running; completed, terminated, archived, moderated and invalid polls
	// do not, nor does a missing record.
	return p_info.is_valid() && p_info->get_status() == Glimra::POLL_STATUS_ACTIVE;
}

std::vector<Ref<GlimraTask>> GlimraPoll::_tasks() const {
	return { update_task, ended_task };
}

Ref<GlimraPollInfo> GlimraPoll::get_info() const {
	return info;
}

bool GlimraPoll::is_active() const {
	return _is_running(info);
}

bool GlimraPoll::is_closed() const {
	return closed;
}

Ref<GlimraTask> GlimraPoll::get_poll_ended() const {
	return ended_task;
}

// Returns the task held at this moment and starts no wait of its own, so several callers asking in
// between updates share one task.
Ref<GlimraTask> GlimraPoll::wait_for_update() const {
	return update_task;
}

Ref<GlimraTask> GlimraPoll::finish_poll() {
	return _end("finish_poll", true);
}

Ref<GlimraTask> GlimraPoll::delete_poll() {
	return _end("delete_poll", false);
}

// Also sent after closing: the script still wants the poll ended, only the tracker stays as it is.
Ref<GlimraTask> GlimraPoll::_end(const String &p_operation, bool p_show_results) {
	GlimraSDK::EndPollRequest request;
	// Without an info record both ids keep the request's defaults, and the request is still passed
	// on.
	if (info.is_valid()) {
		request.broadcaster_id = GlimraGodot::to_core_string(info->get_broadcaster_id());
		request.poll_id = GlimraGodot::to_core_string(info->get_id());
	}
	request.show_results = p_show_results;
	// Wrapping this in a Ref counts as an owner, so the poll cannot be freed during the call even
	// if the script drops its own reference.
	return PollTracking::request_end(Ref<GlimraPoll>(this), p_operation, &GlimraSDK::GlimraSDKApi::end_poll, request);
}

void GlimraPoll::close() {
	PollTracking::close(*this);
}

String GlimraPoll::_to_string() const {
	const String title = info.is_valid() ? info->get_title() : String();
	return "GlimraPoll(" + title + (closed ? ", closed)" : ")");
}

} // namespace godot
