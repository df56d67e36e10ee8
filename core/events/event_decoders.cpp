/*
 * Turns the JSON of channel events into typed structs, with one public decoder for each kind of
 * payload and helpers for the parts they share. Required fields are read with at(), so a missing
 * key throws and the caller gets no half-filled event. Values that may be null or absent have
 * their own handling, and -1 stands for a number the event does not give.
 */
#include "events/event_decoders.h"

namespace GlimraSDK {

namespace {

// Matching is exact and case-sensitive. An unfamiliar status becomes Unknown instead of throwing,
// so the rest of the redemption still reaches the caller.
CustomRewardRedemptionState redemption_state(std::string_view status) {
    if (status == "unfulfilled") {
        return CustomRewardRedemptionState::Unfulfilled;
    }
    if (status == "fulfilled") {
        return CustomRewardRedemptionState::Fulfilled;
    }
    if (status == "canceled") {
        return CustomRewardRedemptionState::Canceled;
    }
    return CustomRewardRedemptionState::Unknown;
}

// Serves both the list of top contributions and the single last one, which share a shape. An
// unfamiliar type becomes Other and keeps its total.
CrowdSurgeContribution decode_contribution(JsonBase &contribution) {
    CrowdSurgeContribution result;
    result.user_id = contribution.at("user_id").as_u16string();
    result.user_name = contribution.at("user_name").as_u16string();
    const std::string_view type = contribution.at("type").as_string_view();
    result.type = type == "bits"     ? CrowdSurgeContributionType::Bits
            : type == "subscription" ? CrowdSurgeContributionType::Subscription
                                     : CrowdSurgeContributionType::Other;
    result.total = contribution.at("total").as_int();
    return result;
}

// An empty array gives an empty vector, but the key itself has to be there.
std::vector<CrowdSurgeContribution> decode_top_contributions(JsonBase &event) {
    std::vector<CrowdSurgeContribution> result;
    event.at("top_contributions").for_each_element([&](JsonRef &contribution) {
        result.push_back(decode_contribution(contribution));
    });
    return result;
}

// Fills only what progress and end events have in common. The caller sets the rest, including
// progress and goal, which are separate from the total read here.
void decode_crowd_surge_head(JsonBase &event, CrowdSurgeEvent &result) {
    result.crowd_surge_id = event.at("id").as_u16string();
    result.broadcaster_id = event.at("broadcaster_user_id").as_u16string();
    result.broadcaster_name = event.at("broadcaster_user_name").as_u16string();
    result.level = static_cast<int32_t>(event.at("level").as_int());
    result.total_points = event.at("total").as_int();
}

// Reads the four fields both subscription events carry; the public decoders add their own to the
// result.
ChannelSubscribeEvent decode_subscriber(JsonBase &event) {
    ChannelSubscribeEvent result;
    result.user_id = event.at("user_id").as_u16string();
    result.user_login = event.at("user_login").as_u16string();
    // The key user_name holds the display name; the login name comes from user_login.
    result.user_display_name = event.at("user_name").as_u16string();
    result.tier = event.at("tier").as_u16string();
    return result;
}

} // namespace

// The month counts are not part of what is read here, so they keep the struct's defaults.
ChannelSubscribeEvent decode_channel_subscribe(JsonBase &event) {
    ChannelSubscribeEvent result = decode_subscriber(event);
    result.is_gift = event.at("is_gift").as_bool();
    return result;
}

// is_gift is not read from this event and keeps the struct's default.
ChannelSubscribeEvent decode_subscription_message(JsonBase &event) {
    ChannelSubscribeEvent result = decode_subscriber(event);
    result.cumulative_months = static_cast<int32_t>(event.at("cumulative_months").as_int());
    // Null when the subscriber keeps the streak to themselves.
    JsonRef streak = event.at("streak_months");
    // Null becomes -1, which cannot be mistaken for a real count, and 5 stays 5. The null test has
    // to come before as_int, and the key must be present even when its value is null.
    result.streak_months = streak.value().is_null() ? -1 : static_cast<int32_t>(streak.as_int());
    result.duration_months = static_cast<int32_t>(event.at("duration_months").as_int());
    return result;
}

ChannelFollowEvent decode_channel_follow(JsonBase &event) {
    ChannelFollowEvent result;
    result.user_id = event.at("user_id").as_u16string();
    result.user_display_name = event.at("user_name").as_u16string();
    // Kept as the text received; times in these decoders are not parsed.
    result.followed_at = event.at("followed_at").as_u16string();
    return result;
}

ChannelCheerEvent decode_channel_cheer(JsonBase &event) {
    ChannelCheerEvent result;
    result.is_anonymous = event.at("is_anonymous").as_bool();
    // An anonymous cheer may name no user, so the id and name go through the nullable reader,
    // unlike the required message and bits.
    result.user_id = event.read_nullable_u16string("user_id");
    result.user_display_name = event.read_nullable_u16string("user_name");
    result.message = event.at("message").as_u16string();
    result.bits = event.at("bits").as_int();
    return result;
}

// Both ends of the raid are kept, so a receiver can compare its own id with them to tell an
// incoming raid from an outgoing one.
ChannelRaidEvent decode_channel_raid(JsonBase &event) {
    ChannelRaidEvent result;
    result.from_broadcaster_id = event.at("from_broadcaster_user_id").as_u16string();
    result.from_broadcaster_name = event.at("from_broadcaster_user_name").as_u16string();
    result.to_broadcaster_id = event.at("to_broadcaster_user_id").as_u16string();
    result.to_broadcaster_name = event.at("to_broadcaster_user_name").as_u16string();
    result.viewers = event.at("viewers").as_int();
    return result;
}

CustomRewardEvent decode_custom_reward(JsonBase &event) {
    CustomRewardEvent result;
    // The outer id names this one redemption; the id inside reward names the reward itself, which
    // many redemptions can share.
    result.redemption_id = event.at("id").as_u16string();
    result.broadcaster_id = event.at("broadcaster_user_id").as_u16string();
    result.broadcaster_name = event.at("broadcaster_user_name").as_u16string();
    // The plain user fields are the viewer who redeemed, while the broadcaster fields name the
    // channel.
    result.redeemer_id = event.at("user_id").as_u16string();
    result.redeemer_name = event.at("user_name").as_u16string();
    result.status = redemption_state(event.at("status").as_string_view());
    JsonRef reward = event.at("reward");
    result.custom_reward_id = reward.at("id").as_u16string();
    result.custom_reward_title = reward.at("title").as_u16string();
    result.custom_reward_cost = reward.at("cost").as_int();
    result.custom_reward_prompt = reward.at("prompt").as_u16string();
    result.redeemed_at = event.at("redeemed_at").as_u16string();
    return result;
}

// Leaves ended_at and cooldown_ends_at at their defaults, since only the end decoder reads them.
CrowdSurgeEvent decode_crowd_surge_progress(JsonBase &event) {
    CrowdSurgeEvent result;
    decode_crowd_surge_head(event, result);
    result.progress = event.at("progress").as_int();
    result.goal = event.at("goal").as_int();
    result.top_contributions = decode_top_contributions(event);
    // The service names no last contribution before the first one.
    auto &json = event.value();
    // Looked up with find because at() would throw on a missing key. An absent key and a null
    // value both leave last_contribution as the struct sets it up.
    const auto last = json.find("last_contribution");
    if (last != json.end() && !last->is_null()) {
        // decode_contribution takes a JsonBase, so the element found is wrapped first.
        JsonRef contribution(*last);
        result.last_contribution = decode_contribution(contribution);
    }
    result.started_at = event.at("started_at").as_u16string();
    result.expires_at = event.at("expires_at").as_u16string();
    return result;
}

CrowdSurgeEvent decode_crowd_surge_end(JsonBase &event) {
    CrowdSurgeEvent result;
    decode_crowd_surge_head(event, result);
    // No progress or goal is read for an ended surge; -1 keeps that apart from a real progress of
    // 0. expires_at and last_contribution stay at their defaults.
    result.progress = -1;
    result.goal = -1;
    result.top_contributions = decode_top_contributions(event);
    result.started_at = event.at("started_at").as_u16string();
    result.ended_at = event.at("ended_at").as_u16string();
    result.cooldown_ends_at = event.at("cooldown_ends_at").as_u16string();
    return result;
}

} // namespace GlimraSDK
