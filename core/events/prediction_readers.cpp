/*
 * Turns prediction JSON into PredictionInfo, from service answers and from live notifications.
 * Both paths share the outcome reader and the same throw for an unknown state, but that throw ends
 * differently: in an answer it only stops the reading and the fields so far are returned, while in
 * a notification it leaves the function and no result comes out.
 */
#include "events/poll_prediction_readers.h"

#include <stdexcept>

namespace GlimraSDK {

namespace {

// Marked noreturn so that a function with a result may end on it without a return value.
[[noreturn]] void invalid_state(std::string_view status) {
    throw std::runtime_error("invalid prediction state: " + std::string(status));
}

PredictionStatus rest_prediction_status(std::string_view status) {
    if (status == "ACTIVE") {
        return PredictionStatus::Active;
    }
    if (status == "LOCKED") {
        return PredictionStatus::Locked;
    }
    if (status == "RESOLVED") {
        return PredictionStatus::Resolved;
    }
    if (status == "CANCELED") {
        return PredictionStatus::Canceled;
    }
    // In an answer this leaves created_at, ended_at and locked_at unread, since they come after
    // the status.
    invalid_state(status);
}

void read_outcomes(JsonBase &prediction, PredictionInfo &info) {
    prediction.at("outcomes").for_each_element([&](JsonRef &outcome) {
        PredictionOutcome read;
        read.id = outcome.at("id").as_u16string();
        read.title = outcome.at("title").as_u16string();
        read.users = outcome.at("users").as_int();
        read.channel_points = outcome.at("channel_points").as_int();
        read.color = outcome.at("color").as_u16string();
        info.outcomes.push_back(std::move(read));
    });
}

} // namespace

PredictionInfo read_prediction_answer(std::u16string_view body) {
    PredictionInfo info;
    read_until_first_error([&] {
        Json answer(body);
        JsonRef prediction = answer.at("data").at(size_t{0});
        info.id = prediction.at("id").as_u16string();
        info.broadcaster_id = prediction.at("broadcaster_id").as_u16string();
        info.title = prediction.at("title").as_u16string();
        // Null is normal until an outcome has won, and reading it as nullable keeps it from
        // cutting off the outcomes and status below.
        info.winning_outcome_id = prediction.read_nullable_u16string("winning_outcome_id");
        read_outcomes(prediction, info);
        info.status = rest_prediction_status(prediction.at("status").as_string_view());
        info.created_at = prediction.at("created_at").as_u16string();
        info.ended_at = prediction.read_nullable_u16string("ended_at");
        info.locked_at = prediction.read_nullable_u16string("locked_at");
    });
    return info;
}

// The kind comes from the notification type and sets the status, except at the end, where the
// payload tells resolved from canceled.
PredictionInfo read_prediction_event(JsonBase &payload, PredictionEventKind kind) {
    PredictionInfo info;
    JsonRef event = payload.at("event");
    info.id = event.at("id").as_u16string();
    info.broadcaster_id = event.at("broadcaster_user_id").as_u16string();
    info.title = event.at("title").as_u16string();
    read_outcomes(event, info);
    // Events call started_at what answers call created_at; both fill the same field.
    info.created_at = event.at("started_at").as_u16string();
    switch (kind) {
        case PredictionEventKind::Progress:
            info.status = PredictionStatus::Active;
            // While active this is when it will lock.
            info.locked_at = event.read_nullable_u16string("locks_at");
            break;
        case PredictionEventKind::Lock:
            info.status = PredictionStatus::Locked;
            info.locked_at = event.at("locked_at").as_u16string();
            break;
        case PredictionEventKind::End: {
            // Event words are lower-case: "resolved" gives Resolved, while the "RESOLVED" of a
            // service answer would throw here.
            const std::string_view status = event.at("status").as_string_view();
            if (status == "resolved") {
                info.status = PredictionStatus::Resolved;
            } else if (status == "canceled") {
                info.status = PredictionStatus::Canceled;
            } else {
                invalid_state(status);
            }
            info.ended_at = event.read_nullable_u16string("ended_at");
            break;
        }
    }
    return info;
}

} // namespace GlimraSDK
