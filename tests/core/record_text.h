/*
 * Each `describe` hands the names and values of its fields to `fields`, which writes a "name:
 * value" line for each pair and picks a `show` overload by the type of the value. Lists and nested
 * records go from `show` back into `describe`, so their fields get lines of their own inside the
 * outer text. Order matters here: the templates find just the GlimraTest overloads declared above
 * them, because argument-dependent lookup searches the namespaces of the arguments, such as
 * GlimraSDK and std. A new `show` overload therefore belongs above `fields`.
 */
#pragma once

#include <cstddef>
#include <string>
#include <type_traits>
#include <vector>

#include "glimra/events/event_records.h"
#include "glimra/json/utf.h"
#include "glimra/rest/poll_records.h"
#include "glimra/rest/prediction_records.h"

namespace GlimraTest {

// A record as text, one field a line, so that a test compares whole records and a failure shows
// the field that differs. Each `describe` unpacks its record with a structured binding, which stops
// compiling when the record gains or loses a field.

inline std::string show(const std::u16string &value) {
    // The quotes make an empty string visible as "" and set text apart from numbers. Quotes and
    // line breaks inside the value are not escaped.
    return '"' + GlimraSDK::utf16_to_utf8(value) + '"';
}

// `bool` is arithmetic too, so the template below would also accept it and print 1 or 0. The
// non-template overload wins when both match exactly.
inline std::string show(bool value) {
    return value ? "true" : "false";
}

template <class Number>
std::enable_if_t<std::is_arithmetic_v<Number>, std::string> show(Number value) {
    return std::to_string(value);
}

// A scoped enum has no implicit conversion to a number, hence the cast. A difference shows as
// numbers, say 2 against 3, not as enumerator names. Enums are not arithmetic, so this template
// and the one above cannot both match.
template <class Enum>
std::enable_if_t<std::is_enum_v<Enum>, std::string> show(Enum value) {
    return std::to_string(static_cast<int>(value));
}

// The list template below calls `describe` on its elements and would not find overloads in this
// namespace that come after it. A record type that is to be held in a list needs its declaration
// here.
inline std::string describe(const GlimraSDK::CrowdSurgeContribution &record);
inline std::string describe(const GlimraSDK::PollChoiceInfo &record);
inline std::string describe(const GlimraSDK::PredictionOutcome &record);

// Elements keep their order, so lists with the same elements in another order compare as
// different. An empty list still gives its two brackets on separate lines.
template <class Element>
std::string show(const std::vector<Element> &list) {
    std::string text = "[\n";
    for (const Element &element : list) {
        text += "{\n" + describe(element) + "}\n";
    }
    return text + "]";
}

inline std::string show(const GlimraSDK::CrowdSurgeContribution &record) {
    return "{\n" + describe(record) + "}";
}

template <size_t Count, class... Values>
std::string fields(const char *const (&names)[Count], const Values &...values) {
    // Catches a missing or extra name, but not two names that changed places.
    static_assert(Count == sizeof...(Values), "one name for each field");
    std::string text;
    // The comma fold runs from left to right, so `index` moves through the names in step with the
    // values: names "votes" and "is_gift" with values 3 and true give "votes: 3" and then
    // "is_gift: true".
    size_t index = 0;
    ((text += std::string(names[index++]) + ": " + show(values) + "\n"), ...);
    return text;
}

inline std::string describe(const GlimraSDK::ChannelSubscribeEvent &record) {
    // Bindings follow the order of the members, not their names. If two members of the record swap
    // places, this still compiles but labels their values wrongly, so the order here and in the
    // record must be kept the same.
    const auto &[user_id, user_login, user_display_name, tier, is_gift, cumulative_months, streak_months,
            duration_months] = record;
    return fields({"user_id", "user_login", "user_display_name", "tier", "is_gift", "cumulative_months",
                          "streak_months", "duration_months"},
            user_id, user_login, user_display_name, tier, is_gift, cumulative_months, streak_months, duration_months);
}

inline std::string describe(const GlimraSDK::ChannelFollowEvent &record) {
    const auto &[user_id, user_display_name, followed_at] = record;
    return fields({"user_id", "user_display_name", "followed_at"}, user_id, user_display_name, followed_at);
}

inline std::string describe(const GlimraSDK::ChannelCheerEvent &record) {
    const auto &[is_anonymous, user_id, user_display_name, message, bits] = record;
    return fields({"is_anonymous", "user_id", "user_display_name", "message", "bits"}, is_anonymous, user_id,
            user_display_name, message, bits);
}

inline std::string describe(const GlimraSDK::ChannelRaidEvent &record) {
    const auto &[from_broadcaster_id, from_broadcaster_name, to_broadcaster_id, to_broadcaster_name, viewers] = record;
    return fields({"from_broadcaster_id", "from_broadcaster_name", "to_broadcaster_id", "to_broadcaster_name",
                          "viewers"},
            from_broadcaster_id, from_broadcaster_name, to_broadcaster_id, to_broadcaster_name, viewers);
}

inline std::string describe(const GlimraSDK::CustomRewardEvent &record) {
    const auto &[redemption_id, broadcaster_id, redeemer_id, broadcaster_name, redeemer_name, user_input, status,
            custom_reward_id, custom_reward_title, custom_reward_cost, custom_reward_prompt, redeemed_at] = record;
    return fields({"redemption_id", "broadcaster_id", "redeemer_id", "broadcaster_name", "redeemer_name", "user_input",
                          "status", "custom_reward_id", "custom_reward_title", "custom_reward_cost",
                          "custom_reward_prompt", "redeemed_at"},
            redemption_id, broadcaster_id, redeemer_id, broadcaster_name, redeemer_name, user_input, status,
            custom_reward_id, custom_reward_title, custom_reward_cost, custom_reward_prompt, redeemed_at);
}

inline std::string describe(const GlimraSDK::CrowdSurgeContribution &record) {
    const auto &[user_id, user_name, type, total] = record;
    return fields({"user_id", "user_name", "type", "total"}, user_id, user_name, type, total);
}

inline std::string describe(const GlimraSDK::CrowdSurgeEvent &record) {
    // The two contribution fields are printed with the fields of each contribution inside them, so
    // a difference deep in a contribution also shows up in the text of the event.
    const auto &[crowd_surge_id, broadcaster_id, broadcaster_name, level, total_points, progress, goal, started_at,
            expires_at, ended_at, cooldown_ends_at, top_contributions, last_contribution] = record;
    return fields({"crowd_surge_id", "broadcaster_id", "broadcaster_name", "level", "total_points", "progress", "goal",
                          "started_at", "expires_at", "ended_at", "cooldown_ends_at", "top_contributions",
                          "last_contribution"},
            crowd_surge_id, broadcaster_id, broadcaster_name, level, total_points, progress, goal, started_at,
            expires_at, ended_at, cooldown_ends_at, top_contributions, last_contribution);
}

inline std::string describe(const GlimraSDK::PollChoiceInfo &record) {
    const auto &[id, title, votes, channel_points_votes] = record;
    return fields({"id", "title", "votes", "channel_points_votes"}, id, title, votes, channel_points_votes);
}

inline std::string describe(const GlimraSDK::PollInfo &record) {
    const auto &[id, broadcaster_id, title, choices, channel_points_voting_enabled, channel_points_per_vote, status,
            started_at, ended_at] = record;
    return fields({"id", "broadcaster_id", "title", "choices", "channel_points_voting_enabled",
                          "channel_points_per_vote", "status", "started_at", "ended_at"},
            id, broadcaster_id, title, choices, channel_points_voting_enabled, channel_points_per_vote, status,
            started_at, ended_at);
}

inline std::string describe(const GlimraSDK::PredictionOutcome &record) {
    const auto &[id, title, users, channel_points, color] = record;
    return fields({"id", "title", "users", "channel_points", "color"}, id, title, users, channel_points, color);
}

inline std::string describe(const GlimraSDK::PredictionInfo &record) {
    const auto &[id, broadcaster_id, title, winning_outcome_id, outcomes, status, created_at, ended_at, locked_at] =
            record;
    return fields({"id", "broadcaster_id", "title", "winning_outcome_id", "outcomes", "status", "created_at",
                          "ended_at", "locked_at"},
            id, broadcaster_id, title, winning_outcome_id, outcomes, status, created_at, ended_at, locked_at);
}

} // namespace GlimraTest
