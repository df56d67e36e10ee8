#include "glimra.h"

#include "generated/glimra_records.gen.h"
#include "glimra_event_stream.h"
#include "glimra_poll.h"
#include "glimra_prediction.h"
#include "record_conversion.h"
#include "service_call.h"

#include <godot_cpp/core/class_db.hpp>

namespace godot {

using Api = GlimraSDK::GlimraSDKApi;
using GlimraGodot::service_call_resolving;
using GlimraGodot::to_core;
using GlimraGodot::to_script;

namespace {

// The resolve callback that hands the script a live object made from the core's answer.
template <class Core, class Make>
auto resolve_with(Make p_make) {
	return [p_make](const Ref<GlimraTask> &p_task) {
		return [p_task, p_make](const Core &p_answer) { p_task->resolve(p_make(to_script(p_answer))); };
	};
}

// Like subscribe_to_event_stream, the kind keeps its low 8 bits and the core refuses unknown kinds.
Ref<GlimraTask> open_event_stream(Glimra &p_glimra, const String &p_name, Glimra::EventStreamKind p_kind) {
	const GlimraSDK::EventStreamRequest request{ GlimraSDK::EventStreamKind(uint8_t(p_kind)) };
	return service_call_resolving(p_glimra, p_name, &Api::subscribe_to_event_stream,
			resolve_with<GlimraSDK::EventStreamDesc>(&GlimraEventStream::create), request);
}

} // namespace

void Glimra::_bind_factory_methods() {
	ClassDB::bind_method(D_METHOD("subscribe_to_events", "kind"), &Glimra::subscribe_to_events);
	ClassDB::bind_method(D_METHOD("subscribe_to_channel_subscribe_events"), &Glimra::subscribe_to_channel_subscribe_events);
	ClassDB::bind_method(D_METHOD("subscribe_to_channel_follow_events"), &Glimra::subscribe_to_channel_follow_events);
	ClassDB::bind_method(D_METHOD("subscribe_to_channel_cheer_events"), &Glimra::subscribe_to_channel_cheer_events);
	ClassDB::bind_method(D_METHOD("subscribe_to_custom_reward_events"), &Glimra::subscribe_to_custom_reward_events);
	ClassDB::bind_method(D_METHOD("subscribe_to_crowd_surge_events"), &Glimra::subscribe_to_crowd_surge_events);
	ClassDB::bind_method(D_METHOD("subscribe_to_channel_raid_events"), &Glimra::subscribe_to_channel_raid_events);
	ClassDB::bind_method(D_METHOD("new_poll", "definition"), &Glimra::new_poll);
	ClassDB::bind_method(D_METHOD("new_prediction", "definition"), &Glimra::new_prediction);
}

Ref<GlimraTask> Glimra::subscribe_to_events(EventStreamKind p_kind) {
	return open_event_stream(*this, "subscribe_to_events", p_kind);
}

Ref<GlimraTask> Glimra::subscribe_to_channel_subscribe_events() {
	return open_event_stream(*this, "subscribe_to_channel_subscribe_events", EVENT_STREAM_KIND_SUBSCRIPTION);
}

Ref<GlimraTask> Glimra::subscribe_to_channel_follow_events() {
	return open_event_stream(*this, "subscribe_to_channel_follow_events", EVENT_STREAM_KIND_FOLLOWER);
}

Ref<GlimraTask> Glimra::subscribe_to_channel_cheer_events() {
	return open_event_stream(*this, "subscribe_to_channel_cheer_events", EVENT_STREAM_KIND_CHEER);
}

Ref<GlimraTask> Glimra::subscribe_to_custom_reward_events() {
	return open_event_stream(*this, "subscribe_to_custom_reward_events", EVENT_STREAM_KIND_CUSTOM_REWARD_REDEMPTION);
}

Ref<GlimraTask> Glimra::subscribe_to_crowd_surge_events() {
	return open_event_stream(*this, "subscribe_to_crowd_surge_events", EVENT_STREAM_KIND_CROWD_SURGE);
}

Ref<GlimraTask> Glimra::subscribe_to_channel_raid_events() {
	return open_event_stream(*this, "subscribe_to_channel_raid_events", EVENT_STREAM_KIND_CHANNEL_RAID);
}

Ref<GlimraTask> Glimra::new_poll(const Ref<GlimraPollDefinition> &p_definition) {
	return service_call_resolving(*this, "new_poll", &Api::create_poll,
			resolve_with<GlimraSDK::PollInfo>(&GlimraPoll::create), to_core(p_definition));
}

Ref<GlimraTask> Glimra::new_prediction(const Ref<GlimraPredictionDefinition> &p_definition) {
	return service_call_resolving(*this, "new_prediction", &Api::create_prediction,
			resolve_with<GlimraSDK::PredictionInfo>(&GlimraPrediction::create), to_core(p_definition));
}

} // namespace godot
