/*
 * Builds the core and passes the operations of the interface on to its subsystems, moving the
 * callbacks along so that the subsystem answers them. A new core goes through create(), which
 * constructs it and then has initialize() attach the lifeline, load credentials, acquire the
 * built-in subscriptions and start the event session, in that order. Login changes and event
 * payloads travel between subsystems through hooks set in the constructor. shut_down() ends the
 * lifeline before it stops the event session and drops the waiters. Startup, shutdown and the
 * client id change take the lock here; the plain forwarders take none of their own.
 */
#include "api/glimra_sdk_api_impl.h"

#include "glimra/json/utf.h"

namespace GlimraSDK {

// Construction and startup are two steps because weak_from_this() is still empty inside a
// constructor. Only once make_shared has returned can the lifeline get a reference to the core.
std::shared_ptr<GlimraSDKApi> GlimraSDKApi::create(std::shared_ptr<PAL::PlatformAbstractionLayer> platform,
        std::u16string_view client_id, bool use_relayo_proxy) {
    auto api = std::make_shared<GlimraSDKApiImpl>(std::move(platform), client_id, use_relayo_proxy);
    // Startup finishes before the caller gets the pointer, so an exception thrown by it leaves
    // create() with no core handed out.
    api->initialize();
    return api;
}

// The hooks wire the subsystems that react to each other's moments; they run only while the
// core is alive, so they name the façade's members plainly.
GlimraSDKApiImpl::GlimraSDKApiImpl(std::shared_ptr<PAL::PlatformAbstractionLayer> platform,
        std::u16string_view client_id, bool use_relayo_proxy) :
        platform_(std::move(platform)),
        log_(*platform_),
        login_(life_, *platform_, log_, client_id,
                Login::Hooks{[this] { own_channel_.start_own_user_fetch(); },
                        [this] {
                            // This hook is handed over while login_ is being built, before the
                            // three members it names exist. Login must therefore store it and not
                            // call it from its own constructor.
                            own_channel_.forget_login();
                            custom_rewards_.forget_login();
                            event_session_.end_of_login();
                        }}),
        pipeline_(life_, *platform_, login_),
        own_channel_(life_, *platform_, log_, pipeline_),
        channel_operations_(life_, *platform_, pipeline_, own_channel_),
        drop_entitlements_(life_, pipeline_),
        custom_rewards_(life_, log_, pipeline_, own_channel_),
        event_session_(life_, platform_, log_, own_channel_, use_relayo_proxy,
                EventSession::Hooks{[this] { subscriptions_.kick_registration(); },
                        [this](JsonBase &payload) { notifications_.dispatch(payload); }}),
        subscriptions_(life_, log_, pipeline_, own_channel_, event_session_),
        event_queues_(life_, log_, subscriptions_),
        polls_and_predictions_(life_, log_, pipeline_, own_channel_, subscriptions_),
        notifications_(log_, event_queues_, polls_and_predictions_, own_channel_) {}

// Runs the startup steps once under the lock. A second call finds the login started and returns
// without attaching, loading or subscribing again.
void GlimraSDKApiImpl::initialize() {
    Lifeline::Lock lock(life_.mutex());
    if (login_.is_started()) {
        return;
    }
    // Must come before any step that wraps a callback: guard() copies the lifeline's weak
    // reference at that moment, so a wrapper made earlier would hold an empty one and silently do
    // nothing for good.
    life_.attach(weak_from_this());
    // Log arguments have to be UTF-8 or integers, hence the conversion. The temporary string lives
    // until the end of the statement, which covers the formatting. It is made even when debug
    // lines are not shown, since arguments are evaluated before write() checks the level.
    log_.write(LogLevel::Debug, "Initializing with client id %s", utf16_to_utf8(login_.client_id()));
    login_.load_credentials();
    // Comes before the event session starts, so the built-in subscriptions have been asked for by
    // the time the session can call its registration hook.
    subscriptions_.acquire_builtin_subscriptions();
    event_session_.start();
}

// Runs as one sequence under the lock. The lock is recursive, so code reached from these steps on
// the same thread may enter the API again without blocking itself.
void GlimraSDKApiImpl::shut_down() {
    Lifeline::Lock lock(life_.mutex());
    // First, so that a guarded callback invoked during the steps below returns at once instead of
    // working on a subsystem that is being emptied.
    life_.end();
    event_session_.stop();
    // Waiters are held by the core itself and carry no guard, so ending the lifeline does not
    // remove them; each subsystem that queues them has to be told.
    login_.drop_waiters();
    own_channel_.drop_waiters();
    custom_rewards_.drop_waiters();
    event_queues_.drop_waiters();
    polls_and_predictions_.drop_waiters();
}

void GlimraSDKApiImpl::get_auth_state(Resolve<AuthState> resolve, Reject reject) {
    login_.get_auth_state(std::move(resolve), std::move(reject));
}

// The scopes are passed on as a view and not copied here, so the caller's characters must stay
// alive at least until this returns. The same goes for the other operations that take a string
// view.
void GlimraSDKApiImpl::get_authentication_info(std::u16string_view scopes, Resolve<AuthenticationInfo> resolve,
        Reject reject) {
    login_.get_authentication_info(scopes, std::move(resolve), std::move(reject));
}

void GlimraSDKApiImpl::log_out(ResolveNothing resolve, Reject reject) {
    login_.log_out(std::move(resolve), std::move(reject));
}

void GlimraSDKApiImpl::get_my_user_info(Resolve<UserInfo> resolve, Reject reject) {
    own_channel_.get_my_user_info(std::move(resolve), std::move(reject));
}

void GlimraSDKApiImpl::get_user_info_by_id(std::u16string_view id, Resolve<UserInfo> resolve, Reject reject) {
    own_channel_.get_user_info_by_id(id, std::move(resolve), std::move(reject));
}

void GlimraSDKApiImpl::get_user_info_by_login_name(std::u16string_view login, Resolve<UserInfo> resolve,
        Reject reject) {
    own_channel_.get_user_info_by_login_name(login, std::move(resolve), std::move(reject));
}

void GlimraSDKApiImpl::get_my_stream_info(Resolve<StreamInfo> resolve, Reject reject) {
    own_channel_.get_my_stream_info(std::move(resolve), std::move(reject));
}

void GlimraSDKApiImpl::query_streams(const StreamQuery &query, Resolve<StreamQueryResult> resolve, Reject reject) {
    own_channel_.query_streams(query, std::move(resolve), std::move(reject));
}

void GlimraSDKApiImpl::check_user_subscription(std::u16string_view broadcaster_id,
        Resolve<UserSubscriptionCheckResult> resolve, Reject reject) {
    channel_operations_.check_user_subscription(broadcaster_id, std::move(resolve), std::move(reject));
}

void GlimraSDKApiImpl::create_clip(bool has_delay, Resolve<ClipInfo> resolve, Reject reject) {
    channel_operations_.create_clip(has_delay, std::move(resolve), std::move(reject));
}

void GlimraSDKApiImpl::create_stream_marker(std::u16string_view description, Resolve<StreamMarkerInfo> resolve,
        Reject reject) {
    channel_operations_.create_stream_marker(description, std::move(resolve), std::move(reject));
}

void GlimraSDKApiImpl::modify_channel_information(const ModifyChannelInfoRequest &request, Resolve<VoidResult> resolve,
        Reject reject) {
    channel_operations_.modify_channel_information(request, std::move(resolve), std::move(reject));
}

void GlimraSDKApiImpl::get_bits_leaderboard(const BitsLeaderboardRequest &request, Resolve<BitsLeaderboard> resolve,
        Reject reject) {
    channel_operations_.get_bits_leaderboard(request, std::move(resolve), std::move(reject));
}

void GlimraSDKApiImpl::get_drop_entitlements(const DropEntitlementQuery &query, Resolve<DropEntitlementList> resolve,
        Reject reject) {
    drop_entitlements_.get_drop_entitlements(query, std::move(resolve), std::move(reject));
}

// An empty list is not filtered out here; it reaches drop_entitlements_ like any other.
void GlimraSDKApiImpl::fulfill_drop_entitlements(const std::vector<std::u16string> &entitlement_ids,
        Resolve<VoidResult> resolve, Reject reject) {
    drop_entitlements_.fulfill_drop_entitlements(entitlement_ids, std::move(resolve), std::move(reject));
}

void GlimraSDKApiImpl::replace_custom_rewards(const CustomRewardList &rewards, Resolve<VoidResult> resolve,
        Reject reject) {
    custom_rewards_.replace_custom_rewards(rewards, std::move(resolve), std::move(reject));
}

void GlimraSDKApiImpl::resolve_custom_reward(const CustomRewardResolveRequest &request, Resolve<VoidResult> resolve,
        Reject reject) {
    custom_rewards_.resolve_custom_reward(request, std::move(resolve), std::move(reject));
}

void GlimraSDKApiImpl::create_poll(const PollDefinition &definition, Resolve<PollInfo> resolve, Reject reject) {
    polls_and_predictions_.create_poll(definition, std::move(resolve), std::move(reject));
}

// Waiting, creating, ending and unsubscribing all go to the same subsystem, so one object sees
// every step made through this class for a given poll. Predictions are handled the same way.
void GlimraSDKApiImpl::wait_for_poll_update(std::u16string_view poll_id, Resolve<PollInfo> resolve, Reject reject) {
    polls_and_predictions_.wait_for_poll_update(poll_id, std::move(resolve), std::move(reject));
}

void GlimraSDKApiImpl::end_poll(const EndPollRequest &request, Resolve<PollInfo> resolve, Reject reject) {
    polls_and_predictions_.end_poll(request, std::move(resolve), std::move(reject));
}

void GlimraSDKApiImpl::unsubscribe_from_poll(std::u16string_view poll_id, ResolveNothing resolve, Reject reject) {
    polls_and_predictions_.unsubscribe_from_poll(poll_id, std::move(resolve), std::move(reject));
}

void GlimraSDKApiImpl::create_prediction(const PredictionDefinition &definition, Resolve<PredictionInfo> resolve,
        Reject reject) {
    polls_and_predictions_.create_prediction(definition, std::move(resolve), std::move(reject));
}

void GlimraSDKApiImpl::wait_for_prediction_update(std::u16string_view prediction_id, Resolve<PredictionInfo> resolve,
        Reject reject) {
    polls_and_predictions_.wait_for_prediction_update(prediction_id, std::move(resolve), std::move(reject));
}

void GlimraSDKApiImpl::end_prediction(const EndPredictionRequest &request, Resolve<PredictionInfo> resolve,
        Reject reject) {
    polls_and_predictions_.end_prediction(request, std::move(resolve), std::move(reject));
}

void GlimraSDKApiImpl::unsubscribe_from_prediction(std::u16string_view prediction_id, ResolveNothing resolve,
        Reject reject) {
    polls_and_predictions_.unsubscribe_from_prediction(prediction_id, std::move(resolve), std::move(reject));
}

void GlimraSDKApiImpl::subscribe_to_event_stream(const EventStreamRequest &request, Resolve<EventStreamDesc> resolve,
        Reject reject) {
    event_queues_.subscribe_to_event_stream(request, std::move(resolve), std::move(reject));
}

void GlimraSDKApiImpl::close_event_stream(const EventStreamDesc &desc, ResolveNothing resolve, Reject reject) {
    event_queues_.close_event_stream(desc, std::move(resolve), std::move(reject));
}

// Replaces the custom rewards with an empty list, and the caller's callbacks report the outcome of
// that replacement. It neither ends the lifeline nor stops the session; that is left to
// shut_down(), which has to wait for this answer, because ended guards would swallow it.
void GlimraSDKApiImpl::prepare_shutdown(Resolve<VoidResult> resolve, Reject reject) {
    IGlimraSDKApiCommon &api = *this;
    // The temporary list lives only until this statement ends, so whatever needs the rewards later
    // must have its own copy.
    api.replace_custom_rewards(CustomRewardList{}, std::move(resolve), std::move(reject));
}

// Shares ownership with the pointer that create() returned, so the whole core lives as long as the
// result is held. The object must already be owned by a shared_ptr; otherwise shared_from_this()
// throws std::bad_weak_ptr.
std::shared_ptr<GlimraSDKApi> GlimraSDKApiImpl::shared_api() {
    return shared_from_this();
}

// The signature has no reject, so a caller can learn of the outcome only through resolve.
void GlimraSDKApiImpl::refresh_access_token(std::function<void(std::u16string_view)> resolve) {
    login_.refresh_access_token(std::move(resolve));
}

// Locked because the pipeline reads the client id under the same lock when it sends a request; a
// change therefore falls between two sends and not in the middle of one.
void GlimraSDKApiImpl::set_client_id(std::u16string_view client_id) {
    Lifeline::Lock lock(life_.mutex());
    login_.set_client_id(client_id);
}

// The pipeline stores the callbacks and the override in the call object itself, so a call object
// must not be run again while an earlier run of it is still pending.
void GlimraSDKApiImpl::run_logged_in_call(std::shared_ptr<LoggedInApiCall> call, ResponseHandler on_response,
        Reject reject, std::u16string authorization_override) {
    pipeline_.run(std::move(call), std::move(on_response), std::move(reject), std::move(authorization_override));
}

} // namespace GlimraSDK
