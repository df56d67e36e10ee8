#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "simulated_service/service_http.h"

namespace GlimraTest {

// The API host's channel state: streams, subscriptions, clips, markers,
// channel info, the bits leaderboard, drop entitlements, custom rewards and
// their redemptions. Tests set it up with the commands and check the state
// the requests left behind.
class RestModel {
public:
    struct Clip {
        std::string id;
        std::string broadcaster_id;
        bool has_delay = false;
        // Lookups answered with an empty list before the clip is listed.
        int lookups_until_ready = 0;
    };

    struct Reward {
        std::string id;
        std::string broadcaster_id;
        // The create-request form of the definition.
        nlohmann::json definition;
        // Rewards made by another application are listed but not ours to manage.
        bool manageable = true;
    };

    // Commands.
    // Starts or ends the user's stream; `stream` overrides fields of the stream record.
    void set_live(const std::string &user_id, bool live, const nlohmann::json &stream = nlohmann::json::object());
    void add_subscription(const std::string &broadcaster_id, const std::string &user_id, const std::string &tier,
            const std::string &gifter_login = "", const std::string &gifter_name = "");
    void add_leaderboard_entry(const std::string &user_id, const std::string &user_name, int64_t score);
    void add_entitlement(const std::string &id, const std::string &user_id, const std::string &game_id,
            const std::string &status = "CLAIMED");
    // A reward that exists before the test starts; returns its id.
    std::string add_reward(const std::string &broadcaster_id, const nlohmann::json &definition, bool manageable = true);
    void add_redemption(const std::string &id, const std::string &broadcaster_id, const std::string &reward_id);

    // Lookups a new clip needs before it is listed.
    int clip_lookups_until_ready = 0;

    // State.
    std::map<std::string, nlohmann::json> live_streams; // by user id
    std::map<std::pair<std::string, std::string>, nlohmann::json> subscriptions; // by (broadcaster id, user id)
    std::vector<Clip> clips;
    std::vector<nlohmann::json> markers;
    std::map<std::string, nlohmann::json> channels; // by broadcaster id
    std::vector<nlohmann::json> leaderboard;
    std::vector<nlohmann::json> entitlements;
    std::vector<Reward> rewards;
    std::map<std::string, nlohmann::json> redemptions; // by id

    // Routes one authenticated request of `user_id`; nothing when no route matches.
    bool handle(const ServiceRequest &request, const ParsedUrl &url, const std::string &user_id,
            const std::map<std::string, nlohmann::json> &users, ServiceResponse &response);

private:
    ServiceResponse streams(const ParsedUrl &url, const std::map<std::string, nlohmann::json> &users);
    ServiceResponse subscription(const ParsedUrl &url, const std::string &user_id);
    ServiceResponse create_clip(const ParsedUrl &url, const std::string &user_id);
    ServiceResponse get_clip(const ParsedUrl &url);
    ServiceResponse create_marker(const ServiceRequest &request, const std::string &user_id);
    ServiceResponse modify_channel(const ServiceRequest &request, const ParsedUrl &url, const std::string &user_id);
    ServiceResponse bits_leaderboard(const ParsedUrl &url);
    ServiceResponse get_entitlements(const ParsedUrl &url, const std::string &user_id);
    ServiceResponse fulfill_entitlements(const ServiceRequest &request, const std::string &user_id);
    ServiceResponse list_rewards(const ParsedUrl &url, const std::string &user_id);
    ServiceResponse create_reward(const ServiceRequest &request, const ParsedUrl &url, const std::string &user_id);
    ServiceResponse delete_reward(const ParsedUrl &url, const std::string &user_id);
    ServiceResponse resolve_redemption(const ServiceRequest &request, const ParsedUrl &url, const std::string &user_id);

    int next_serial_ = 1;
};

// The full user record the service sends for a stored one: missing keys get defaults.
nlohmann::json complete_user(const nlohmann::json &user);

} // namespace GlimraTest
