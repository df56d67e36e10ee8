/*
 * Builds JSON payloads for follow and cheer events, varying only the follower's id or the bits;
 * for example, follow_event("7") gives login "fan7" and name "Fan 7".
 */
#pragma once

#include <cstdint>
#include <string>

#include <nlohmann/json.hpp>

namespace GlimraTest {

// Events on the channel of user 1001 ("streamer"), as the service sends them.
inline nlohmann::json follow_event(const std::string &user_id) {
    return {{"user_id", user_id}, {"user_login", "fan" + user_id}, {"user_name", "Fan " + user_id},
            {"broadcaster_user_id", "1001"}, {"broadcaster_user_login", "streamer"},
            {"broadcaster_user_name", "Streamer"}, {"followed_at", "2026-12-13T12:00:00Z"}};
}

// The amount appears twice and stays in step: 100 gives the message "Cheer100" and the number 100
// in `bits`.
inline nlohmann::json cheer_event(int64_t bits) {
    return {{"is_anonymous", false}, {"user_id", "2002"}, {"user_login", "cheerer"}, {"user_name", "Cheerer"},
            {"broadcaster_user_id", "1001"}, {"broadcaster_user_login", "streamer"},
            {"broadcaster_user_name", "Streamer"}, {"message", "Cheer" + std::to_string(bits)}, {"bits", bits}};
}

} // namespace GlimraTest
