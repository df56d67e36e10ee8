/*
 * Declares the object behind the public API: one class that implements the interface and owns the
 * subsystems by value. The overrides form the way in, and the private members form the machinery,
 * with the platform, lifeline and log at the bottom and the notification dispatcher on top. Calls
 * go down from an override to a subsystem, while events come back up through hooks and guarded
 * callbacks. The object has to be owned by a shared_ptr, and initialize() has to follow
 * construction before the lifeline's guards can work.
 */
#pragma once

#include <memory>
#include <string>

#include "glimra/api/glimra_sdk_api.h"
#include "api/lifeline.h"
#include "api/log.h"
#include "api/logged_in_pipeline.h"
#include "auth/login.h"
#include "events/event_queues.h"
#include "events/event_session.h"
#include "events/notification_dispatcher.h"
#include "events/polls_and_predictions.h"
#include "events/subscription_registry.h"
#include "rest/channel_operations.h"
#include "rest/custom_rewards.h"
#include "rest/drop_entitlements.h"
#include "rest/own_channel.h"

namespace GlimraSDK {

// The façade: the operations of the interface, each handed to the subsystem that owns it. It
// holds the lock (in the lifeline) and the subsystems; the subsystems hold all the state.
class GlimraSDKApiImpl : public GlimraSDKApi, public std::enable_shared_from_this<GlimraSDKApiImpl> {
public:
    // Only builds and wires the members; nothing is loaded or started until initialize(). It is
    // public because std::make_shared has to reach it.
    GlimraSDKApiImpl(std::shared_ptr<PAL::PlatformAbstractionLayer> platform, std::u16string_view client_id,
            bool use_relayo_proxy);
    // The hooks capture this object's address and subsystems keep references to its members, so a
    // copy would point into the original. Declaring the copy operations also keeps the compiler
    // from generating moves, which would break in the same way.
    GlimraSDKApiImpl(const GlimraSDKApiImpl &) = delete;
    GlimraSDKApiImpl &operator=(const GlimraSDKApiImpl &) = delete;

    // Needs a shared_ptr to own the object already, since it hands weak_from_this() to the
    // lifeline.
    void initialize();

    // Login (auth/).
    void get_auth_state(Resolve<AuthState> resolve, Reject reject) override;
    void get_authentication_info(std::u16string_view scopes, Resolve<AuthenticationInfo> resolve,
            Reject reject) override;
    void log_out(ResolveNothing resolve, Reject reject) override;

    // Users and streams, channel operations, drops, rewards (rest/).
    void get_my_user_info(Resolve<UserInfo> resolve, Reject reject) override;
    void get_user_info_by_id(std::u16string_view id, Resolve<UserInfo> resolve, Reject reject) override;
    void get_user_info_by_login_name(std::u16string_view login, Resolve<UserInfo> resolve, Reject reject) override;
    void get_my_stream_info(Resolve<StreamInfo> resolve, Reject reject) override;
    void query_streams(const StreamQuery &query, Resolve<StreamQueryResult> resolve, Reject reject) override;
    void check_user_subscription(std::u16string_view broadcaster_id, Resolve<UserSubscriptionCheckResult> resolve,
            Reject reject) override;
    void create_clip(bool has_delay, Resolve<ClipInfo> resolve, Reject reject) override;
    void create_stream_marker(std::u16string_view description, Resolve<StreamMarkerInfo> resolve,
            Reject reject) override;
    // Polls and predictions sit among the REST operations here, though events/ implements them,
    // because their updates arrive as live events.
    void create_poll(const PollDefinition &definition, Resolve<PollInfo> resolve, Reject reject) override;
    void wait_for_poll_update(std::u16string_view poll_id, Resolve<PollInfo> resolve, Reject reject) override;
    void end_poll(const EndPollRequest &request, Resolve<PollInfo> resolve, Reject reject) override;
    void unsubscribe_from_poll(std::u16string_view poll_id, ResolveNothing resolve, Reject reject) override;
    void create_prediction(const PredictionDefinition &definition, Resolve<PredictionInfo> resolve,
            Reject reject) override;
    void wait_for_prediction_update(std::u16string_view prediction_id, Resolve<PredictionInfo> resolve,
            Reject reject) override;
    void end_prediction(const EndPredictionRequest &request, Resolve<PredictionInfo> resolve, Reject reject) override;
    void unsubscribe_from_prediction(std::u16string_view prediction_id, ResolveNothing resolve, Reject reject) override;
    void modify_channel_information(const ModifyChannelInfoRequest &request, Resolve<VoidResult> resolve,
            Reject reject) override;
    void get_bits_leaderboard(const BitsLeaderboardRequest &request, Resolve<BitsLeaderboard> resolve,
            Reject reject) override;
    void get_drop_entitlements(const DropEntitlementQuery &query, Resolve<DropEntitlementList> resolve,
            Reject reject) override;
    void fulfill_drop_entitlements(const std::vector<std::u16string> &entitlement_ids, Resolve<VoidResult> resolve,
            Reject reject) override;
    void replace_custom_rewards(const CustomRewardList &rewards, Resolve<VoidResult> resolve, Reject reject) override;
    void resolve_custom_reward(const CustomRewardResolveRequest &request, Resolve<VoidResult> resolve,
            Reject reject) override;

    // Live events (events/).
    void subscribe_to_event_stream(const EventStreamRequest &request, Resolve<EventStreamDesc> resolve,
            Reject reject) override;
#include "api/event_wait_overrides.gen.inc"
    // Takes the descriptor that subscribe_to_event_stream resolved with; the stream is identified
    // by that value and not by a handle object.
    void close_event_stream(const EventStreamDesc &desc, ResolveNothing resolve, Reject reject) override;

    // The API object itself (api/).
    void prepare_shutdown(Resolve<VoidResult> resolve, Reject reject) override;
    // Adds an owner to this same object and does not create a second core.
    std::shared_ptr<GlimraSDKApi> shared_api() override;
    void refresh_access_token(std::function<void(std::u16string_view)> resolve) override;
    void set_client_id(std::u16string_view client_id) override;
    // Ends the lifeline for good: it has no way back, so an object that was shut down cannot be
    // started again and a new one has to be created.
    void shut_down() override;
    // Reads straight from the event session without taking the lifeline's lock in this class.
    ConnectionState connection_state() const override {
        return event_session_.connection_state();
    }

    // The logged-in pipeline's entry, used by the core's own tests.
    void run_logged_in_call(std::shared_ptr<LoggedInApiCall> call, ResponseHandler on_response, Reject reject,
            std::u16string authorization_override = {});

private:
    // Declared in the order they are built: a constructor uses only the members above it. The hooks
    // that reach members below run only once all are built.
    std::shared_ptr<PAL::PlatformAbstractionLayer> platform_;
    // Built before every subsystem and destroyed after them, as members go in reverse order. The
    // subsystems lock its mutex through a reference, so it must outlive them.
    Lifeline life_;
    // Keeps a plain reference to the platform object, which platform_ above keeps alive.
    Log log_;
    // Its hooks reach own_channel_, custom_rewards_ and event_session_, all declared further down,
    // so they must not fire during construction.
    Login login_;
    // Gets the access token and client id for each request from login_, so it has to come after
    // it.
    LoggedInPipeline pipeline_;
    OwnChannel own_channel_;
    ChannelOperations channel_operations_;
    DropEntitlements drop_entitlements_;
    CustomRewards custom_rewards_;
    // Its hooks point forward to subscriptions_ and notifications_, while subscriptions_ is itself
    // built with this session. The hooks are what breaks that circle.
    EventSession event_session_;
    SubscriptionRegistry subscriptions_;
    EventQueues event_queues_;
    PollsAndPredictions polls_and_predictions_;
    // Last because it is given the event queues, the polls and predictions and the own channel.
    // Being last, it is also destroyed first, before the members it passes payloads to.
    NotificationDispatcher notifications_;
};

} // namespace GlimraSDK
