/*
 * Turns a kind name and a few field values into event notifications for the simulated Relayo host.
 * trigger() looks the name up in the table from kinds(), completes the given values with the
 * kind's defaults, and has the kind's builder make one event for each distinct subscriber that
 * targets() finds. The builders merge small shared parts (user, broadcaster, head) into one JSON
 * object. All checks on the input end before the first send, so a rejected call notifies nobody.
 */
#include "triggers.h"

#include <ctime>
#include <set>
#include <stdexcept>
#include <utility>
#include <vector>

namespace GlimraSim {

namespace {

using nlohmann::json;

// fallback is text even for a number field. whole_number() converts it whenever the field is
// resolved or listed, so a numeric field's fallback must parse as a whole number, or each trigger
// of that kind would throw.
struct Field {
    const char *name;
    bool number;
    const char *fallback;
};

// Whom a notification is for: the subscription's condition key and its user.
struct Target {
    // Only raid() reads the key, to tell which side of the raid the subscriber is on.
    std::string key;
    std::string user_id;
};

// build gets values that resolve_fields() has completed. It reads them with the const operator[],
// which must not be asked for an absent key, so a builder may read only fields that its entry in
// kinds() lists.
struct Kind {
    const char *name;
    const char *type;
    std::vector<Field> fields;
    json (*build)(const json &values, const Target &target);
};

// The offset counts from now: -60 gives a minute ago, 300 five minutes ahead. With a four-digit
// year the text has 20 characters, which fits the buffer with its terminator.
std::string utc_text(std::time_t offset_seconds = 0) {
    const std::time_t now = std::time(nullptr) + offset_seconds;
    std::tm parts{};
    gmtime_r(&now, &parts);
    char text[32];
    std::strftime(text, sizeof(text), "%Y-%m-%dT%H:%M:%SZ", &parts);
    return text;
}

// Viewers are named by login; their id is derived from it.
json user_fields(const std::string &login, const std::string &prefix = "user") {
    // The same login gives the same id in each event: "viewer1" is "sim-viewer1". raid() builds
    // the other channel's id by the same rule, so change both together.
    return {{prefix + "_id", "sim-" + login}, {prefix + "_login", login}, {prefix + "_name", login}};
}

json broadcaster_fields(const Target &target, const std::string &prefix = "broadcaster_user") {
    return {{prefix + "_id", target.user_id}, {prefix + "_login", "streamer"}, {prefix + "_name", "Streamer"}};
}

// Keys in more replace those in base, which is how gift() turns the is_gift that subscribe() set
// to false into true. base is a copy, so the caller's object stays as it was.
json with(json base, const json &more) {
    base.update(more);
    return base;
}

json cheer(const json &v, const Target &t) {
    return with(with(broadcaster_fields(t), user_fields(v["user"])),
            {{"is_anonymous", false}, {"message", v["message"]}, {"bits", v["bits"]}});
}

json follow(const json &v, const Target &t) {
    return with(with(broadcaster_fields(t), user_fields(v["user"])), {{"followed_at", utc_text()}});
}

json subscribe(const json &v, const Target &t) {
    return with(with(broadcaster_fields(t), user_fields(v["user"])), {{"tier", v["tier"]}, {"is_gift", false}});
}

json gift(const json &v, const Target &t) {
    return with(subscribe(v, t), {{"is_gift", true}});
}

json redemption(const json &v, const Target &t) {
    return with(with(broadcaster_fields(t), user_fields(v["user"])),
            {{"id", v["id"]}, {"user_input", ""}, {"status", "unfulfilled"},
                    {"reward", {{"id", "sim-reward"}, {"title", v["reward"]}, {"cost", v["cost"]}, {"prompt", ""}}},
                    {"redeemed_at", utc_text()}});
}

json raid(const json &v, const Target &t) {
    const Target other{"", "sim-" + v["user"].get<std::string>()};
    // A raid subscription names either the raiding or the raided channel. With the key
    // "from_broadcaster_user_id" the subscriber raids and user is the channel raided; with another
    // key user is the raider, so by default "raider1" arrives with 10 viewers.
    const bool outgoing = t.key == "from_broadcaster_user_id";
    json event = with(broadcaster_fields(outgoing ? t : other, "from_broadcaster_user"),
            broadcaster_fields(outgoing ? other : t, "to_broadcaster_user"));
    // broadcaster_fields() wrote "streamer" on both sides; the side that isn't the subscriber gets
    // the given login and name here.
    event[outgoing ? "to_broadcaster_user_login" : "from_broadcaster_user_login"] = v["user"];
    event[outgoing ? "to_broadcaster_user_name" : "from_broadcaster_user_name"] = v["user"];
    event["viewers"] = v["viewers"];
    return event;
}

json crowd_surge_head(const json &v, const Target &t) {
    json contribution = with(user_fields(v["user"]), {{"type", "bits"}, {"total", v["total"]}});
    return with(broadcaster_fields(t),
            {{"id", v["id"]}, {"level", v["level"]}, {"total", v["total"]},
                    {"top_contributions", json::array({contribution})}, {"started_at", utc_text(-60)}});
}

json crowd_surge_progress(const json &v, const Target &t) {
    json event = crowd_surge_head(v, t);
    event["last_contribution"] = event["top_contributions"][0];
    event.update({{"progress", v["progress"]}, {"goal", v["goal"]}, {"expires_at", utc_text(300)}});
    return event;
}

json crowd_surge_end(const json &v, const Target &t) {
    return with(crowd_surge_head(v, t), {{"ended_at", utc_text()}, {"cooldown_ends_at", utc_text(3600)}});
}

json poll_head(const json &v, const Target &t) {
    const std::string id = v["id"];
    json choices = json::array();
    for (const char *title : {"Yes", "No"}) {
        // size() and empty() are read before the push, so by default "Yes" becomes
        // "sim-poll-choice-1" with all the votes and "No" becomes "sim-poll-choice-2" with 0.
        choices.push_back({{"id", id + "-choice-" + std::to_string(choices.size() + 1)}, {"title", title},
                {"votes", choices.empty() ? v["votes"] : json(0)}, {"channel_points_votes", 0}, {"bits_votes", 0}});
    }
    return with(broadcaster_fields(t),
            {{"id", id}, {"title", v["title"]}, {"choices", choices},
                    {"bits_voting", {{"is_enabled", false}, {"amount_per_vote", 0}}},
                    {"channel_points_voting", {{"is_enabled", false}, {"amount_per_vote", 0}}},
                    {"started_at", utc_text(-60)}});
}

json poll_progress(const json &v, const Target &t) {
    return with(poll_head(v, t), {{"ends_at", utc_text(60)}});
}

json poll_end(const json &v, const Target &t) {
    return with(poll_head(v, t), {{"status", v["status"]}, {"ended_at", utc_text()}});
}

json prediction_head(const json &v, const Target &t) {
    const std::string id = v["id"];
    json outcomes = json::array();
    for (const char *title : {"Yes", "No"}) {
        // Taken before the push: the first outcome gets all users and points, the second gets
        // zeros.
        const bool first = outcomes.empty();
        outcomes.push_back({{"id", id + "-outcome-" + std::to_string(outcomes.size() + 1)}, {"title", title},
                {"users", first ? v["users"] : json(0)}, {"channel_points", first ? v["points"] : json(0)},
                {"top_predictors", nullptr}, {"color", first ? "BLUE" : "PINK"}});
    }
    return with(broadcaster_fields(t),
            {{"id", id}, {"title", v["title"]}, {"outcomes", outcomes}, {"started_at", utc_text(-60)}});
}

json prediction_progress(const json &v, const Target &t) {
    return with(prediction_head(v, t), {{"locks_at", utc_text(60)}});
}

json prediction_lock(const json &v, const Target &t) {
    return with(prediction_head(v, t), {{"locked_at", utc_text()}});
}

json prediction_end(const json &v, const Target &t) {
    // Only a resolved prediction has a winner, and it is the first outcome. Its id must match the
    // one prediction_head() builds, by default "sim-prediction-outcome-1". With another status the
    // winner is null.
    const bool resolved = v["status"] == "resolved";
    return with(prediction_head(v, t),
            {{"status", v["status"]}, {"ended_at", utc_text()},
                    {"winning_outcome_id", resolved ? json(v["id"].get<std::string>() + "-outcome-1") : json()}});
}

// Built on the first call and constant from then on, so the references find_kind() returns stay
// valid. Two kinds may share a type: "subscribe" and "gift" reach the same subscriptions and
// differ in is_gift.
const std::vector<Kind> &kinds() {
    static const Field user{"user", false, "viewer1"};
    static const Field poll_id{"id", false, "sim-poll"};
    static const Field poll_title{"title", false, "Which way?"};
    static const Field prediction_id{"id", false, "sim-prediction"};
    static const Field prediction_title{"title", false, "Will we win?"};
    static const Field users{"users", true, "1"};
    static const Field points{"points", true, "100"};
    static const Field surge_id{"id", false, "sim-crowd-surge"};
    static const Field level{"level", true, "1"};
    static const Field total{"total", true, "500"};
    static const std::vector<Kind> list = {
            {"cheer", "channel.cheer", {user, {"bits", true, "100"}, {"message", false, "Cheer100"}}, cheer},
            {"follow", "channel.follow", {user}, follow},
            {"subscribe", "channel.subscribe", {user, {"tier", false, "1000"}}, subscribe},
            {"gift", "channel.subscribe", {user, {"tier", false, "1000"}}, gift},
            {"redemption", "channel.channel_points_custom_reward_redemption.add",
                    {user, {"id", false, "sim-redemption"}, {"reward", false, "Hydrate"}, {"cost", true, "100"}},
                    redemption},
            {"raid", "channel.raid", {{"user", false, "raider1"}, {"viewers", true, "10"}}, raid},
            {"crowd-surge-progress", "channel.crowd_surge.progress",
                    {user, surge_id, level, total, {"progress", true, "500"}, {"goal", true, "1000"}},
                    crowd_surge_progress},
            {"crowd-surge-end", "channel.crowd_surge.end", {user, surge_id, level, total}, crowd_surge_end},
            {"poll-progress", "channel.poll.progress", {poll_id, poll_title, {"votes", true, "1"}}, poll_progress},
            {"poll-end", "channel.poll.end",
                    {poll_id, poll_title, {"votes", true, "1"}, {"status", false, "completed"}}, poll_end},
            {"prediction-progress", "channel.prediction.progress", {prediction_id, prediction_title, users, points},
                    prediction_progress},
            {"prediction-lock", "channel.prediction.lock", {prediction_id, prediction_title, users, points},
                    prediction_lock},
            {"prediction-end", "channel.prediction.end",
                    {prediction_id, prediction_title, users, points, {"status", false, "resolved"}}, prediction_end},
    };
    return list;
}

std::string names(const std::vector<std::string> &list) {
    std::string text;
    for (const auto &name : list) {
        text += (text.empty() ? "" : ", ") + name;
    }
    return text;
}

const Kind &find_kind(const std::string &name) {
    std::vector<std::string> known;
    for (const auto &kind : kinds()) {
        if (kind.name == name) {
            return kind;
        }
        known.push_back(kind.name);
    }
    throw std::invalid_argument("unknown event kind \"" + name + "\" (known: " + names(known) + ")");
}

json whole_number(const std::string &field, const json &given) {
    if (given.is_number_integer()) {
        return given;
    }
    if (given.is_string()) {
        const std::string &text = given.get_ref<const std::string &>();
        size_t used = 0;
        try {
            const long long value = std::stoll(text, &used);
            // stoll() stops at the first character that doesn't fit, so "12a" has used 2 of 3
            // characters and is refused. Empty or overflowing text makes it throw, which ends in
            // the same error below.
            if (used == text.size()) {
                return value;
            }
        } catch (const std::exception &) {
        }
    }
    throw std::invalid_argument("--" + field + " must be a whole number, not " + given.dump());
}

// The kind's fields: the given ones checked, the others at their defaults.
json resolve_fields(const Kind &kind, const json &given) {
    if (!given.is_object()) {
        throw std::invalid_argument("the fields must be a JSON object");
    }
    json values;
    std::vector<std::string> allowed;
    for (const auto &field : kind.fields) {
        // The defaults go in first. That gives the builder the kind's full set of fields and fixes
        // each field's JSON type for the checks below.
        values[field.name] = field.number ? whole_number(field.name, field.fallback) : json(field.fallback);
        allowed.push_back(std::string("--") + field.name);
    }
    for (const auto &[name, value] : given.items()) {
        if (!values.contains(name)) {
            throw std::invalid_argument(
                    std::string(kind.name) + " has no field --" + name + " (fields: " + names(allowed) + ")");
        }
        // The value already there tells the field's type, and whole_number() keeps it a number:
        // "250" given for bits is stored as 250.
        const bool number = values[name].is_number();
        if (!number && !value.is_string()) {
            throw std::invalid_argument("--" + name + " must be text, not " + value.dump());
        }
        values[name] = number ? whole_number(name, value) : value;
    }
    return values;
}

// Every (condition key, user) that some session subscribed to `type` for.
std::set<std::pair<std::string, std::string>> targets(const GlimraTest::SimulatedRelayo &relayo,
        const std::string &type) {
    // A set, so two sessions subscribed for the same user give one entry and trigger() calls
    // notify() once for the pair. Raid subscriptions by the from and the to key stay apart, since
    // the key is part of the entry.
    std::set<std::pair<std::string, std::string>> found;
    for (const auto &[session_id, session] : relayo.sessions()) {
        for (const auto &[id, subscription] : session.subscriptions) {
            auto target = subscriber(subscription);
            if (subscription.type == type && !target.second.empty()) {
                found.insert(std::move(target));
            }
        }
    }
    return found;
}

} // namespace

std::vector<std::string> trigger_kinds() {
    std::vector<std::string> names;
    for (const auto &kind : kinds()) {
        names.push_back(kind.name);
    }
    return names;
}

json trigger_kind_table() {
    json table = json::array();
    for (const auto &kind : kinds()) {
        json fields = json::array();
        for (const auto &field : kind.fields) {
            fields.push_back({{"name", field.name},
                    {"default", field.number ? whole_number(field.name, field.fallback) : json(field.fallback)},
                    {"number", field.number}});
        }
        table.push_back({{"name", kind.name}, {"type", kind.type}, {"fields", fields}});
    }
    return table;
}

std::pair<std::string, std::string> subscriber(const GlimraTest::SimulatedRelayo::Subscription &subscription) {
    const auto first = subscription.condition.begin();
    // Only the first key counts: if its value isn't text the result is an empty pair, even if a
    // later key names a user, and targets() skips it.
    if (first == subscription.condition.end() || !first->is_string()) {
        return {};
    }
    return {first.key(), first->get<std::string>()};
}

TriggerResult trigger(GlimraTest::SimulatedRelayo &relayo, const std::string &kind_name, const nlohmann::json &fields) {
    const Kind &kind = find_kind(kind_name);
    const json values = resolve_fields(kind, fields);
    TriggerResult result{kind.type, 0};
    for (const auto &[key, user_id] : targets(relayo, kind.type)) {
        const Target target{key, user_id};
        // sent adds up the sizes of what notify() returns; it stays 0, without an error, when
        // nobody subscribed to the type. The condition passed on is rebuilt from the pair, so it
        // holds the first key only.
        result.sent += relayo.notify(kind.type, kind.build(values, target), {{key, user_id}}).size();
    }
    return result;
}

} // namespace GlimraSim
