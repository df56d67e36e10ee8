/*
 * Declares the one object behind both features, split over two source files that share its state.
 * Creating takes subscription references, the notification handlers feed the two update
 * registries, the wait calls park callbacks there, and the unsubscribe calls give the references
 * back.
 */
#pragma once

#include <string_view>

#include "api/lifeline.h"
#include "api/log.h"
#include "api/logged_in_pipeline.h"
#include "events/subscription_registry.h"
#include "events/update_registry.h"
#include "json/json.h"
#include "rest/own_channel.h"

namespace GlimraSDK {

// Polls and predictions: created and ended through the service, followed through their live updates.
class PollsAndPredictions {
public:
    PollsAndPredictions(Lifeline &life, const Log &log, LoggedInPipeline &pipeline, OwnChannel &own_channel,
            SubscriptionRegistry &registry) :
            life_(life),
            log_(log),
            pipeline_(pipeline),
            own_channel_(own_channel),
            registry_(registry) {}

    // events/polls.cpp
    void create_poll(const PollDefinition &definition, Resolve<PollInfo> resolve, Reject reject);
    void wait_for_poll_update(std::u16string_view poll_id, Resolve<PollInfo> resolve, Reject reject);
    void end_poll(const EndPollRequest &request, Resolve<PollInfo> resolve, Reject reject);
    // Call once per created poll: create_poll takes one reference on both poll types, and each
    // call here gives one back.
    void unsubscribe_from_poll(std::u16string_view poll_id, ResolveNothing resolve, Reject reject);
    void on_poll_notification(JsonBase &payload, std::string_view type);

    // events/predictions.cpp
    void create_prediction(const PredictionDefinition &definition, Resolve<PredictionInfo> resolve, Reject reject);
    void wait_for_prediction_update(std::u16string_view prediction_id, Resolve<PredictionInfo> resolve, Reject reject);
    void end_prediction(const EndPredictionRequest &request, Resolve<PredictionInfo> resolve, Reject reject);
    void unsubscribe_from_prediction(std::u16string_view prediction_id, ResolveNothing resolve, Reject reject);
    // Throws on a type other than progress, lock or end, and on a payload it can't read in full.
    void on_prediction_notification(JsonBase &payload, std::string_view type);

    // Forgets every waiting callback without calling it.
    void drop_waiters();

private:
    // Held by reference, so all five must outlive this object.
    Lifeline &life_;
    const Log &log_;
    LoggedInPipeline &pipeline_;
    OwnChannel &own_channel_;
    SubscriptionRegistry &registry_;

    // Keyed by poll or prediction id and used under the life_ mutex, which the methods take.
    UpdateRegistry<PollInfo> poll_updates_;
    UpdateRegistry<PredictionInfo> prediction_updates_;
};

} // namespace GlimraSDK
