#include "api/catch_resolve_result.h"
#include "api/endpoints.h"
#include "api/glimra_sdk_api_impl.h"
#include "events/poll_prediction_readers.h"
#include "json/utf.h"

namespace GlimraSDK {

void GlimraSDKApiImpl::create_poll(const PollDefinition &definition, Resolve<PollInfo> resolve, Reject reject) {
    Lock lock(api_lock_);
    auto poll = std::make_shared<PollDefinition>(definition);
    auto self = shared_from_this();
    with_own_user(
            [self, poll, resolve = std::move(resolve), reject](const UserInfo &user) {
                Lock lock(self->api_lock_);
                nlohmann::json choices = nlohmann::json::array();
                for (const auto &choice : poll->choices) {
                    choices.push_back({{"title", utf16_to_utf8(choice)}});
                }
                const Json body(nlohmann::json{{"broadcaster_id", utf16_to_utf8(user.channel_id)},
                        {"title", utf16_to_utf8(poll->title)}, {"duration", poll->duration},
                        {"bits_voting_enabled", poll->bits_voting_enabled}, {"bits_per_vote", poll->bits_per_vote},
                        {"channel_points_voting_enabled", poll->channel_points_voting_enabled},
                        {"channel_points_per_vote", poll->channel_points_per_vote}, {"choices", choices}});
                // Each poll holds its own references until it is unsubscribed.
                self->acquire_subscriptions({SubscriptionType::PollProgress, SubscriptionType::PollEnd});
                self->run_logged_in_call(std::make_shared<LoggedInApiCall>(Endpoints::api_url(u"/novra/polls"),
                                                 body.to_u16string(), RequestVerb::POST),
                        [self, answer = CatchResolveResult<PollInfo>(resolve, reject)](const WebRequestResult &result) {
                            Lock lock(self->api_lock_);
                            answer(read_poll_answer(text_of(result.body)));
                        },
                        reject);
            },
            reject);
}

void GlimraSDKApiImpl::end_poll(const EndPollRequest &request, Resolve<PollInfo> resolve, Reject reject) {
    Lock lock(api_lock_);
    // Archiving hides the results from viewers at once.
    const Json body(nlohmann::json{{"broadcaster_id", utf16_to_utf8(request.broadcaster_id)},
            {"id", utf16_to_utf8(request.poll_id)}, {"status", request.show_results ? "TERMINATED" : "ARCHIVED"}});
    auto self = shared_from_this();
    run_logged_in_call(std::make_shared<LoggedInApiCall>(Endpoints::api_url(u"/novra/polls"), body.to_u16string(),
                               RequestVerb::PATCH),
            [self, answer = CatchResolveResult<PollInfo>(std::move(resolve), reject)](const WebRequestResult &result) {
                Lock lock(self->api_lock_);
                answer(read_poll_answer(text_of(result.body)));
            },
            reject);
}

void GlimraSDKApiImpl::wait_for_poll_update(std::u16string_view poll_id, Resolve<PollInfo> resolve, Reject reject) {
    Lock lock(api_lock_);
    events_.poll_updates.wait(std::u16string(poll_id), std::move(resolve), std::move(reject));
}

void GlimraSDKApiImpl::unsubscribe_from_poll(std::u16string_view, ResolveNothing resolve, Reject) {
    Lock lock(api_lock_);
    release_subscriptions({SubscriptionType::PollProgress, SubscriptionType::PollEnd});
    resolve();
}

void GlimraSDKApiImpl::on_poll_notification(JsonBase &payload, std::string_view type) {
    Lock lock(api_lock_);
    const PollInfo poll = read_poll_event(payload, type == "channel.poll.end");
    log(0, "[RL] got poll update for %s", utf16_to_utf8(poll.id));
    events_.poll_updates.deliver(poll.id, poll);
}

} // namespace GlimraSDK
