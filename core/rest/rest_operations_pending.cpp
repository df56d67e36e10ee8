/*
 * Gives the REST methods of GlimraSDKApiImpl bodies that do no work, so the class links and
 * callers get a definite answer. Methods with a reject callback call it at once with one shared
 * error and never use resolve. Those without one do nothing and report nothing.
 */
#include <stdexcept>

#include "api/glimra_sdk_api_impl.h"

// Until the REST operations land.
namespace GlimraSDK {

namespace {
// Shared by all the rejecting methods, so the message does not tell which operation was called.
const std::runtime_error not_implemented("not implemented");
} // namespace

// With no callback to report through, these return silently; own-user data is not fetched and the
// events change nothing.
void GlimraSDKApiImpl::start_own_user_fetch() {}
void GlimraSDKApiImpl::drop_custom_reward_cache() {}
void GlimraSDKApiImpl::on_stream_online_or_offline(JsonBase &) {}
void GlimraSDKApiImpl::on_channel_update(JsonBase &) {}
void GlimraSDKApiImpl::on_user_update(JsonBase &) {}

// reject runs before this method returns, on the caller's stack, so a caller must be ready for the
// answer during the call itself. The same holds for the methods below.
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
void GlimraSDKApiImpl::fulfill_drop_entitlements(const std::vector<std::u16string> &, Resolve<VoidResult>,
        Reject reject) {
    reject(not_implemented);
}
// The list is not looked at or kept, so even an empty one is rejected.
void GlimraSDKApiImpl::replace_custom_rewards(const CustomRewardList &, Resolve<VoidResult>, Reject reject) {
    reject(not_implemented);
}
void GlimraSDKApiImpl::resolve_custom_reward(const CustomRewardResolveRequest &, Resolve<VoidResult>,
        Reject reject) {
    reject(not_implemented);
}

} // namespace GlimraSDK
