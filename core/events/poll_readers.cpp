/*
 * Turns poll JSON into PollInfo from two sources: the service's answers to create and end
 * requests, and live notifications. The two differ in field names, in nesting and in the case of
 * the status words, so each has its own status mapping, while the choices have one shape and share
 * a reader. Both readers return their PollInfo even when the reading stops early, so the order of
 * the reads decides what a partial result holds.
 */
#include "events/poll_prediction_readers.h"

namespace GlimraSDK {

namespace {

PollStatus rest_poll_status(std::string_view status) {
    if (status == "ACTIVE") {
        return PollStatus::Active;
    }
    if (status == "COMPLETED") {
        return PollStatus::Completed;
    }
    if (status == "ARCHIVED") {
        return PollStatus::Archived;
    }
    if (status == "TERMINATED") {
        return PollStatus::Terminated;
    }
    if (status == "MODERATED") {
        return PollStatus::Moderated;
    }
    return PollStatus::Invalid;
}

// Lower-case words, and no running state: read_poll_event asks for the status of end events alone.
PollStatus event_poll_status(std::string_view status) {
    if (status == "completed") {
        return PollStatus::Completed;
    }
    if (status == "archived") {
        return PollStatus::Archived;
    }
    if (status == "terminated") {
        return PollStatus::Terminated;
    }
    return PollStatus::Invalid;
}

void read_choices(JsonBase &poll, PollInfo &info) {
    poll.at("choices").for_each_element([&](JsonRef &choice) {
        PollChoiceInfo read;
        read.id = choice.at("id").as_u16string();
        read.title = choice.at("title").as_u16string();
        read.votes = choice.at("votes").as_int();
        read.channel_points_votes = choice.at("channel_points_votes").as_int();
        // Added only once its four fields are read, so a bad third choice leaves the first two
        // whole and no half-filled entry.
        info.choices.push_back(std::move(read));
    });
}

} // namespace

PollInfo read_poll_answer(std::u16string_view body) {
    PollInfo info;
    read_until_first_error([&] {
        Json answer(body);
        // An empty data array ends the reading here, and the caller gets a PollInfo with nothing
        // filled in.
        JsonRef poll = answer.at("data").at(size_t{0});
        info.id = poll.at("id").as_u16string();
        info.broadcaster_id = poll.at("broadcaster_id").as_u16string();
        info.title = poll.at("title").as_u16string();
        read_choices(poll, info);
        info.channel_points_voting_enabled = poll.at("channel_points_voting_enabled").as_bool();
        info.channel_points_per_vote = static_cast<int32_t>(poll.at("channel_points_per_vote").as_int());
        // An unknown word gives Invalid and does not throw, so the start time below is still read.
        info.status = rest_poll_status(poll.at("status").as_string_view());
        info.started_at = poll.at("started_at").as_u16string();
        // Null while the poll runs, which ends the reading here.
        info.ended_at = poll.at("ended_at").as_u16string();
    });
    return info;
}

PollInfo read_poll_event(JsonBase &payload, bool is_end) {
    PollInfo info;
    read_until_first_error([&] {
        JsonRef event = payload.at("event");
        info.id = event.at("id").as_u16string();
        info.broadcaster_id = event.at("broadcaster_user_id").as_u16string();
        info.title = event.at("title").as_u16string();
        read_choices(event, info);
        JsonRef voting = event.at("channel_points_voting");
        info.channel_points_voting_enabled = voting.at("is_enabled").as_bool();
        info.channel_points_per_vote = static_cast<int32_t>(voting.at("amount_per_vote").as_int());
        // A progress event keeps the status PollInfo starts with.
        if (is_end) {
            info.status = event_poll_status(event.at("status").as_string_view());
        }
        info.started_at = event.at("started_at").as_u16string();
        // Progress events carry no end time.
        info.ended_at = event.at("ended_at").as_u16string();
    });
    return info;
}

} // namespace GlimraSDK
