/*
 * Creates, locks and ends predictions through the service and delivers their live updates by
 * prediction id. It runs like the poll half of the class, with two differences: three notification
 * types are counted where polls have two, and a notification that can't be read throws before any
 * delivery. Creating goes from user lookup to subscription references to the request; the answer
 * is read tolerantly, so resolve may get a partly filled PredictionInfo. drop_waiters covers the
 * poll registry as well.
 */
#include <stdexcept>

#include "api/catch_resolve_result.h"
#include "glimra/api/endpoints.h"
#include "events/polls_and_predictions.h"
#include "events/poll_prediction_readers.h"
#include "glimra/json/utf.h"

namespace GlimraSDK {

namespace {

// Upper-case words, as the service's answers use them. Active has no word here because
// end_prediction turns it away first.
const char *end_status_text(PredictionStatus status) {
    switch (status) {
        case PredictionStatus::Locked:
            return "LOCKED";
        case PredictionStatus::Resolved:
            return "RESOLVED";
        case PredictionStatus::Canceled:
            return "CANCELED";
        default:
            return "";
    }
}

} // namespace

void PollsAndPredictions::create_prediction(const PredictionDefinition &definition, Resolve<PredictionInfo> resolve,
        Reject reject) {
    Lifeline::Lock lock(life_.mutex());
    auto prediction = std::make_shared<PredictionDefinition>(definition);
    own_channel_.with_own_user(
            [this, prediction, resolve = std::move(resolve), reject](const UserInfo &user) {
                Lifeline::Lock lock(life_.mutex());
                nlohmann::json outcomes = nlohmann::json::array();
                for (const auto &outcome : prediction->outcomes) {
                    outcomes.push_back({{"title", utf16_to_utf8(outcome)}});
                }
                // The definition's duration goes out as prediction_window, where polls send it as
                // duration.
                const Json body(nlohmann::json{{"broadcaster_id", utf16_to_utf8(user.channel_id)},
                        {"title", utf16_to_utf8(prediction->title)}, {"prediction_window", prediction->duration},
                        {"outcomes", outcomes}});
                // Ahead of the request, so that registration can start before the prediction
                // exists. The three types must match those unsubscribe_from_prediction releases; a
                // mismatch would leave a count too high or make a release throw.
                registry_.acquire_subscriptions({SubscriptionType::PredictionProgress, SubscriptionType::PredictionLock,
                        SubscriptionType::PredictionEnd});
                pipeline_.run(
                        std::make_shared<LoggedInApiCall>(Endpoints::api_url(Endpoints::Paths::predictions),
                                body.to_u16string(), RequestVerb::POST),
                        [this, answer = CatchResolveResult<PredictionInfo>(resolve, reject)](
                                const WebRequestResult &result) {
                            // Locked again because the answer may come after create_prediction has
                            // returned and let go of its own lock.
                            Lifeline::Lock lock(life_.mutex());
                            answer(read_prediction_answer(text_of(result.body)));
                        },
                        reject);
            },
            reject);
}

void PollsAndPredictions::end_prediction(const EndPredictionRequest &request, Resolve<PredictionInfo> resolve,
        Reject reject) {
    Lifeline::Lock lock(life_.mutex());
    // Thrown straight to the caller: no request is sent and neither callback runs.
    if (request.status == PredictionStatus::Active) {
        throw std::runtime_error("Passing PredictionStatus::Active for EndPrediction() is invalid!");
    }
    const Json body(nlohmann::json{{"broadcaster_id", utf16_to_utf8(request.broadcaster_id)},
            {"id", utf16_to_utf8(request.prediction_id)}, {"status", end_status_text(request.status)},
            {"winning_outcome_id", utf16_to_utf8(request.winning_outcome_id)}});
    pipeline_.run(
            std::make_shared<LoggedInApiCall>(Endpoints::api_url(Endpoints::Paths::predictions), body.to_u16string(),
                    RequestVerb::PATCH),
            [this, answer = CatchResolveResult<PredictionInfo>(std::move(resolve), reject)](
                    const WebRequestResult &result) {
                Lifeline::Lock lock(life_.mutex());
                answer(read_prediction_answer(text_of(result.body)));
            },
            reject);
}

void PollsAndPredictions::wait_for_prediction_update(std::u16string_view prediction_id, Resolve<PredictionInfo> resolve,
        Reject reject) {
    Lifeline::Lock lock(life_.mutex());
    prediction_updates_.wait(std::u16string(prediction_id), std::move(resolve), std::move(reject));
}

void PollsAndPredictions::unsubscribe_from_prediction(std::u16string_view, ResolveNothing resolve, Reject) {
    Lifeline::Lock lock(life_.mutex());
    // With two predictions created, the first call takes the counts from 2 to 1 and nothing is
    // deleted at the service; the second brings them to 0.
    registry_.release_subscriptions(
            {SubscriptionType::PredictionProgress, SubscriptionType::PredictionLock, SubscriptionType::PredictionEnd});
    resolve();
}

void PollsAndPredictions::on_prediction_notification(JsonBase &payload, std::string_view type) {
    Lifeline::Lock lock(life_.mutex());
    PredictionEventKind kind;
    if (type == "channel.prediction.progress") {
        kind = PredictionEventKind::Progress;
    } else if (type == "channel.prediction.lock") {
        kind = PredictionEventKind::Lock;
    } else if (type == "channel.prediction.end") {
        kind = PredictionEventKind::End;
    } else {
        // The dispatcher passes on whatever starts with "channel.prediction.", so a begin event,
        // say, ends here and is not taken for one of the three kinds.
        throw std::runtime_error("bad key");
    }
    // Throws on a missing field, so waiters get a whole update or none.
    const PredictionInfo prediction = read_prediction_event(payload, kind);
    // Says "poll" for predictions too.
    log_.write(LogLevel::Debug, "[RL] got poll update for %s", utf16_to_utf8(prediction.id));
    prediction_updates_.deliver(prediction.id, prediction);
}

void PollsAndPredictions::drop_waiters() {
    // One lock over both, so no notification is delivered between the two.
    Lifeline::Lock lock(life_.mutex());
    poll_updates_.drop_waiters();
    prediction_updates_.drop_waiters();
}

} // namespace GlimraSDK
