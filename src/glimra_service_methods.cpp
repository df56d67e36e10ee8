/*
 * Exposes the service API of the core library to scripts as methods of Glimra. Each service method
 * converts its Godot arguments to core types, names the matching core member function and passes
 * both to service_call(), which returns a GlimraTask; no method here returns a service answer
 * directly. Conversion happens before the call, so the core never sees Godot types. The two
 * binding functions must be kept in step with the enums and methods, because scripts can use only
 * what is registered.
 */
#include "glimra.h"

#include "generated/glimra_records.gen.h"
#include "record_conversion.h"
#include "service_call.h"
#include "string_conversion.h"

#include <godot_cpp/core/class_db.hpp>

namespace godot {

using Api = GlimraSDK::GlimraSDKApi;
using GlimraGodot::service_call;
using GlimraGodot::to_core;
using GlimraGodot::to_core_string;

// Scripts see a constant only if it is listed here, so a new enum value needs a line as well. The
// numbers come from the C++ enums and are cast to core enums elsewhere, so the order of these
// lines does not matter but the values do.
void Glimra::_bind_service_enums() {
	BIND_ENUM_CONSTANT(AUTH_STATUS_LOGGED_OUT);
	BIND_ENUM_CONSTANT(AUTH_STATUS_LOADING);
	BIND_ENUM_CONSTANT(AUTH_STATUS_WAITING_FOR_CODE);
	BIND_ENUM_CONSTANT(AUTH_STATUS_LOGGED_IN);

	BIND_ENUM_CONSTANT(CROWD_SURGE_CONTRIBUTION_TYPE_BITS);
	BIND_ENUM_CONSTANT(CROWD_SURGE_CONTRIBUTION_TYPE_SUBSCRIPTION);
	BIND_ENUM_CONSTANT(CROWD_SURGE_CONTRIBUTION_TYPE_OTHER);

	BIND_ENUM_CONSTANT(CUSTOM_REWARD_REDEMPTION_STATE_UNKNOWN);
	BIND_ENUM_CONSTANT(CUSTOM_REWARD_REDEMPTION_STATE_UNFULFILLED);
	BIND_ENUM_CONSTANT(CUSTOM_REWARD_REDEMPTION_STATE_FULFILLED);
	BIND_ENUM_CONSTANT(CUSTOM_REWARD_REDEMPTION_STATE_CANCELED);

	BIND_ENUM_CONSTANT(DROP_FULFILLMENT_STATUS_UNKNOWN);
	BIND_ENUM_CONSTANT(DROP_FULFILLMENT_STATUS_CLAIMED);
	BIND_ENUM_CONSTANT(DROP_FULFILLMENT_STATUS_FULFILLED);

	BIND_ENUM_CONSTANT(EVENT_STREAM_KIND_SUBSCRIPTION);
	BIND_ENUM_CONSTANT(EVENT_STREAM_KIND_FOLLOWER);
	BIND_ENUM_CONSTANT(EVENT_STREAM_KIND_CHEER);
	BIND_ENUM_CONSTANT(EVENT_STREAM_KIND_CUSTOM_REWARD_REDEMPTION);
	BIND_ENUM_CONSTANT(EVENT_STREAM_KIND_CROWD_SURGE);
	BIND_ENUM_CONSTANT(EVENT_STREAM_KIND_CHANNEL_RAID);

	BIND_ENUM_CONSTANT(PREDICTION_STATUS_ACTIVE);
	BIND_ENUM_CONSTANT(PREDICTION_STATUS_LOCKED);
	BIND_ENUM_CONSTANT(PREDICTION_STATUS_RESOLVED);
	BIND_ENUM_CONSTANT(PREDICTION_STATUS_CANCELED);

	BIND_ENUM_CONSTANT(POLL_STATUS_ACTIVE);
	BIND_ENUM_CONSTANT(POLL_STATUS_COMPLETED);
	BIND_ENUM_CONSTANT(POLL_STATUS_TERMINATED);
	BIND_ENUM_CONSTANT(POLL_STATUS_ARCHIVED);
	BIND_ENUM_CONSTANT(POLL_STATUS_MODERATED);
	BIND_ENUM_CONSTANT(POLL_STATUS_INVALID);
}

// The names after the method name are the parameter names shown to scripts and must follow the
// order of the C++ parameters. No default values are given, so a script has to pass each argument,
// including has_delay of create_clip.
void Glimra::_bind_service_methods() {
	ClassDB::bind_method(D_METHOD("get_auth_state"), &Glimra::get_auth_state);
	ClassDB::bind_method(D_METHOD("log_out"), &Glimra::log_out);
	ClassDB::bind_method(D_METHOD("get_my_user_info"), &Glimra::get_my_user_info);
	ClassDB::bind_method(D_METHOD("get_user_info_by_id", "id"), &Glimra::get_user_info_by_id);
	ClassDB::bind_method(D_METHOD("get_user_info_by_login_name", "login"), &Glimra::get_user_info_by_login_name);
	ClassDB::bind_method(D_METHOD("get_my_stream_info"), &Glimra::get_my_stream_info);
	ClassDB::bind_method(D_METHOD("query_streams", "stream_query"), &Glimra::query_streams);
	ClassDB::bind_method(D_METHOD("create_clip", "has_delay"), &Glimra::create_clip);
	ClassDB::bind_method(D_METHOD("create_stream_marker", "description"), &Glimra::create_stream_marker);
	ClassDB::bind_method(D_METHOD("create_poll", "poll_definition"), &Glimra::create_poll);
	ClassDB::bind_method(D_METHOD("wait_for_poll_update", "poll"), &Glimra::wait_for_poll_update);
	ClassDB::bind_method(D_METHOD("end_poll", "end_poll_request"), &Glimra::end_poll);
	ClassDB::bind_method(D_METHOD("unsubscribe_from_poll", "id"), &Glimra::unsubscribe_from_poll);
	ClassDB::bind_method(D_METHOD("create_prediction", "prediction_definition"), &Glimra::create_prediction);
	ClassDB::bind_method(D_METHOD("wait_for_prediction_update", "prediction"), &Glimra::wait_for_prediction_update);
	ClassDB::bind_method(D_METHOD("end_prediction", "end_prediction_request"), &Glimra::end_prediction);
	ClassDB::bind_method(D_METHOD("unsubscribe_from_prediction", "id"), &Glimra::unsubscribe_from_prediction);
	ClassDB::bind_method(D_METHOD("modify_channel_information", "modify_channel_info_request"), &Glimra::modify_channel_information);
	ClassDB::bind_method(D_METHOD("get_bits_leaderboard", "bits_leaderboard_request"), &Glimra::get_bits_leaderboard);
	ClassDB::bind_method(D_METHOD("fulfill_drop_entitlements", "entitlement_ids"), &Glimra::fulfill_drop_entitlements);
	ClassDB::bind_method(D_METHOD("replace_custom_rewards", "rewards"), &Glimra::replace_custom_rewards);
	ClassDB::bind_method(D_METHOD("resolve_custom_reward", "custom_reward_resolve_request"), &Glimra::resolve_custom_reward);
	ClassDB::bind_method(D_METHOD("subscribe_to_event_stream", "kind"), &Glimra::subscribe_to_event_stream);
	ClassDB::bind_method(D_METHOD("wait_for_channel_subscribe_event", "event_stream_desc"), &Glimra::wait_for_channel_subscribe_event);
	ClassDB::bind_method(D_METHOD("wait_for_channel_follow_event", "event_stream_desc"), &Glimra::wait_for_channel_follow_event);
	ClassDB::bind_method(D_METHOD("wait_for_channel_cheer_event", "event_stream_desc"), &Glimra::wait_for_channel_cheer_event);
	ClassDB::bind_method(D_METHOD("wait_for_custom_reward_event", "event_stream_desc"), &Glimra::wait_for_custom_reward_event);
	ClassDB::bind_method(D_METHOD("wait_for_crowd_surge_event", "event_stream_desc"), &Glimra::wait_for_crowd_surge_event);
	ClassDB::bind_method(D_METHOD("wait_for_channel_raid_event", "event_stream_desc"), &Glimra::wait_for_channel_raid_event);
	ClassDB::bind_method(D_METHOD("close_event_stream", "event_stream_desc"), &Glimra::close_event_stream);
	ClassDB::bind_method(D_METHOD("prepare_shutdown"), &Glimra::prepare_shutdown);
}

// The state arrives as the task's result, so the script has to wait for the task even for this
// simple query.
Ref<GlimraTask> Glimra::get_auth_state() {
	return service_call(*this, "get_auth_state", &Api::get_auth_state);
}

// Returning does not mean that the user is logged out; only the finished task tells how the
// request went.
Ref<GlimraTask> Glimra::log_out() {
	return service_call(*this, "log_out", &Api::log_out);
}

// Takes no user argument, unlike the two lookups below.
Ref<GlimraTask> Glimra::get_my_user_info() {
	return service_call(*this, "get_my_user_info", &Api::get_my_user_info);
}

// The id is text, not a number, so a script must convert an integer id first.
Ref<GlimraTask> Glimra::get_user_info_by_id(const String &p_id) {
	return service_call(*this, "get_user_info_by_id", &Api::get_user_info_by_id, to_core_string(p_id));
}

// Takes the login name; an id passed here would be sent on as a name, since both are plain
// strings.
Ref<GlimraTask> Glimra::get_user_info_by_login_name(const String &p_login) {
	return service_call(*this, "get_user_info_by_login_name", &Api::get_user_info_by_login_name, to_core_string(p_login));
}

Ref<GlimraTask> Glimra::get_my_stream_info() {
	return service_call(*this, "get_my_stream_info", &Api::get_my_stream_info);
}

// The query record is translated by to_core() at the time of the call, and the core works on that
// translated value.
Ref<GlimraTask> Glimra::query_streams(const Ref<GlimraStreamQuery> &p_stream_query) {
	return service_call(*this, "query_streams", &Api::query_streams, to_core(p_stream_query));
}

// A bool has the same form on both sides, so this argument needs no conversion.
Ref<GlimraTask> Glimra::create_clip(bool p_has_delay) {
	return service_call(*this, "create_clip", &Api::create_clip, p_has_delay);
}

// The description is passed on as it is; its length is not checked here.
Ref<GlimraTask> Glimra::create_stream_marker(const String &p_description) {
	return service_call(*this, "create_stream_marker", &Api::create_stream_marker, to_core_string(p_description));
}

// Yields a plain task. Following the poll over time is the work of GlimraPoll, which is built from
// a GlimraPollInfo.
Ref<GlimraTask> Glimra::create_poll(const Ref<GlimraPollDefinition> &p_poll_definition) {
	return service_call(*this, "create_poll", &Api::create_poll, to_core(p_poll_definition));
}

// Takes the poll's id, not a GlimraPoll. It covers one wait and has no loop, so a script that
// wants the following update calls it again. GlimraPoll names the same core function as its
// core_wait.
Ref<GlimraTask> Glimra::wait_for_poll_update(const String &p_poll) {
	return service_call(*this, "wait_for_poll_update", &Api::wait_for_poll_update, to_core_string(p_poll));
}

// The script fills in the whole request itself, whereas GlimraPoll takes the ids from its info
// record and sets show_results by the method called.
Ref<GlimraTask> Glimra::end_poll(const Ref<GlimraEndPollRequest> &p_end_poll_request) {
	return service_call(*this, "end_poll", &Api::end_poll, to_core(p_end_poll_request));
}

// Works on the id alone and does not touch a GlimraPoll that may exist for the same poll; to stop
// such an object, use its close().
Ref<GlimraTask> Glimra::unsubscribe_from_poll(const String &p_id) {
	return service_call(*this, "unsubscribe_from_poll", &Api::unsubscribe_from_poll, to_core_string(p_id));
}

// As with polls, the definition record is converted here and the answer comes through the task.
Ref<GlimraTask> Glimra::create_prediction(const Ref<GlimraPredictionDefinition> &p_prediction_definition) {
	return service_call(*this, "create_prediction", &Api::create_prediction, to_core(p_prediction_definition));
}

// Takes the prediction's id and covers a single wait, so it has to be called again for each
// further update.
Ref<GlimraTask> Glimra::wait_for_prediction_update(const String &p_prediction) {
	return service_call(*this, "wait_for_prediction_update", &Api::wait_for_prediction_update, to_core_string(p_prediction));
}

// One request type serves locking, resolving and canceling; the status in the record decides
// which. GlimraPrediction has a separate method for each.
Ref<GlimraTask> Glimra::end_prediction(const Ref<GlimraEndPredictionRequest> &p_end_prediction_request) {
	return service_call(*this, "end_prediction", &Api::end_prediction, to_core(p_end_prediction_request));
}

// Addresses the subscription by id and leaves the closed flag of a GlimraPrediction object
// unchanged.
Ref<GlimraTask> Glimra::unsubscribe_from_prediction(const String &p_id) {
	return service_call(*this, "unsubscribe_from_prediction", &Api::unsubscribe_from_prediction, to_core_string(p_id));
}

// Fields are not checked at this level; the record goes through to_core() as a whole.
Ref<GlimraTask> Glimra::modify_channel_information(const Ref<GlimraModifyChannelInfoRequest> &p_modify_channel_info_request) {
	return service_call(*this, "modify_channel_information", &Api::modify_channel_information, to_core(p_modify_channel_info_request));
}

// The request record carries the selection, so new options belong in the record and its
// conversion, not in this signature.
Ref<GlimraTask> Glimra::get_bits_leaderboard(const Ref<GlimraBitsLeaderboardRequest> &p_bits_leaderboard_request) {
	return service_call(*this, "get_bits_leaderboard", &Api::get_bits_leaderboard, to_core(p_bits_leaderboard_request));
}

// Takes the whole array in one request, so a script gets one task for all the ids and not one per
// id. The helper is written with its namespace because the file imports only to_core and
// to_core_string.
Ref<GlimraTask> Glimra::fulfill_drop_entitlements(const PackedStringArray &p_entitlement_ids) {
	return service_call(*this, "fulfill_drop_entitlements", &Api::fulfill_drop_entitlements, GlimraGodot::to_core_strings(p_entitlement_ids));
}

// The core expects a CustomRewardList, so the converted elements are wrapped with braces. The
// array goes over as one list, and an empty array is not filtered out here.
Ref<GlimraTask> Glimra::replace_custom_rewards(const TypedArray<GlimraCustomRewardDefinition> &p_rewards) {
	return service_call(*this, "replace_custom_rewards", &Api::replace_custom_rewards, GlimraSDK::CustomRewardList{ GlimraGodot::to_core_list(p_rewards) });
}

// Deals with a single redemption request, in contrast to the list taken by
// replace_custom_rewards().
Ref<GlimraTask> Glimra::resolve_custom_reward(const Ref<GlimraCustomRewardResolveRequest> &p_custom_reward_resolve_request) {
	return service_call(*this, "resolve_custom_reward", &Api::resolve_custom_reward, to_core(p_custom_reward_resolve_request));
}

// Like every enum a script passes, the kind keeps its low 8 bits; the core refuses unknown kinds.
Ref<GlimraTask> Glimra::subscribe_to_event_stream(EventStreamKind p_kind) {
	// The cast is by number, so both enums must agree on their values. As an example of the 8-bit
	// limit, 257 would reach the core as 1.
	const GlimraSDK::EventStreamRequest request{ GlimraSDK::EventStreamKind(uint8_t(p_kind)) };
	return service_call(*this, "subscribe_to_event_stream", &Api::subscribe_to_event_stream, request);
}

// This and the five event waits below take the stream description, not the kind. Each picks its
// core function by method alone and does not compare it with the description, so the script must
// choose the method that fits its stream.
Ref<GlimraTask> Glimra::wait_for_channel_subscribe_event(const Ref<GlimraEventStreamDesc> &p_event_stream_desc) {
	return service_call(*this, "wait_for_channel_subscribe_event", &Api::wait_for_channel_subscribe_event, to_core(p_event_stream_desc));
}

// Covers one wait; a script that listens continuously calls it again after each finished task.
Ref<GlimraTask> Glimra::wait_for_channel_follow_event(const Ref<GlimraEventStreamDesc> &p_event_stream_desc) {
	return service_call(*this, "wait_for_channel_follow_event", &Api::wait_for_channel_follow_event, to_core(p_event_stream_desc));
}

// Same pattern for cheers: the description is converted anew on each call, and nothing is
// remembered between calls.
Ref<GlimraTask> Glimra::wait_for_channel_cheer_event(const Ref<GlimraEventStreamDesc> &p_event_stream_desc) {
	return service_call(*this, "wait_for_channel_cheer_event", &Api::wait_for_channel_cheer_event, to_core(p_event_stream_desc));
}

// Redemptions of custom rewards arrive here, while answering one goes through
// resolve_custom_reward().
Ref<GlimraTask> Glimra::wait_for_custom_reward_event(const Ref<GlimraEventStreamDesc> &p_event_stream_desc) {
	return service_call(*this, "wait_for_custom_reward_event", &Api::wait_for_custom_reward_event, to_core(p_event_stream_desc));
}

// The contribution type constants registered above belong to this area of the API.
Ref<GlimraTask> Glimra::wait_for_crowd_surge_event(const Ref<GlimraEventStreamDesc> &p_event_stream_desc) {
	return service_call(*this, "wait_for_crowd_surge_event", &Api::wait_for_crowd_surge_event, to_core(p_event_stream_desc));
}

// Raids use the same description type as the other streams, so the compiler cannot catch a
// description of another kind.
Ref<GlimraTask> Glimra::wait_for_channel_raid_event(const Ref<GlimraEventStreamDesc> &p_event_stream_desc) {
	return service_call(*this, "wait_for_channel_raid_event", &Api::wait_for_channel_raid_event, to_core(p_event_stream_desc));
}

// Takes the same description type as the waits, so a script should keep its description until it
// is done with the stream.
Ref<GlimraTask> Glimra::close_event_stream(const Ref<GlimraEventStreamDesc> &p_event_stream_desc) {
	return service_call(*this, "close_event_stream", &Api::close_event_stream, to_core(p_event_stream_desc));
}

// Goes the same way as the other calls, so a script can await the task before it quits.
Ref<GlimraTask> Glimra::prepare_shutdown() {
	return service_call(*this, "prepare_shutdown", &Api::prepare_shutdown);
}

} // namespace godot
