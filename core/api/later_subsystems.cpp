/*
 * Gives operations a uniform answer: each one calls its reject with the same "not implemented"
 * error and returns. The startup and login steps are empty bodies, so code that calls them carries
 * on as if they had finished. Nothing here takes the lock, reads a member or contacts the
 * platform, so the answer does not depend on login or on startup having run.
 */
#include <stdexcept>

#include "api/glimra_sdk_api_impl.h"

// Operations and startup steps whose subsystems have not landed yet.
namespace GlimraSDK {

namespace {
// One constant object serves all the rejections, which works because nothing changes it. It is
// built during static initialization, so these operations must not be called from another file's
// static initializers.
const std::runtime_error not_implemented("not implemented");
} // namespace

// These four steps return nothing and report nothing, so a caller cannot tell from them that no
// work was done.
void GlimraSDKApiImpl::start_own_user_fetch() {}
void GlimraSDKApiImpl::acquire_builtin_subscriptions() {}
void GlimraSDKApiImpl::start_event_session() {}
void GlimraSDKApiImpl::drop_custom_reward_cache() {}

// The resolve callback has no name because it is dropped uncalled. The reject runs before the
// method returns, on the caller's own thread, so callers must be ready for an answer while still
// inside the call.
void GlimraSDKApiImpl::get_my_user_info(Resolve<UserInfo>, Reject reject) {
    reject(not_implemented);
}
void GlimraSDKApiImpl::get_user_info_by_id(std::u16string_view, Resolve<UserInfo>, Reject reject) {
    reject(not_implemented);
}
void GlimraSDKApiImpl::get_user_info_by_login_name(std::u16string_view, Resolve<UserInfo>, Reject reject) {
    reject(not_implemented);
}
void GlimraSDKApiImpl::get_my_stream_info(Resolve<StreamInfo>, Reject reject) {
    reject(not_implemented);
}
// The query is not looked at, so a malformed one and a valid one get the same error.
void GlimraSDKApiImpl::query_streams(const StreamQuery &, Resolve<StreamQueryResult>, Reject reject) {
    reject(not_implemented);
}
void GlimraSDKApiImpl::check_user_subscription(std::u16string_view, Resolve<UserSubscriptionCheckResult>,
        Reject reject) {
    reject(not_implemented);
}
void GlimraSDKApiImpl::create_clip(bool, Resolve<ClipInfo>, Reject reject) {
    reject(not_implemented);
}
void GlimraSDKApiImpl::create_stream_marker(std::u16string_view, Resolve<StreamMarkerInfo>, Reject reject) {
    reject(not_implemented);
}
void GlimraSDKApiImpl::create_poll(const PollDefinition &, Resolve<PollInfo>, Reject reject) {
    reject(not_implemented);
}
// Does not wait: the rejection is immediate. A caller that waits again from inside its reject
// would come straight back here, one stack level deeper each time.
void GlimraSDKApiImpl::wait_for_poll_update(std::u16string_view, Resolve<PollInfo>, Reject reject) {
    reject(not_implemented);
}
void GlimraSDKApiImpl::end_poll(const EndPollRequest &, Resolve<PollInfo>, Reject reject) {
    reject(not_implemented);
}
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
void GlimraSDKApiImpl::modify_channel_information(const ModifyChannelInfoRequest &, Resolve<VoidResult>,
        Reject reject) {
    reject(not_implemented);
}
void GlimraSDKApiImpl::get_bits_leaderboard(const BitsLeaderboardRequest &, Resolve<BitsLeaderboard>,
        Reject reject) {
    reject(not_implemented);
}
void GlimraSDKApiImpl::get_drop_entitlements(const DropEntitlementQuery &, Resolve<DropEntitlementList>,
        Reject reject) {
    reject(not_implemented);
}
// Even an empty list is rejected, though there would be nothing to fulfill.
void GlimraSDKApiImpl::fulfill_drop_entitlements(const std::vector<std::u16string> &, Resolve<VoidResult>,
        Reject reject) {
    reject(not_implemented);
}
void GlimraSDKApiImpl::replace_custom_rewards(const CustomRewardList &, Resolve<VoidResult>, Reject reject) {
    reject(not_implemented);
}
void GlimraSDKApiImpl::resolve_custom_reward(const CustomRewardResolveRequest &, Resolve<VoidResult>,
        Reject reject) {
    reject(not_implemented);
}
void GlimraSDKApiImpl::subscribe_to_event_stream(const EventStreamRequest &, Resolve<EventStreamDesc>,
        Reject reject) {
    reject(not_implemented);
}
// The event waits ignore the descriptor, so it makes no difference whether it names an open
// stream.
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
// Also rejects, so cleanup code that closes a stream has to cope with an error here.
void GlimraSDKApiImpl::close_event_stream(const EventStreamDesc &, ResolveNothing, Reject reject) {
    reject(not_implemented);
}

} // namespace GlimraSDK
