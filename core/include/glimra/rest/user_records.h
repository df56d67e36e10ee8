#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace GlimraSDK {

struct UserInfo {
    std::u16string channel_id;
    std::u16string login_name;
    std::u16string display_name;
    std::u16string user_type;
    std::u16string broadcaster_type;
    std::u16string description;
    std::u16string profile_image_url;
    std::u16string offline_image_url;
    int64_t view_count = 0;
    std::u16string created_at;
    // Only sent when the token may read it; empty otherwise.
    std::u16string email;
};

// A default-constructed value stands for "not live".
struct StreamInfo {
    std::u16string id;
    std::u16string user_id;
    std::u16string user_login;
    std::u16string user_name;
    std::u16string game_id;
    std::u16string game_name;
    std::u16string type;
    std::u16string title;
    int64_t viewer_count = 0;
    std::u16string started_at;
    std::u16string language;
    std::u16string thumbnail_url;
    std::vector<std::u16string> tags;
    bool is_mature = false;
};

// Empty strings and lists, and a zero page size, leave a filter out.
struct StreamQuery {
    std::u16string after;
    int32_t first = 0;
    std::vector<std::u16string> game_ids;
    std::vector<std::u16string> languages;
    std::vector<std::u16string> user_ids;
    std::vector<std::u16string> user_logins;
};

struct StreamQueryResult {
    std::vector<StreamInfo> streams;
    // Empty on the last page.
    std::u16string pagination_cursor;
};

} // namespace GlimraSDK
