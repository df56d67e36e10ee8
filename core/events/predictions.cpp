#include <stdexcept>

#include "api/catch_resolve_result.h"
#include "api/endpoints.h"
#include "api/glimra_sdk_api_impl.h"
#include "events/poll_prediction_readers.h"
#include "json/utf.h"

namespace GlimraSDK {

namespace {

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

void GlimraSDKApiImpl::create_prediction(const PredictionDefinition &definition, Resolve<PredictionInfo> resolve,
        Reject reject) {
    Lock lock(api_lock_);
    auto prediction = std::make_shared<PredictionDefinition>(definition);
    auto self = shared_from_this();
    with_own_user(
            [self, prediction, resolve = std::move(resolve), reject](const UserInfo &user) {
                Lock lock(self->api_lock_);
                nlohmann::json outcomes = nlohmann::json::array();
                for (const auto &outcome : prediction->outcomes) {
                    outcomes.push_back({{"title", utf16_to_utf8(outcome)}});
                }
                const Json body(nlohmann::json{{"broadcaster_id", utf16_to_utf8(user.channel_id)},
                        {"title", utf16_to_utf8(prediction->title)}, {"prediction_window", prediction->duration},
                        {"outcomes", outcomes}});
                self->acquire_subscriptions({SubscriptionType::PredictionProgress, SubscriptionType::PredictionLock,
                        SubscriptionType::PredictionEnd});
                self->run_logged_in_call(
                        std::make_shared<LoggedInApiCall>(Endpoints::api_url(u"/novra/predictions"),
                                body.to_u16string(), RequestVerb::POST),
                        [self, answer = CatchResolveResult<PredictionInfo>(resolve, reject)](
                                const WebRequestResult &result) {
                            Lock lock(self->api_lock_);
                            answer(read_prediction_answer(text_of(result.body)));
                        },
                        reject);
            },
            reject);
}

void GlimraSDKApiImpl::end_prediction(const EndPredictionRequest &request, Resolve<PredictionInfo> resolve,
        Reject reject) {
    Lock lock(api_lock_);
    if (request.status == PredictionStatus::Active) {
        throw std::runtime_error("Passing PredictionStatus::Active for EndPrediction() is invalid!");
    }
    const Json body(nlohmann::json{{"broadcaster_id", utf16_to_utf8(request.broadcaster_id)},
            {"id", utf16_to_utf8(request.prediction_id)}, {"status", end_status_text(request.status)},
            {"winning_outcome_id", utf16_to_utf8(request.winning_outcome_id)}});
    auto self = shared_from_this();
    run_logged_in_call(std::make_shared<LoggedInApiCall>(Endpoints::api_url(u"/novra/predictions"),
                               body.to_u16string(), RequestVerb::PATCH),
            [self, answer = CatchResolveResult<PredictionInfo>(std::move(resolve), reject)](
                    const WebRequestResult &result) {
                Lock lock(self->api_lock_);
                answer(read_prediction_answer(text_of(result.body)));
            },
            reject);
}

void GlimraSDKApiImpl::wait_for_prediction_update(std::u16string_view prediction_id, Resolve<PredictionInfo> resolve,
        Reject reject) {
    Lock lock(api_lock_);
    events_.prediction_updates.wait(std::u16string(prediction_id), std::move(resolve), std::move(reject));
}

void GlimraSDKApiImpl::unsubscribe_from_prediction(std::u16string_view, ResolveNothing resolve, Reject) {
    Lock lock(api_lock_);
    release_subscriptions({SubscriptionType::PredictionProgress, SubscriptionType::PredictionLock,
            SubscriptionType::PredictionEnd});
    resolve();
}

void GlimraSDKApiImpl::on_prediction_notification(JsonBase &payload, std::string_view type) {
    Lock lock(api_lock_);
    PredictionEventKind kind;
    if (type == "channel.prediction.progress") {
        kind = PredictionEventKind::Progress;
    } else if (type == "channel.prediction.lock") {
        kind = PredictionEventKind::Lock;
    } else if (type == "channel.prediction.end") {
        kind = PredictionEventKind::End;
    } else {
        throw std::runtime_error("bad key");
    }
    const PredictionInfo prediction = read_prediction_event(payload, kind);
    // Says "poll" for predictions too.
    log(0, "[RL] got poll update for %s", utf16_to_utf8(prediction.id));
    events_.prediction_updates.deliver(prediction.id, prediction);
}

} // namespace GlimraSDK
