/*
 * Declares the asynchronous interface through which a host drives the core, from login to channel
 * operations and live events. Operations return nothing directly: a value goes to the first
 * callback and an error to the second. Two generated lists are included inside the class body, so
 * the waits they declare are members of the same interface. GlimraSDKApi adds creation, token and
 * shutdown calls. At the end, prepare_shutdown comes first and its answer must be awaited before
 * shut_down, which drops callbacks still waiting.
 */
#pragma once

#include <exception>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "glimra/api/void_result.h"
#include "glimra/auth/auth_records.h"
#include "glimra/events/event_records.h"
#include "glimra/pal/platform_abstraction_layer.h"
#include "glimra/rest/channel_records.h"
#include "glimra/rest/custom_reward_records.h"
#include "glimra/rest/drop_records.h"
#include "glimra/rest/poll_records.h"
#include "glimra/rest/prediction_records.h"
#include "glimra/rest/user_records.h"

namespace GlimraSDK {

// The value comes by reference and is not promised to outlive the call, so a callback copies what
// it keeps. For errors, read what() inside the callback: copying a std::exception by value slices
// off the derived type.
template <class T>
using Resolve = std::function<void(const T &)>;
using ResolveNothing = std::function<void()>;
using Reject = std::function<void(const std::exception &)>;

// Every operation answers through exactly one of its two callbacks, at most
// once, possibly before it returns.
class IGlimraSDKApiCommon {
public:
    virtual ~IGlimraSDKApiCommon() = default;

    // Common C++ ABIs number virtual functions in declaration order, so adding or moving one here,
    // or in the included lists, requires the host and the implementation to be rebuilt together.
    virtual void get_auth_state(Resolve<AuthState> resolve, Reject reject) = 0;
    // Text views are only lent for the duration of the call. Since the answer may come after it
    // returns, an implementation copies whatever text it still needs by then.
    virtual void get_authentication_info(std::u16string_view scopes, Resolve<AuthenticationInfo> resolve,
            Reject reject) = 0;
    // Takes a callback without parameters, whereas other operations without a value pass a
    // VoidResult. The two are not interchangeable: a lambda without parameters does not convert to
    // Resolve<VoidResult>.
    virtual void log_out(ResolveNothing resolve, Reject reject) = 0;
    virtual void get_my_user_info(Resolve<UserInfo> resolve, Reject reject) = 0;
    virtual void get_user_info_by_id(std::u16string_view id, Resolve<UserInfo> resolve, Reject reject) = 0;
    virtual void get_user_info_by_login_name(std::u16string_view login, Resolve<UserInfo> resolve, Reject reject) = 0;
    virtual void get_my_stream_info(Resolve<StreamInfo> resolve, Reject reject) = 0;
    virtual void query_streams(const StreamQuery &query, Resolve<StreamQueryResult> resolve, Reject reject) = 0;
    virtual void check_user_subscription(std::u16string_view broadcaster_id,
            Resolve<UserSubscriptionCheckResult> resolve, Reject reject) = 0;
    virtual void create_clip(bool has_delay, Resolve<ClipInfo> resolve, Reject reject) = 0;
    virtual void create_stream_marker(std::u16string_view description, Resolve<StreamMarkerInfo> resolve,
            Reject reject) = 0;
    virtual void create_poll(const PollDefinition &definition, Resolve<PollInfo> resolve, Reject reject) = 0;
    // Answers once per call, so a host that follows a poll to its end calls this again after each
    // update.
    virtual void wait_for_poll_update(std::u16string_view poll_id, Resolve<PollInfo> resolve, Reject reject) = 0;
    virtual void end_poll(const EndPollRequest &request, Resolve<PollInfo> resolve, Reject reject) = 0;
    virtual void unsubscribe_from_poll(std::u16string_view poll_id, ResolveNothing resolve, Reject reject) = 0;
    virtual void create_prediction(const PredictionDefinition &definition, Resolve<PredictionInfo> resolve,
            Reject reject) = 0;
    virtual void wait_for_prediction_update(std::u16string_view prediction_id, Resolve<PredictionInfo> resolve,
            Reject reject) = 0;
    virtual void end_prediction(const EndPredictionRequest &request, Resolve<PredictionInfo> resolve,
            Reject reject) = 0;
    virtual void unsubscribe_from_prediction(std::u16string_view prediction_id, ResolveNothing resolve,
            Reject reject) = 0;
    virtual void modify_channel_information(const ModifyChannelInfoRequest &request, Resolve<VoidResult> resolve,
            Reject reject) = 0;
    virtual void get_bits_leaderboard(const BitsLeaderboardRequest &request, Resolve<BitsLeaderboard> resolve,
            Reject reject) = 0;
    virtual void get_drop_entitlements(const DropEntitlementQuery &query, Resolve<DropEntitlementList> resolve,
            Reject reject) = 0;
    virtual void fulfill_drop_entitlements(const std::vector<std::u16string> &entitlement_ids,
            Resolve<VoidResult> resolve, Reject reject) = 0;
    virtual void replace_custom_rewards(const CustomRewardList &rewards, Resolve<VoidResult> resolve,
            Reject reject) = 0;
    virtual void resolve_custom_reward(const CustomRewardResolveRequest &request, Resolve<VoidResult> resolve,
            Reject reject) = 0;
    // Keep the whole descriptor from the answer, not just its token, because close_event_stream
    // takes both kind and token.
    virtual void subscribe_to_event_stream(const EventStreamRequest &request, Resolve<EventStreamDesc> resolve,
            Reject reject) = 0;
#include "glimra/api/event_waits.gen.inc"
    virtual void close_event_stream(const EventStreamDesc &desc, ResolveNothing resolve, Reject reject) = 0;
    // Removes the rewards this game created; call it before the last reference goes.
    virtual void prepare_shutdown(Resolve<VoidResult> resolve, Reject reject) = 0;
    // The waits of the kinds of events added since.
#include "glimra/api/later_event_waits.gen.inc"
};

class GlimraSDKApi : public IGlimraSDKApiCommon {
public:
    // Both the platform and the returned api are held by shared pointers, so the platform stays
    // alive for as long as anyone keeps a reference to it.
    static std::shared_ptr<GlimraSDKApi> create(std::shared_ptr<PAL::PlatformAbstractionLayer> platform,
            std::u16string_view client_id, bool use_relayo_proxy);

    // Gives the caller an owning pointer; holding on to it postpones the destruction that follows
    // the last reference.
    virtual std::shared_ptr<GlimraSDKApi> shared_api() = 0;
    // Answers with the new access token once a refresh, or the next login, brings one.
    virtual void refresh_access_token(std::function<void(std::u16string_view)> resolve) = 0;
    virtual void set_client_id(std::u16string_view client_id) = 0;
    // As the host stops: every callback still waiting in the core is forgotten without being
    // called, and nothing under way is continued. Call it before the last reference goes.
    virtual void shut_down() = 0;
    // Safe to read from any thread at any time.
    virtual ConnectionState connection_state() const = 0;
};

} // namespace GlimraSDK
