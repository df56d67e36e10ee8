#pragma once

#include <cstdint>
#include <memory>
#include <mutex>
#include <string>

#include "api/deferred_result.h"
#include "api/deferred_value.h"
#include "api/glimra_sdk_api.h"
#include "api/log_format.h"
#include "api/logged_in_api_call.h"
#include "events/event_members.h"
#include "json/json.h"
#include "rest/rest_members.h"

namespace GlimraSDK {

using ResponseHandler = std::function<void(const WebRequestResult &)>;

class GlimraSDKApiImpl : public GlimraSDKApi, public std::enable_shared_from_this<GlimraSDKApiImpl> {
public:
    GlimraSDKApiImpl(std::shared_ptr<PAL::PlatformAbstractionLayer> platform, std::u16string_view client_id,
            bool use_relayo_proxy);
    GlimraSDKApiImpl(const GlimraSDKApiImpl &) = delete;
    GlimraSDKApiImpl &operator=(const GlimraSDKApiImpl &) = delete;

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
    void create_poll(const PollDefinition &definition, Resolve<PollInfo> resolve, Reject reject) override;
    void wait_for_poll_update(std::u16string_view poll_id, Resolve<PollInfo> resolve, Reject reject) override;
    void end_poll(const EndPollRequest &request, Resolve<PollInfo> resolve, Reject reject) override;
    void unsubscribe_from_poll(std::u16string_view poll_id, ResolveNothing resolve, Reject reject) override;
    void create_prediction(const PredictionDefinition &definition, Resolve<PredictionInfo> resolve,
            Reject reject) override;
    void wait_for_prediction_update(std::u16string_view prediction_id, Resolve<PredictionInfo> resolve,
            Reject reject) override;
    void end_prediction(const EndPredictionRequest &request, Resolve<PredictionInfo> resolve,
            Reject reject) override;
    void unsubscribe_from_prediction(std::u16string_view prediction_id, ResolveNothing resolve,
            Reject reject) override;
    void modify_channel_information(const ModifyChannelInfoRequest &request, Resolve<VoidResult> resolve,
            Reject reject) override;
    void get_bits_leaderboard(const BitsLeaderboardRequest &request, Resolve<BitsLeaderboard> resolve,
            Reject reject) override;
    void get_drop_entitlements(const DropEntitlementQuery &query, Resolve<DropEntitlementList> resolve,
            Reject reject) override;
    void fulfill_drop_entitlements(const std::vector<std::u16string> &entitlement_ids, Resolve<VoidResult> resolve,
            Reject reject) override;
    void replace_custom_rewards(const CustomRewardList &rewards, Resolve<VoidResult> resolve,
            Reject reject) override;
    void resolve_custom_reward(const CustomRewardResolveRequest &request, Resolve<VoidResult> resolve,
            Reject reject) override;

    // Live events (events/).
    void subscribe_to_event_stream(const EventStreamRequest &request, Resolve<EventStreamDesc> resolve,
            Reject reject) override;
    void wait_for_channel_subscribe_event(const EventStreamDesc &desc, Resolve<ChannelSubscribeEvent> resolve,
            Reject reject) override;
    void wait_for_channel_follow_event(const EventStreamDesc &desc, Resolve<ChannelFollowEvent> resolve,
            Reject reject) override;
    void wait_for_channel_cheer_event(const EventStreamDesc &desc, Resolve<ChannelCheerEvent> resolve,
            Reject reject) override;
    void wait_for_custom_reward_event(const EventStreamDesc &desc, Resolve<CustomRewardEvent> resolve,
            Reject reject) override;
    void wait_for_crowd_surge_event(const EventStreamDesc &desc, Resolve<CrowdSurgeEvent> resolve,
            Reject reject) override;
    void wait_for_channel_raid_event(const EventStreamDesc &desc, Resolve<ChannelRaidEvent> resolve,
            Reject reject) override;
    void close_event_stream(const EventStreamDesc &desc, ResolveNothing resolve, Reject reject) override;

    // The API object itself (api/).
    void prepare_shutdown(Resolve<VoidResult> resolve, Reject reject) override;
    std::shared_ptr<GlimraSDKApi> shared_api() override;
    void refresh_access_token(std::function<void(std::u16string_view)> resolve) override;
    void set_client_id(std::u16string_view client_id) override;

    // The logged-in pipeline: waits for a login, then sends with the bearer
    // token (or the override, when not empty).
    void run_logged_in_call(std::shared_ptr<LoggedInApiCall> call, ResponseHandler on_response, Reject reject,
            std::u16string authorization_override = {});

    template <class... Args>
    void log(uint8_t level, const char *format, const Args &...args) {
        log_text(level, format_log_text(format, log_argument(args)...));
    }

private:
    using Lock = std::lock_guard<std::recursive_mutex>;

    // api/logged_in_pipeline.cpp
    void perform_logged_in_call(const std::shared_ptr<LoggedInApiCall> &call, const ResponseHandler &on_response,
            const Reject &reject, const std::u16string &authorization_override,
            const AuthorizationResult &authorization);
    void classify_result(const std::shared_ptr<LoggedInApiCall> &call, const ResponseHandler &on_response,
            const Reject &reject, const std::u16string &authorization_override, const WebRequestResult &result);
    void handle_transport_failure(const std::shared_ptr<LoggedInApiCall> &call, const ResponseHandler &on_response,
            const Reject &reject, const std::u16string &authorization_override, const std::exception &error);
    bool schedule_retry(const std::shared_ptr<LoggedInApiCall> &call, const ResponseHandler &on_response,
            const Reject &reject, const std::u16string &authorization_override);
    void log_text(uint8_t level, const std::string &text);

    // auth/device_flow.cpp
    void start_device_flow(const std::u16string &scopes);
    void on_device_code_answer(const WebRequestResult &result);
    void on_device_code_failure(const std::exception &error);
    void send_token_poll();
    void on_token_poll_answer(const WebRequestResult &result);
    void on_token_poll_failure(const std::exception &error);

    // auth/tokens.cpp
    void install_tokens(JsonBase &token_answer);
    void refresh_tokens();
    void on_refresh_answer(const WebRequestResult &result);
    void forget_login();
    void reset_device_code_slot();

    // auth/credential_file.cpp
    void load_credentials();
    void read_legacy_credentials();
    void read_credential_file(std::u16string_view file_name, const char *source_name, const char *error_format,
            std::function<void(bool installed, std::u16string_view text)> next);
    bool install_credential_text(std::u16string_view text, const char *source_name);
    void finish_startup();
    void store_credentials(std::u16string_view token_answer);
    void clear_credentials();

    // Users, streams, channel operations, drops and rewards (rest/).
    void start_own_user_fetch();
    // A log-out or a refused refresh: forget the user, their stream and their rewards.
    void forget_rest_state_of_login();
    // Called by the event dispatcher with the notification's "event" object.
    void on_stream_online_or_offline(JsonBase &event);
    void on_channel_update(JsonBase &event);
    void on_user_update(JsonBase &event);
    // Runs the callback with the logged-in user, now or once known. It is not
    // wrapped: the callback handles its own failures.
    void when_own_user_ready(std::function<void(const UserInfo &)> callback);
    // The same for operations on the own channel: a throw goes to reject.
    void with_own_user(std::function<void(const UserInfo &)> step, Reject reject);
    void request_user(std::u16string_view login, std::u16string_view id, std::function<void(UserInfo)> on_user,
            Reject reject);
    void fetch_own_user(uint64_t generation);
    void refresh_own_stream();
    void fetch_clip(std::u16string clip_id, int32_t attempt, Resolve<ClipInfo> resolve, Reject reject);
    void run_reward_loop();
    void reward_loop_step(std::shared_ptr<ExistingRewards> existing);
    void fail_reward_loop(const std::exception &error);

    // Live events (events/).
    void acquire_builtin_subscriptions();
    void start_event_session();
    // The session belongs to the user who logged out; the next one starts once a new user is known.
    void end_event_session_of_login();
    // event_session.cpp
    // Steps that finish later carry the session generation they belong to and
    // do nothing once a log-out has started a new one.
    bool is_current_event_session(uint64_t generation);
    void connect_event_session_when_user_known();
    void connect_event_session(uint64_t generation);
    void accept_session_welcome(uint64_t generation, const std::shared_ptr<PAL::Websocket> &socket,
            std::u16string_view text);
    void receive_next_event_message();
    void dispatch_event_message(uint64_t generation, std::u16string_view text);
    void handle_notification_message(JsonBase &message);
    bool is_new_notification(const std::u16string &message_id);
    void check_reconnect_url(const std::u16string &url) const;
    void switch_event_socket(const std::u16string &url);
    void drain_old_event_socket(uint64_t generation, std::shared_ptr<PAL::Websocket> old_socket,
            std::chrono::steady_clock::time_point switch_time);
    void fail_event_session(uint64_t generation, const std::exception &error);
    // subscription_registry.cpp
    // A holder's types are counted together before the pump runs, so they
    // are sent in table order.
    void acquire_subscriptions(const std::vector<SubscriptionType> &types);
    void release_subscriptions(const std::vector<SubscriptionType> &types);
    void acquire_subscription(SubscriptionType which);
    void release_subscription(SubscriptionType which);
    void kick_registration();
    void pump_registration(const std::u16string &user_id);
    void on_registration_answer(const SubscriptionKey &key, const std::u16string &user_id,
            const std::u16string &session_to_record, const WebRequestResult &result);
    // notification_dispatcher.cpp
    void dispatch_notification(JsonBase &payload);
    // polls.cpp, predictions.cpp
    void on_poll_notification(JsonBase &payload, std::string_view type);
    void on_prediction_notification(JsonBase &payload, std::string_view type);

    std::shared_ptr<PAL::PlatformAbstractionLayer> platform_;
    std::recursive_mutex api_lock_;
    DeferredValue<VoidResult> startup_slot_;
    std::u16string client_id_;
    DeferredResult<AuthenticationInfoInternal> device_code_slot_;
    DeferredValue<AuthorizationResult> authorization_slot_;
    AuthStatus auth_status_ = AuthStatus::Loading;
    bool use_relayo_proxy_;
    RestMembers rest_;
    EventMembers events_;
};

} // namespace GlimraSDK
