/*
 * Answers the REST calls of the simulated service from in-memory records, which the add_ functions
 * and set_live() fill. handle_rest() serves user lookups itself and passes other requests to
 * RestModel::handle(), which picks an endpoint by method and path or returns false so that a 404
 * follows. Changes to a channel, its rewards or its redemptions are first checked against the
 * token's user. Clips, markers and rewards draw their ids from one shared counter, so the numbers
 * of one kind may have gaps.
 */
#include <algorithm>

#include "simulated_service/simulated_glimra_service.h"

namespace GlimraTest {

namespace {

using nlohmann::json;

ServiceResponse data_response(int status, json data) {
    return ServiceResponse{status, json{{"data", std::move(data)}}.dump()};
}

ServiceResponse no_content() {
    return ServiceResponse{204, ""};
}

ServiceResponse forbidden(const std::string &what) {
    return error_response(403, "Forbidden", what + " does not belong to the token's user");
}

// Collects repeated query keys: user_id=1&user_id=2 gives both values. An absent key gives an
// empty list, which listed() treats as no restriction.
std::vector<std::string> all_values(const ParsedUrl &url, const std::string &key) {
    std::vector<std::string> values;
    const auto range = url.query.equal_range(key);
    for (auto it = range.first; it != range.second; ++it) {
        values.push_back(it->second);
    }
    return values;
}

bool listed(const std::vector<std::string> &filter, const std::string &value) {
    return filter.empty() || std::find(filter.begin(), filter.end(), value) != filter.end();
}

// The list-response form of a reward.
json reward_record(const RestModel::Reward &reward) {
    // The flat members of the definition are regrouped into nested settings. at() throws on a
    // missing member, so a definition must have passed through reward_definition() first, as
    // add_reward() sees to.
    const json &d = reward.definition;
    return json{{"id", reward.id}, {"broadcaster_id", reward.broadcaster_id}, {"title", d.at("title")},
            {"cost", d.at("cost")}, {"prompt", d.at("prompt")}, {"is_enabled", d.at("is_enabled")},
            {"background_color", d.at("background_color")}, {"is_user_input_required", d.at("is_user_input_required")},
            {"max_per_stream_setting",
                    {{"is_enabled", d.at("is_max_per_stream_enabled")}, {"max_per_stream", d.at("max_per_stream")}}},
            {"max_per_user_per_stream_setting",
                    {{"is_enabled", d.at("is_max_per_user_per_stream_enabled")},
                            {"max_per_user_per_stream", d.at("max_per_user_per_stream")}}},
            {"global_cooldown_setting",
                    {{"is_enabled", d.at("is_global_cooldown_enabled")},
                            {"global_cooldown_seconds", d.at("global_cooldown_seconds")}}},
            {"should_redemptions_skip_request_queue", d.at("should_redemptions_skip_request_queue")}};
}

// What the service fills in for a create request that leaves members out.
json reward_definition(const json &given) {
    // Defaults come first and the given members overwrite them. {"title": "Hi", "cost": 50} keeps
    // its title and cost and gains is_enabled true. Unknown members are kept as well.
    json definition{{"title", ""}, {"cost", 1}, {"prompt", ""}, {"is_enabled", true}, {"background_color", "#00E5CB"},
            {"is_user_input_required", false}, {"is_max_per_stream_enabled", false}, {"max_per_stream", 0},
            {"is_max_per_user_per_stream_enabled", false}, {"max_per_user_per_stream", 0},
            {"is_global_cooldown_enabled", false}, {"global_cooldown_seconds", 0},
            {"should_redemptions_skip_request_queue", false}};
    for (const auto &[key, value] : given.items()) {
        definition[key] = value;
    }
    // An empty colour sent explicitly has overwritten the default in the loop above, so it is put
    // back here.
    if (definition["background_color"] == "") {
        definition["background_color"] = "#00E5CB";
    }
    return definition;
}

} // namespace

// Only "id" is required, and at() throws without it. A user stored as just id "42" becomes login
// "user42" and display name "User 42"; members that are stored win over the made-up ones.
json complete_user(const json &user) {
    const std::string id = user.at("id").get<std::string>();
    json complete{{"id", id}, {"login", "user" + id}, {"display_name", "User " + id}, {"type", ""},
            {"broadcaster_type", ""}, {"description", ""},
            {"profile_image_url", "https://static.glimra.com/profile/" + id + ".png"}, {"offline_image_url", ""},
            {"view_count", 0}, {"created_at", "2020-01-01T00:00:00Z"}};
    for (const auto &[key, value] : user.items()) {
        complete[key] = value;
    }
    return complete;
}

ServiceResponse SimulatedGlimraService::handle_rest(const ServiceRequest &request, const ParsedUrl &url,
        const Grant &grant) {
    if (request.method == "GET" && url.path == path_text(Paths::users)) {
        const std::string login = first_value(url.query, "login");
        const std::string id = first_value(url.query, "id");
        json data = json::array();
        for (const auto &[user_id, user] : users_) {
            // A login takes precedence over an id, and with neither the token's own user is
            // returned. The login is compared with the stored record, before complete_user() fills
            // one in, so a user stored without a login is not found by it.
            const bool match = !login.empty() ? user.value("login", "") == login
                    : !id.empty()             ? user_id == id
                                              : user_id == grant.user_id;
            if (match) {
                data.push_back(complete_user(user));
            }
        }
        return data_response(200, std::move(data));
    }
    ServiceResponse response;
    // `response` is filled only when handle() returns true. An error answer from an endpoint
    // counts as handled too.
    if (rest.handle(request, url, grant.user_id, users_, response)) {
        return response;
    }
    return error_response(404, "Not Found", "no such endpoint " + request.method + " " + url.path);
}

// Presence in live_streams is what create_clip() and create_marker() take as being live. Calling
// this again for a live user replaces the whole record, so members of the earlier `stream` are not
// carried over.
void RestModel::set_live(const std::string &user_id, bool live, const json &stream) {
    if (!live) {
        live_streams.erase(user_id);
        return;
    }
    json record{{"id", "stream-" + user_id}, {"user_id", user_id}, {"user_login", "user" + user_id},
            {"user_name", "User " + user_id}, {"game_id", "509658"}, {"game_name", "Just Chatting"}, {"type", "live"},
            {"title", "Live now"}, {"viewer_count", 0}, {"started_at", "2026-01-01T12:00:00Z"}, {"language", "en"},
            {"thumbnail_url", "https://static.glimra.com/live/" + user_id + "-{width}x{height}.jpg"},
            {"tags", json::array()}, {"is_mature", false}};
    for (const auto &[key, value] : stream.items()) {
        record[key] = value;
    }
    live_streams[user_id] = record;
}

// An empty gifter_login means the subscription is no gift, and gifter_name is then ignored. A
// second call for the same broadcaster and user replaces the first record.
void RestModel::add_subscription(const std::string &broadcaster_id, const std::string &user_id, const std::string &tier,
        const std::string &gifter_login, const std::string &gifter_name) {
    json record{{"broadcaster_id", broadcaster_id}, {"broadcaster_login", "user" + broadcaster_id},
            {"broadcaster_name", "User " + broadcaster_id}, {"tier", tier}, {"is_gift", !gifter_login.empty()}};
    // The service only names a gifter for gifts.
    if (!gifter_login.empty()) {
        record["gifter_login"] = gifter_login;
        record["gifter_name"] = gifter_name;
    }
    subscriptions[{broadcaster_id, user_id}] = record;
}

// Entries need not arrive sorted: bits_leaderboard() ranks them per request. The order of adding
// matters only between equal scores.
void RestModel::add_leaderboard_entry(const std::string &user_id, const std::string &user_name, int64_t score) {
    leaderboard.push_back(
            json{{"user_id", user_id}, {"user_login", user_name}, {"user_name", user_name}, {"score", score}});
}

// Ids are not checked for duplicates. fulfill_entitlements() changes the first entry that matches
// both id and user.
void RestModel::add_entitlement(const std::string &id, const std::string &user_id, const std::string &game_id,
        const std::string &status) {
    entitlements.push_back(json{{"id", id}, {"benefit_id", "benefit-" + id}, {"timestamp", "2026-01-02T03:04:05Z"},
            {"user_id", user_id}, {"game_id", game_id}, {"fulfillment_status", status},
            {"last_updated", "2026-01-02T03:04:05Z"}});
}

// Fills in defaults but checks neither title nor cost; create_reward() does that before it calls
// this. The returned id is the one to use for redemptions and deletion.
std::string RestModel::add_reward(const std::string &broadcaster_id, const json &definition, bool manageable) {
    Reward reward{"reward-" + std::to_string(next_serial_++), broadcaster_id, reward_definition(definition),
            manageable};
    rewards.push_back(reward);
    return reward.id;
}

// The reward id is stored without looking it up. Adding the same redemption id again resets it to
// UNFULFILLED.
void RestModel::add_redemption(const std::string &id, const std::string &broadcaster_id, const std::string &reward_id) {
    redemptions[id] =
            json{{"id", id}, {"broadcaster_id", broadcaster_id}, {"reward_id", reward_id}, {"status", "UNFULFILLED"}};
}

// Method and path are compared together because several paths serve more than one method. A known
// path with another method falls through to false and so ends as 404, not 405.
bool RestModel::handle(const ServiceRequest &request, const ParsedUrl &url, const std::string &user_id,
        const std::map<std::string, json> &users, ServiceResponse &response) {
    const std::string &method = request.method;
    const std::string &path = url.path;
    if (method == "GET" && path == path_text(Paths::streams)) {
        response = streams(url, users);
    } else if (method == "GET" && path == path_text(Paths::user_subscriptions)) {
        response = subscription(url, user_id);
    } else if (method == "POST" && path == path_text(Paths::clips)) {
        response = create_clip(url, user_id);
    } else if (method == "GET" && path == path_text(Paths::clips)) {
        response = get_clip(url);
    } else if (method == "POST" && path == path_text(Paths::stream_markers)) {
        response = create_marker(request, user_id);
    } else if (method == "PATCH" && path == path_text(Paths::channels)) {
        response = modify_channel(request, url, user_id);
    } else if (method == "GET" && path == path_text(Paths::bits_leaderboard)) {
        response = bits_leaderboard(url);
    } else if (method == "GET" && path == path_text(Paths::drop_entitlements)) {
        response = get_entitlements(url, user_id);
    } else if (method == "PATCH" && path == path_text(Paths::drop_entitlements)) {
        response = fulfill_entitlements(request, user_id);
    } else if (method == "GET" && path == path_text(Paths::custom_rewards)) {
        response = list_rewards(url, user_id);
    } else if (method == "POST" && path == path_text(Paths::custom_rewards)) {
        response = create_reward(request, url, user_id);
    } else if (method == "DELETE" && path == path_text(Paths::custom_rewards)) {
        response = delete_reward(url, user_id);
    } else if (method == "PATCH" && path == path_text(Paths::custom_reward_redemptions)) {
        response = resolve_redemption(request, url, user_id);
    } else {
        return false;
    }
    return true;
}

// Values of one key are alternatives, while different keys must all match: two game_id values and
// one language select streams of either game in that language.
ServiceResponse RestModel::streams(const ParsedUrl &url, const std::map<std::string, json> &users) {
    const auto user_ids = all_values(url, "user_id");
    const auto user_logins = all_values(url, "user_login");
    const auto game_ids = all_values(url, "game_id");
    const auto languages = all_values(url, "language");
    std::vector<json> matches;
    for (const auto &[user_id, stream] : live_streams) {
        const auto user = users.find(user_id);
        // The login from the user records is preferred; the stream's own user_login serves only
        // for users without a record.
        const std::string login =
                user == users.end() ? stream.value("user_login", "") : user->second.value("login", "");
        if (listed(user_ids, user_id) && listed(user_logins, login) && listed(game_ids, stream.value("game_id", "")) &&
                listed(languages, stream.value("language", ""))) {
            matches.push_back(stream);
        }
    }
    // The cursor is the position of the next page.
    const std::string after = first_value(url.query, "after");
    // "page-40" is cut after the dash and read as 40. Without a dash, find() returns npos, adding
    // 1 wraps to 0 and the whole text is read as the number.
    const size_t start = after.empty() ? 0 : std::stoul(after.substr(after.find('-') + 1));
    const std::string first = first_value(url.query, "first");
    const size_t page = first.empty() ? 20 : std::stoul(first);
    json data = json::array();
    for (size_t i = start; i < matches.size() && i < start + page; ++i) {
        data.push_back(matches[i]);
    }
    json pagination = json::object();
    // With 45 matches and pages of 20, the cursors are "page-20" and "page-40", and the third page
    // has none because 40 + 20 is past the end. A cursor is a position in the current matches, so
    // streams that start or end between requests can shift the pages.
    if (start + page < matches.size()) {
        pagination["cursor"] = "page-" + std::to_string(start + page);
    }
    return ServiceResponse{200, json{{"data", data}, {"pagination", pagination}}.dump()};
}

// Users can ask only about themselves. Having no subscription is answered with 404, not with an
// empty list.
ServiceResponse RestModel::subscription(const ParsedUrl &url, const std::string &user_id) {
    if (first_value(url.query, "user_id") != user_id) {
        return forbidden("user_id");
    }
    const auto found = subscriptions.find({first_value(url.query, "broadcaster_id"), user_id});
    if (found == subscriptions.end()) {
        return error_response(404, "Not Found", "user has no subscription");
    }
    return data_response(200, json::array({found->second}));
}

// Answers 202 because the clip may not be ready yet: the client has the id and polls get_clip()
// until the clip appears.
ServiceResponse RestModel::create_clip(const ParsedUrl &url, const std::string &user_id) {
    const std::string broadcaster_id = first_value(url.query, "broadcaster_id");
    if (broadcaster_id != user_id) {
        return forbidden("broadcaster_id");
    }
    if (live_streams.count(broadcaster_id) == 0) {
        return error_response(404, "Not Found", "channel is offline");
    }
    // The wait is copied into the clip, so a later change of clip_lookups_until_ready affects only
    // clips created after it.
    Clip clip{"clip-" + std::to_string(next_serial_++), broadcaster_id, first_value(url.query, "has_delay") == "true",
            clip_lookups_until_ready};
    clips.push_back(clip);
    return data_response(202,
            json::array({{{"id", clip.id}, {"edit_url", "https://clips.glimra.com/" + clip.id + "/edit"}}}));
}

// An unknown clip and an unfinished one give the same empty list. The lookups themselves move a
// clip forward: with a count of 2, two requests come back empty and the third returns the clip.
ServiceResponse RestModel::get_clip(const ParsedUrl &url) {
    const std::string id = first_value(url.query, "id");
    const auto clip = std::find_if(clips.begin(), clips.end(), [&](const Clip &c) { return c.id == id; });
    if (clip == clips.end() || clip->lookups_until_ready > 0) {
        if (clip != clips.end()) {
            --clip->lookups_until_ready;
        }
        return data_response(200, json::array());
    }
    return data_response(200,
            json::array({{{"id", clip->id}, {"url", "https://clips.glimra.com/" + clip->id},
                    {"embed_url", "https://clips.glimra.com/embed?clip=" + clip->id},
                    {"broadcaster_id", clip->broadcaster_id}, {"created_at", "2026-01-01T12:30:00Z"},
                    {"thumbnail_url", "https://static.glimra.com/clips/" + clip->id + ".jpg"}, {"duration", 30}}}));
}

// The user is named in the body here, not in the query. Ownership is checked before the live
// state, so another user's channel gives 403 whether it is live or not.
ServiceResponse RestModel::create_marker(const ServiceRequest &request, const std::string &user_id) {
    const json body = json::parse(request.body);
    if (body.value("user_id", "") != user_id) {
        return forbidden("user_id");
    }
    if (live_streams.count(user_id) == 0) {
        return error_response(404, "Not Found", "channel is offline or has no VODs");
    }
    // The fixed position fits the default start time in set_live(): 12:00 to 12:10 is 600 seconds.
    json marker{{"id", "marker-" + std::to_string(next_serial_++)}, {"created_at", "2026-01-01T12:10:00Z"},
            {"description", body.value("description", "")}, {"position_seconds", 600}};
    markers.push_back(marker);
    return data_response(200, json::array({marker}));
}

ServiceResponse RestModel::modify_channel(const ServiceRequest &request, const ParsedUrl &url,
        const std::string &user_id) {
    const std::string broadcaster_id = first_value(url.query, "broadcaster_id");
    if (broadcaster_id != user_id) {
        return forbidden("broadcaster_id");
    }
    const json body = json::parse(request.body);
    // operator[] creates a null entry on the first change, which is turned into an object below.
    // Even an empty body therefore leaves a record for the channel.
    json &channel = channels[broadcaster_id];
    if (channel.is_null()) {
        channel = json::object();
    }
    if (body.is_object()) {
        // Merges into the earlier changes, so members that are not sent keep their values. A null
        // is stored as null and does not remove the member.
        for (const auto &[key, value] : body.items()) {
            channel[key] = value;
        }
    }
    return no_content();
}

ServiceResponse RestModel::bits_leaderboard(const ParsedUrl &url) {
    const std::string count = first_value(url.query, "count");
    const size_t limit = count.empty() ? 10 : std::stoul(count);
    // A copy is sorted, so the stored order survives. The stable sort keeps equal scores in the
    // order they were added: scores 50, 80 and 50 give rank 1 to the 80, rank 2 to the first 50
    // and rank 3 to the second.
    std::vector<json> ranked = leaderboard;
    std::stable_sort(ranked.begin(), ranked.end(),
            [](const json &a, const json &b) { return a.at("score").get<int64_t>() > b.at("score").get<int64_t>(); });
    json data = json::array();
    for (size_t i = 0; i < ranked.size() && i < limit; ++i) {
        json entry = ranked[i];
        entry["rank"] = i + 1;
        data.push_back(entry);
    }
    // The total counts the entries returned, after the limit has been applied.
    json answer{{"data", data}, {"total", data.size()}};
    const std::string period = first_value(url.query, "period");
    // The period only decides whether a date range is reported; it does not filter the scores.
    if (!period.empty() && period != "all") {
        answer["date_range"] = {{"started_at", "2026-01-05T00:00:00Z"}, {"ended_at", "2026-01-12T00:00:00Z"}};
    }
    return ServiceResponse{200, answer.dump()};
}

// Limited to the token's user whatever the query says; game and status narrow it further when
// given. All matches fit in one answer, so the pagination is empty.
ServiceResponse RestModel::get_entitlements(const ParsedUrl &url, const std::string &user_id) {
    const std::string game_id = first_value(url.query, "game_id");
    const std::string status = first_value(url.query, "fulfillment_status");
    json data = json::array();
    for (const auto &entitlement : entitlements) {
        if (entitlement.at("user_id") == user_id && (game_id.empty() || entitlement.at("game_id") == game_id) &&
                (status.empty() || entitlement.at("fulfillment_status") == status)) {
            data.push_back(entitlement);
        }
    }
    return ServiceResponse{200, json{{"data", data}, {"pagination", json::object()}}.dump()};
}

// Ids are handled one by one, so a request can succeed in part. If "a" belongs to the user and "b"
// to someone else, the answer is SUCCESS for "a" and NOT_FOUND for "b", just as for an unknown id.
ServiceResponse RestModel::fulfill_entitlements(const ServiceRequest &request, const std::string &user_id) {
    const json body = json::parse(request.body);
    const std::string status = body.at("fulfillment_status").get<std::string>();
    json done = json::array();
    json not_found = json::array();
    for (const auto &id : body.at("entitlement_ids")) {
        const auto found = std::find_if(entitlements.begin(), entitlements.end(),
                [&](const json &e) { return e.at("id") == id && e.at("user_id") == user_id; });
        if (found == entitlements.end()) {
            not_found.push_back(id);
        } else {
            (*found)["fulfillment_status"] = status;
            done.push_back(id);
        }
    }
    json results = json::array();
    // A group without ids is left out, so an empty request gives an empty list.
    if (!done.empty()) {
        results.push_back({{"status", "SUCCESS"}, {"ids", done}});
    }
    if (!not_found.empty()) {
        results.push_back({{"status", "NOT_FOUND"}, {"ids", not_found}});
    }
    return data_response(200, results);
}

ServiceResponse RestModel::list_rewards(const ParsedUrl &url, const std::string &user_id) {
    const std::string broadcaster_id = first_value(url.query, "broadcaster_id");
    if (broadcaster_id != user_id) {
        return forbidden("broadcaster_id");
    }
    // Any value other than "true", or none, lists all rewards of the channel.
    const bool only_manageable = first_value(url.query, "only_manageable_rewards") == "true";
    json data = json::array();
    for (const auto &reward : rewards) {
        if (reward.broadcaster_id == broadcaster_id && (reward.manageable || !only_manageable)) {
            data.push_back(reward_record(reward));
        }
    }
    return data_response(200, data);
}

ServiceResponse RestModel::create_reward(const ServiceRequest &request, const ParsedUrl &url,
        const std::string &user_id) {
    const std::string broadcaster_id = first_value(url.query, "broadcaster_id");
    if (broadcaster_id != user_id) {
        return forbidden("broadcaster_id");
    }
    // Defaults are filled in before the checks: a missing title becomes "" and is refused, while a
    // missing cost becomes 1 and passes.
    const json definition = reward_definition(json::parse(request.body));
    // Like the real service: titles are unique on a channel, and a reward costs at least 1.
    const bool taken = std::any_of(rewards.begin(), rewards.end(), [&](const Reward &reward) {
        // Titles are compared exactly, case included, and rewards that are not manageable count as
        // well.
        return reward.broadcaster_id == broadcaster_id && reward.definition.at("title") == definition.at("title");
    });
    if (taken) {
        return error_response(400, "Bad Request", "CREATE_CUSTOM_REWARD_DUPLICATE_REWARD");
    }
    if (definition.at("title") == "" || definition.at("cost").get<int64_t>() < 1) {
        return error_response(400, "Bad Request", "invalid reward");
    }
    add_reward(broadcaster_id, definition);
    // add_reward() appends, so back() is the new reward with its id. Its second pass through
    // reward_definition() changes nothing, because the definition is already complete.
    return data_response(200, json::array({reward_record(rewards.back())}));
}

ServiceResponse RestModel::delete_reward(const ParsedUrl &url, const std::string &user_id) {
    const std::string broadcaster_id = first_value(url.query, "broadcaster_id");
    if (broadcaster_id != user_id) {
        return forbidden("broadcaster_id");
    }
    const std::string id = first_value(url.query, "id");
    // A reward on another channel is treated as not found. The 403 below is kept for rewards of
    // this channel that are not manageable.
    const auto found = std::find_if(rewards.begin(), rewards.end(),
            [&](const Reward &reward) { return reward.id == id && reward.broadcaster_id == broadcaster_id; });
    if (found == rewards.end()) {
        return error_response(404, "Not Found", "no such reward");
    }
    if (!found->manageable) {
        return error_response(403, "Forbidden", "the reward belongs to another application");
    }
    // Redemptions of the reward stay stored, and resolve_redemption() does not need the reward to
    // exist.
    rewards.erase(found);
    return no_content();
}

ServiceResponse RestModel::resolve_redemption(const ServiceRequest &request, const ParsedUrl &url,
        const std::string &user_id) {
    const std::string broadcaster_id = first_value(url.query, "broadcaster_id");
    if (broadcaster_id != user_id) {
        return forbidden("broadcaster_id");
    }
    const auto found = redemptions.find(first_value(url.query, "id"));
    // The reward id must match the redemption's own. Once a redemption has another status,
    // resolving it again gives 404.
    if (found == redemptions.end() || found->second.at("reward_id") != first_value(url.query, "reward_id") ||
            found->second.at("status") != "UNFULFILLED") {
        return error_response(404, "Not Found", "no unfulfilled redemption with that id");
    }
    // The status is stored as sent, without a check against known values. Sending UNFULFILLED
    // would leave the redemption open.
    found->second["status"] = json::parse(request.body).at("status");
    return data_response(200, json::array({found->second}));
}

} // namespace GlimraTest
