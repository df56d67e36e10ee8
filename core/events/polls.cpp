/*
 * Creates and ends polls through the service and passes their live updates to whoever waits on a
 * poll id. Creating first looks up the logged-in user, then takes subscription references and
 * posts the definition; ending is a single request, since the caller names the broadcaster. A
 * notification is parsed and delivered under the poll's id to the callbacks left by
 * wait_for_poll_update. The methods and the callbacks written here each take the life_ mutex
 * themselves.
 */
#include "api/catch_resolve_result.h"
#include "glimra/api/endpoints.h"
#include "events/polls_and_predictions.h"
#include "events/poll_prediction_readers.h"
#include "glimra/json/utf.h"

namespace GlimraSDK {

void PollsAndPredictions::create_poll(const PollDefinition &definition, Resolve<PollInfo> resolve, Reject reject) {
    Lifeline::Lock lock(life_.mutex());
    // The user lookup may answer after this call returns, when the caller's definition may be
    // gone, so the callback shares a copy.
    auto poll = std::make_shared<PollDefinition>(definition);
    own_channel_.with_own_user(
            [this, poll, resolve = std::move(resolve), reject](const UserInfo &user) {
                Lifeline::Lock lock(life_.mutex());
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
                registry_.acquire_subscriptions({SubscriptionType::PollProgress, SubscriptionType::PollEnd});
                // The references are already counted here, so registration can start before the
                // poll exists and sends its first updates.
                pipeline_.run(
                        std::make_shared<LoggedInApiCall>(Endpoints::api_url(Endpoints::Paths::polls),
                                body.to_u16string(), RequestVerb::POST),
                        [this, answer = CatchResolveResult<PollInfo>(resolve, reject)](const WebRequestResult &result) {
                            Lifeline::Lock lock(life_.mutex());
                            answer(read_poll_answer(text_of(result.body)));
                        },
                        reject);
            },
            reject);
}

void PollsAndPredictions::end_poll(const EndPollRequest &request, Resolve<PollInfo> resolve, Reject reject) {
    Lifeline::Lock lock(life_.mutex());
    // Archiving hides the results from viewers at once.
    const Json body(nlohmann::json{{"broadcaster_id", utf16_to_utf8(request.broadcaster_id)},
            {"id", utf16_to_utf8(request.poll_id)}, {"status", request.show_results ? "TERMINATED" : "ARCHIVED"}});
    // reject goes both into the answer wrapper and to the pipeline, so it is copied where resolve
    // is moved.
    pipeline_.run(
            std::make_shared<LoggedInApiCall>(Endpoints::api_url(Endpoints::Paths::polls), body.to_u16string(),
                    RequestVerb::PATCH),
            [this, answer = CatchResolveResult<PollInfo>(std::move(resolve), reject)](const WebRequestResult &result) {
                Lifeline::Lock lock(life_.mutex());
                answer(read_poll_answer(text_of(result.body)));
            },
            reject);
}

void PollsAndPredictions::wait_for_poll_update(std::u16string_view poll_id, Resolve<PollInfo> resolve, Reject reject) {
    Lifeline::Lock lock(life_.mutex());
    // The id is copied because the caller's view need not outlive the wait.
    poll_updates_.wait(std::u16string(poll_id), std::move(resolve), std::move(reject));
}

void PollsAndPredictions::unsubscribe_from_poll(std::u16string_view, ResolveNothing resolve, Reject) {
    Lifeline::Lock lock(life_.mutex());
    // Counted by type, not by poll: after two creates each type stands at 2, and one unsubscribe
    // leaves 1, so the other poll's updates keep coming. If the count is already zero, this throws
    // out of the call and resolve does not run.
    registry_.release_subscriptions({SubscriptionType::PollProgress, SubscriptionType::PollEnd});
    resolve();
}

void PollsAndPredictions::on_poll_notification(JsonBase &payload, std::string_view type) {
    Lifeline::Lock lock(life_.mutex());
    // Any type but the end event is read as progress, without a status.
    const PollInfo poll = read_poll_event(payload, type == "channel.poll.end");
    log_.write(LogLevel::Debug, "[RL] got poll update for %s", utf16_to_utf8(poll.id));
    poll_updates_.deliver(poll.id, poll);
}

} // namespace GlimraSDK
