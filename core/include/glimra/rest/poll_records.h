#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace GlimraSDK {

// Invalid stands for any state text the service sends that we do not know.
enum class PollStatus : uint8_t {
    Active = 0,
    Completed = 1,
    Terminated = 2,
    Archived = 3,
    Moderated = 4,
    Invalid = 5,
};

struct PollDefinition {
    std::u16string title;
    std::vector<std::u16string> choices;
    int64_t duration = 0; // seconds
    bool bits_voting_enabled = false;
    int32_t bits_per_vote = 0;
    bool channel_points_voting_enabled = false;
    int32_t channel_points_per_vote = 0;
};

struct PollChoiceInfo {
    std::u16string id;
    std::u16string title;
    // Counts every voting method, channel points included.
    int64_t votes = 0;
    int64_t channel_points_votes = 0;
};

struct PollInfo {
    std::u16string id;
    std::u16string broadcaster_id;
    std::u16string title;
    std::vector<PollChoiceInfo> choices;
    bool channel_points_voting_enabled = false;
    int32_t channel_points_per_vote = 0;
    PollStatus status = PollStatus::Active;
    std::u16string started_at;
    // Empty while the poll runs.
    std::u16string ended_at;
};

struct EndPollRequest {
    std::u16string broadcaster_id;
    std::u16string poll_id;
    // False archives the poll, hiding it from viewers at once.
    bool show_results = false;
};

} // namespace GlimraSDK
