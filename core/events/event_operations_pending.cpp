/*
 * Rejects the poll, prediction and event-stream calls of the API object with one shared error, and
 * makes the two session hooks do nothing. Each reject runs before its call returns, on the
 * caller's thread, and the request is not looked at. No resolve is called, so a caller must be
 * ready for its error callback to run inside the call itself.
 */
#include <stdexcept>

#include "api/glimra_sdk_api_impl.h"

// Until the live events land.
namespace GlimraSDK {

namespace {
// Has static storage, so the reference handed to a reject callback stays valid after the call
// returns.
const std::runtime_error not_implemented("not implemented");
} // namespace

// Returns without touching any state, and has no callback through which a caller could learn the
// outcome.
void GlimraSDKApiImpl::acquire_builtin_subscriptions() {}
void GlimraSDKApiImpl::start_event_session() {}

void GlimraSDKApiImpl::create_poll(const PollDefinition &, Resolve<PollInfo>, Reject reject) {
    reject(not_implemented);
}
void GlimraSDKApiImpl::wait_for_poll_update(std::u16string_view, Resolve<PollInfo>, Reject reject) {
    reject(not_implemented);
}
void GlimraSDKApiImpl::end_poll(const EndPollRequest &, Resolve<PollInfo>, Reject reject) {
    reject(not_implemented);
}
// Ending a wait is answered with the error as well, so a caller's teardown takes its error path
// here.
void GlimraSDKApiImpl::unsubscribe_from_poll(std::u16string_view, ResolveNothing, Reject reject) {
    reject(not_implemented);
}
void GlimraSDKApiImpl::create_prediction(const PredictionDefinition &, Resolve<PredictionInfo>, Reject reject) {
    reject(not_implemented);
}
void GlimraSDKApiImpl::wait_for_prediction_update(std::u16string_view, Resolve<PredictionInfo>, Reject reject) {
    reject(not_implemented);
}
void GlimraSDKApiImpl::end_prediction(const EndPredictionRequest &, Resolve<PredictionInfo>, Reject reject) {
    reject(not_implemented);
}
void GlimraSDKApiImpl::unsubscribe_from_prediction(std::u16string_view, ResolveNothing, Reject reject) {
    reject(not_implemented);
}
void GlimraSDKApiImpl::subscribe_to_event_stream(const EventStreamRequest &, Resolve<EventStreamDesc>,
        Reject reject) {
    reject(not_implemented);
}
// The descriptor is ignored, so one of another kind gets this same error and not a complaint about
// its kind.
void GlimraSDKApiImpl::wait_for_channel_subscribe_event(const EventStreamDesc &, Resolve<ChannelSubscribeEvent>,
        Reject reject) {
    reject(not_implemented);
}
void GlimraSDKApiImpl::wait_for_channel_follow_event(const EventStreamDesc &, Resolve<ChannelFollowEvent>,
        Reject reject) {
    reject(not_implemented);
}
void GlimraSDKApiImpl::wait_for_channel_cheer_event(const EventStreamDesc &, Resolve<ChannelCheerEvent>,
        Reject reject) {
    reject(not_implemented);
}
void GlimraSDKApiImpl::wait_for_custom_reward_event(const EventStreamDesc &, Resolve<CustomRewardEvent>,
        Reject reject) {
    reject(not_implemented);
}
void GlimraSDKApiImpl::wait_for_crowd_surge_event(const EventStreamDesc &, Resolve<CrowdSurgeEvent>,
        Reject reject) {
    reject(not_implemented);
}
void GlimraSDKApiImpl::wait_for_channel_raid_event(const EventStreamDesc &, Resolve<ChannelRaidEvent>,
        Reject reject) {
    reject(not_implemented);
}
void GlimraSDKApiImpl::close_event_stream(const EventStreamDesc &, ResolveNothing, Reject reject) {
    reject(not_implemented);
}

} // namespace GlimraSDK
