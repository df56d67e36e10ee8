#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace GlimraSDK {

// The default doubles as the answer for "not subscribed".
struct UserSubscriptionCheckResult {
    std::u16string tier;
    std::u16string gifter_login;
    std::u16string gifter_name;
    bool is_gift = false;
    bool is_subscribed = false;
};

struct ClipInfo {
    std::u16string id;
    std::u16string url;
    std::u16string embed_url;
    std::u16string created_at;
    std::u16string thumbnail_url;
    int64_t duration = 0; // seconds
};

struct StreamMarkerInfo {
    std::u16string id;
    std::u16string created_at;
    std::u16string description;
    int64_t position_seconds = 0;
};

// Empty strings and a negative delay leave the channel's value as it is, so
// a default request changes nothing.
struct ModifyChannelInfoRequest {
    std::u16string game_id;
    std::u16string language;
    std::u16string title;
    int32_t delay = -1;
    std::vector<std::u16string> tags;
    // Sends an empty tag list too, which clears the channel's tags.
    bool force_update_tags = false;
};

// Zero count and empty strings fall back to the service's defaults.
struct BitsLeaderboardRequest {
    int32_t count = 0;
    std::u16string period;
    std::u16string started_at;
    std::u16string user_id;
};

struct BitsLeaderboardEntry {
    std::u16string user_id;
    std::u16string user_name;
    int64_t rank = 0;
    int64_t score = 0;
};

struct BitsLeaderboard {
    std::vector<BitsLeaderboardEntry> data;
    std::u16string started_at;
    std::u16string ended_at;
};

} // namespace GlimraSDK
