#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "../rest/custom_reward_records.h"

namespace GlimraSDK {

// 8-bit and open: a kind outside these comes from scripts and is refused
// when a stream is opened or closed.
enum class EventStreamKind : uint8_t {
    Subscription = 0,
    Follower = 1,
    Cheer = 2,
    CustomRewardRedemption = 3,
    CrowdSurge = 4,
    ChannelRaid = 5,
};

// Where the live-event session stands. Connecting is the first attempt after a login;
// Reconnecting is every attempt after a lost or refused connection.
enum class ConnectionState : uint8_t {
    Disconnected = 0,
    Connecting = 1,
    Connected = 2,
    Reconnecting = 3,
};

enum class CrowdSurgeContributionType : uint8_t {
    Bits = 0,
    Subscription = 1,
    Other = 2,
};

struct EventStreamRequest {
    EventStreamKind kind = EventStreamKind::Subscription;
};

// Tokens are counted per kind, so a stream is only identified by both.
struct EventStreamDesc {
    EventStreamKind kind = EventStreamKind::Subscription;
    int32_t token = 0;
};

// Covers new subscriptions and resubscription messages; the fields of the
// other form keep their defaults.
struct ChannelSubscribeEvent {
    std::u16string user_id;
    std::u16string user_login;
    std::u16string user_display_name;
    std::u16string tier;
    bool is_gift = false;
    int32_t cumulative_months = 0;
    // -1 when the subscriber keeps the streak private.
    int32_t streak_months = 0;
    int32_t duration_months = 0;
};

struct ChannelFollowEvent {
    std::u16string user_id;
    std::u16string user_display_name;
    std::u16string followed_at;
};

struct ChannelCheerEvent {
    bool is_anonymous = false;
    // Both empty for an anonymous cheer.
    std::u16string user_id;
    std::u16string user_display_name;
    std::u16string message;
    int64_t bits = 0;
};

// Raids into the channel and out of it share this record.
struct ChannelRaidEvent {
    std::u16string from_broadcaster_id;
    std::u16string from_broadcaster_name;
    std::u16string to_broadcaster_id;
    std::u16string to_broadcaster_name;
    int64_t viewers = 0;
};

struct CustomRewardEvent {
    std::u16string redemption_id;
    std::u16string broadcaster_id;
    std::u16string redeemer_id;
    std::u16string broadcaster_name;
    std::u16string redeemer_name;
    // The notification's text is not taken over; always empty.
    std::u16string user_input;
    CustomRewardRedemptionState status = CustomRewardRedemptionState::Unknown;
    std::u16string custom_reward_id;
    std::u16string custom_reward_title;
    int64_t custom_reward_cost = 0;
    std::u16string custom_reward_prompt;
    std::u16string redeemed_at;
};

struct CrowdSurgeContribution {
    std::u16string user_id;
    std::u16string user_name;
    CrowdSurgeContributionType type = CrowdSurgeContributionType::Bits;
    int64_t total = 0;
};

// One record for progress and end: progress and goal are -1 once the surge
// has ended, and each form leaves the other's time stamps empty.
struct CrowdSurgeEvent {
    std::u16string crowd_surge_id;
    std::u16string broadcaster_id;
    std::u16string broadcaster_name;
    int32_t level = 0;
    int64_t total_points = 0;
    int64_t progress = 0;
    int64_t goal = 0;
    std::u16string started_at;
    std::u16string expires_at;
    std::u16string ended_at;
    std::u16string cooldown_ends_at;
    std::vector<CrowdSurgeContribution> top_contributions;
    // Default when the service names none.
    CrowdSurgeContribution last_contribution;
};

} // namespace GlimraSDK
