#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace GlimraSDK {

// Shared by redemption events and resolve requests; 8-bit and open because
// scripts may pass any value, which the resolve operation then refuses.
enum class CustomRewardRedemptionState : uint8_t {
    Unknown = 0,
    Unfulfilled = 1,
    Fulfilled = 2,
    Canceled = 3,
};

struct CustomRewardDefinition {
    std::u16string title;
    int64_t cost = 0;
    std::u16string prompt;
    // A reward nobody switched off is live.
    bool is_enabled = true;
    std::u16string background_color;
    bool is_user_input_required = false;
    bool is_max_per_stream_enabled = false;
    int32_t max_per_stream = 0;
    bool is_max_per_user_per_stream_enabled = false;
    int32_t max_per_user_per_stream = 0;
    bool is_global_cooldown_enabled = false;
    int32_t global_cooldown_seconds = 0;
    bool should_redemptions_skip_request_queue = false;
};

struct CustomRewardList {
    std::vector<CustomRewardDefinition> rewards;
};

struct CustomRewardResolveRequest {
    std::u16string redemption_id;
    std::u16string custom_reward_id;
    std::u16string broadcaster_id;
    // Only Fulfilled and Canceled can be sent.
    CustomRewardRedemptionState resolution = CustomRewardRedemptionState::Unknown;
};

} // namespace GlimraSDK
