/*
 * Models polls and predictions as JSON objects kept by id, in the shape the REST answers return.
 * handle serves the requests that create and end them, while vote, complete_poll, predict and
 * lock_prediction change them directly. A change to an existing item is stored first and then
 * announced through relayo_, because the event is built from the stored object; creating one
 * announces nothing. Both kinds draw their ids from next_id_, and times come from two constants,
 * so the same calls give the same answers.
 */
#include "simulated_service/poll_prediction_model.h"

#include <algorithm>
#include <cctype>

#include "simulated_service/simulated_glimra_service.h"

namespace GlimraTest {

namespace {

const char *fixed_time = "2026-12-13T12:00:00Z";
// Stands for each end, lock and expected end, whatever length was asked for: a poll of 60 seconds
// still reports an end five minutes after its start.
const char *later_time = "2026-12-13T12:05:00Z";

// Wraps the item as {"data": [item]}. The explicit array call keeps the library from guessing
// between an array and an object from the braces.
ServiceResponse one(const nlohmann::json &item) {
    return ServiceResponse{200, nlohmann::json{{"data", nlohmann::json::array({item})}}.dump()};
}

std::string lower(std::string text) {
    // The unsigned char matters: tolower is undefined for negative values, which a plain char can
    // hold.
    std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return std::tolower(c); });
    return text;
}

// True for 60, false for 60.0 or "60". The contains check must come first, since operator[] on a
// const object requires the key to exist.
bool is_int(const nlohmann::json &body, const char *key) {
    return body.contains(key) && body[key].is_number_integer();
}

// Events name the channel differently from REST answers: broadcaster_id becomes
// broadcaster_user_id, and so on.
nlohmann::json broadcaster_fields(const nlohmann::json &item) {
    return {{"broadcaster_user_id", item["broadcaster_id"]}, {"broadcaster_user_login", item["broadcaster_login"]},
            {"broadcaster_user_name", item["broadcaster_name"]}};
}

} // namespace

ServiceResponse PollPredictionModel::handle(const ServiceRequest &request, const ParsedUrl &url,
        const std::string &user_id) {
    if (request.header("Content-Type") != "application/json") {
        return error_response(400, "Bad Request", "expected a JSON body");
    }
    // The false turns exceptions off: bad syntax gives a discarded value, which is not an object,
    // so the next check refuses it together with arrays and plain values.
    const nlohmann::json body = nlohmann::json::parse(request.body, nullptr, false);
    if (!body.is_object()) {
        return error_response(400, "Bad Request", "malformed body");
    }
    if (body.value("broadcaster_id", "") != user_id) {
        return error_response(403, "Forbidden", "not your channel");
    }
    // Any other path counts as predictions, so the caller must route only these two endpoints
    // here.
    const bool poll = url.path == path_text(Paths::polls);
    if (request.method == "POST") {
        return poll ? create_poll(body, user_id) : create_prediction(body, user_id);
    }
    if (request.method == "PATCH") {
        return poll ? end_poll(body, user_id) : end_prediction(body, user_id);
    }
    return error_response(405, "Method Not Allowed", "use POST or PATCH");
}

ServiceResponse PollPredictionModel::create_poll(const nlohmann::json &body, const std::string &user_id) {
    // Each contains check guards the lookup after it, so the order matters. The voting flag
    // defaults to null, which is not a boolean, so leaving it out is an error; the bits settings
    // further down are optional and default to false and 0.
    if (!body.contains("title") || !body["title"].is_string() || !body.contains("choices") ||
            !body["choices"].is_array() || body["choices"].size() < 2 || body["choices"].size() > 5 ||
            !is_int(body, "duration") || !is_int(body, "channel_points_per_vote") ||
            !body.value("channel_points_voting_enabled", nlohmann::json()).is_boolean()) {
        return error_response(400, "Bad Request", "malformed poll");
    }
    const int64_t duration = body["duration"];
    if (duration < 15 || duration > 1800) {
        return error_response(400, "Bad Request", "duration must be between 15 and 1800");
    }
    const std::string id = "poll-" + std::to_string(next_id_++);
    nlohmann::json choices = nlohmann::json::array();
    for (const auto &choice : body["choices"]) {
        // The size is the number of choices already added, so ids count from 1: the first choice
        // of poll-3 is poll-3-choice-1.
        choices.push_back({{"id", id + "-choice-" + std::to_string(choices.size() + 1)}, {"title", choice.at("title")},
                {"votes", 0}, {"channel_points_votes", 0}, {"bits_votes", 0}});
    }
    nlohmann::json created = {{"id", id}, {"broadcaster_id", user_id}, {"broadcaster_name", "Streamer"},
            {"broadcaster_login", "streamer"}, {"title", body["title"]}, {"choices", choices},
            {"bits_voting_enabled", body.value("bits_voting_enabled", false)},
            {"bits_per_vote", body.value("bits_per_vote", 0)},
            {"channel_points_voting_enabled", body["channel_points_voting_enabled"]},
            {"channel_points_per_vote", body["channel_points_per_vote"]}, {"status", "ACTIVE"}, {"duration", duration},
            {"started_at", fixed_time}, {"ended_at", nullptr}};
    // Stores a copy; later votes and status changes apply to the stored poll, not to this local.
    polls[id] = created;
    return one(created);
}

// The user id goes unused because handle has already matched it to the body's broadcaster_id.
ServiceResponse PollPredictionModel::end_poll(const nlohmann::json &body, const std::string &) {
    const auto found = polls.find(body.value("id", ""));
    if (found == polls.end()) {
        return error_response(404, "Not Found", "no such poll");
    }
    const std::string status = body.value("status", "");
    if (status != "TERMINATED" && status != "ARCHIVED") {
        return error_response(400, "Bad Request", "status must be TERMINATED or ARCHIVED");
    }
    // A poll ends once, whether by request or by complete_poll, so a second request cannot
    // announce another end.
    if (found->second["status"] != "ACTIVE") {
        return error_response(400, "Bad Request", "poll has already ended");
    }
    // Both fields must be set before the announcement, which copies them into the end event.
    found->second["status"] = status;
    found->second["ended_at"] = later_time;
    announce_poll(found->second, true);
    return one(found->second);
}

// choice is an index from 0, while the ids count from 1: index 0 is the choice whose id ends in
// -choice-1. The counts are added to the stored ones and kept apart: 5 votes and 2 channel-point
// votes raise votes by 5, not 7. An unknown poll or index throws.
void PollPredictionModel::vote(const std::string &poll_id, size_t choice, int64_t votes, int64_t channel_points_votes) {
    nlohmann::json &poll = polls.at(poll_id);
    nlohmann::json &target = poll["choices"].at(choice);
    target["votes"] = target["votes"].get<int64_t>() + votes;
    target["channel_points_votes"] = target["channel_points_votes"].get<int64_t>() + channel_points_votes;
    announce_poll(poll, false);
}

// Ends a poll the way running out of time does. COMPLETED can only come from here, since end_poll
// accepts just TERMINATED and ARCHIVED.
void PollPredictionModel::complete_poll(const std::string &poll_id) {
    nlohmann::json &poll = polls.at(poll_id);
    poll["status"] = "COMPLETED";
    poll["ended_at"] = later_time;
    announce_poll(poll, true);
}

// Rebuilds the flat REST fields in the event's shape, where each voting setting becomes an object
// with is_enabled and amount_per_vote. ended picks both the closing fields and the event type, so
// they cannot disagree.
void PollPredictionModel::announce_poll(const nlohmann::json &poll, bool ended) {
    nlohmann::json event = broadcaster_fields(poll);
    event["id"] = poll["id"];
    event["title"] = poll["title"];
    event["choices"] = poll["choices"];
    event["bits_voting"] = {{"is_enabled", poll["bits_voting_enabled"]}, {"amount_per_vote", poll["bits_per_vote"]}};
    event["channel_points_voting"] = {{"is_enabled", poll["channel_points_voting_enabled"]},
            {"amount_per_vote", poll["channel_points_per_vote"]}};
    event["started_at"] = poll["started_at"];
    if (ended) {
        // Events spell the status in lower case: TERMINATED goes out as terminated.
        event["status"] = lower(poll["status"]);
        event["ended_at"] = poll["ended_at"];
    } else {
        event["ends_at"] = later_time;
    }
    relayo_.notify(ended ? "channel.poll.end" : "channel.poll.progress", event,
            {{"broadcaster_user_id", poll["broadcaster_id"]}});
}

ServiceResponse PollPredictionModel::create_prediction(const nlohmann::json &body, const std::string &user_id) {
    // As in create_poll, each contains check must stay ahead of its lookup.
    if (!body.contains("title") || !body["title"].is_string() || !body.contains("outcomes") ||
            !body["outcomes"].is_array() || body["outcomes"].size() < 2 || body["outcomes"].size() > 10 ||
            !is_int(body, "prediction_window")) {
        return error_response(400, "Bad Request", "malformed prediction");
    }
    const int64_t window = body["prediction_window"];
    if (window < 30 || window > 1800) {
        return error_response(400, "Bad Request", "prediction_window must be between 30 and 1800");
    }
    const std::string id = "prediction-" + std::to_string(next_id_++);
    nlohmann::json outcomes = nlohmann::json::array();
    for (const auto &outcome : body["outcomes"]) {
        // outcomes is still without the new entry while this is built, so the id counts from 1 and
        // only the first outcome is BLUE: three outcomes get BLUE, PINK, PINK.
        outcomes.push_back({{"id", id + "-outcome-" + std::to_string(outcomes.size() + 1)},
                {"title", outcome.at("title")}, {"users", 0}, {"channel_points", 0}, {"top_predictors", nullptr},
                {"color", outcomes.empty() ? "BLUE" : "PINK"}});
    }
    nlohmann::json created = {{"id", id}, {"broadcaster_id", user_id}, {"broadcaster_name", "Streamer"},
            {"broadcaster_login", "streamer"}, {"title", body["title"]}, {"winning_outcome_id", nullptr},
            {"outcomes", outcomes}, {"prediction_window", window}, {"status", "ACTIVE"}, {"created_at", fixed_time},
            {"ended_at", nullptr}, {"locked_at", nullptr}};
    predictions[id] = created;
    return one(created);
}

// Also handles locking. An ACTIVE prediction can be locked, resolved or canceled; a LOCKED one can
// still be resolved or canceled; after either of those, requests get a 400.
ServiceResponse PollPredictionModel::end_prediction(const nlohmann::json &body, const std::string &) {
    const auto found = predictions.find(body.value("id", ""));
    if (found == predictions.end()) {
        return error_response(404, "Not Found", "no such prediction");
    }
    nlohmann::json &prediction = found->second;
    const std::string status = body.value("status", "");
    const std::string current = prediction["status"];
    if (current == "RESOLVED" || current == "CANCELED") {
        return error_response(400, "Bad Request", "prediction has already ended");
    }
    if (status == "LOCKED") {
        if (current != "ACTIVE") {
            return error_response(400, "Bad Request", "prediction is not active");
        }
        // Looks up the same stored object again, so the reference held here sees the new status
        // and the answer below includes it.
        lock_prediction(prediction["id"]);
    } else if (status == "RESOLVED") {
        const std::string winner = body.value("winning_outcome_id", "");
        const auto &outcomes = prediction["outcomes"];
        // Checked before any field changes, so a refused winner leaves the prediction as it was
        // and announces nothing.
        if (std::none_of(outcomes.begin(), outcomes.end(),
                    [&](const nlohmann::json &o) { return o["id"] == winner; })) {
            return error_response(400, "Bad Request", "winning_outcome_id is not an outcome");
        }
        prediction["status"] = "RESOLVED";
        prediction["winning_outcome_id"] = winner;
        prediction["ended_at"] = later_time;
        announce_prediction(prediction, "channel.prediction.end");
    } else if (status == "CANCELED") {
        // winning_outcome_id keeps the null it was created with, and the end event carries that
        // null.
        prediction["status"] = "CANCELED";
        prediction["ended_at"] = later_time;
        announce_prediction(prediction, "channel.prediction.end");
    } else {
        return error_response(400, "Bad Request", "status must be LOCKED, RESOLVED or CANCELED");
    }
    return one(prediction);
}

// outcome is an index from 0, as in vote. Users and points are added to the stored totals, so pass
// increments: 100 points followed by 50 leaves 150.
void PollPredictionModel::predict(const std::string &prediction_id, size_t outcome, int64_t users,
        int64_t channel_points) {
    nlohmann::json &prediction = predictions.at(prediction_id);
    nlohmann::json &target = prediction["outcomes"].at(outcome);
    target["users"] = target["users"].get<int64_t>() + users;
    target["channel_points"] = target["channel_points"].get<int64_t>() + channel_points;
    announce_prediction(prediction, "channel.prediction.progress");
}

// Leaves ended_at null, because a locked prediction has yet to be resolved or canceled. The check
// that it is still active belongs to end_prediction, not to this method.
void PollPredictionModel::lock_prediction(const std::string &prediction_id) {
    nlohmann::json &prediction = predictions.at(prediction_id);
    prediction["status"] = "LOCKED";
    prediction["locked_at"] = later_time;
    announce_prediction(prediction, "channel.prediction.lock");
}

// type decides the last fields: progress gets the expected lock time and lock the actual one. Any
// other type is treated as an end, so a new event type needs its own branch.
void PollPredictionModel::announce_prediction(const nlohmann::json &prediction, const std::string &type) {
    nlohmann::json event = broadcaster_fields(prediction);
    event["id"] = prediction["id"];
    event["title"] = prediction["title"];
    event["outcomes"] = prediction["outcomes"];
    // The REST field created_at goes out as started_at.
    event["started_at"] = prediction["created_at"];
    if (type == "channel.prediction.progress") {
        event["locks_at"] = later_time;
    } else if (type == "channel.prediction.lock") {
        event["locked_at"] = prediction["locked_at"];
    } else {
        event["winning_outcome_id"] = prediction["winning_outcome_id"];
        event["status"] = lower(prediction["status"]);
        event["ended_at"] = prediction["ended_at"];
    }
    relayo_.notify(type, event, {{"broadcaster_user_id", prediction["broadcaster_id"]}});
}

} // namespace GlimraTest
