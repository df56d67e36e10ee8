/*
 * Compares custom rewards and converts them to and from the service's JSON. The two directions
 * differ in shape: a create request is flat, while a listed reward nests each limit in a setting
 * object with its own is_enabled. Reading flattens that nesting into CustomRewardDefinition, so
 * that same_reward can hold a listed reward against a wanted one field by field.
 */
#include "rest/custom_reward_definitions.h"

#include "glimra/json/utf.h"

namespace GlimraSDK {

namespace {

// The switches must agree, and the values count just when both are on. Off with 5 equals off with
// 10; on with 5 differs from on with 10, and on differs from off whatever the values. The prompt
// goes through here too, with the user input switch as its limit.
template <class T>
bool same_limit(bool enabled_a, T value_a, bool enabled_b, T value_b) {
    return enabled_a == enabled_b && (!enabled_a || value_a == value_b);
}

} // namespace

// This is a match, not a strict equality. A reward without a colour matches both a red and a blue
// one that otherwise agree, yet those two do not match each other, so it must not serve as a key
// for sorting or removing duplicates.
bool same_reward(const CustomRewardDefinition &a, const CustomRewardDefinition &b) {
    const bool both_coloured = !a.background_color.empty() && !b.background_color.empty();
    return a.title == b.title && a.cost == b.cost && a.is_enabled == b.is_enabled &&
            a.should_redemptions_skip_request_queue == b.should_redemptions_skip_request_queue &&
            (!both_coloured || a.background_color == b.background_color) &&
            same_limit(a.is_user_input_required, a.prompt, b.is_user_input_required, b.prompt) &&
            same_limit(a.is_max_per_stream_enabled, a.max_per_stream, b.is_max_per_stream_enabled, b.max_per_stream) &&
            same_limit(a.is_max_per_user_per_stream_enabled, a.max_per_user_per_stream,
                    b.is_max_per_user_per_stream_enabled, b.max_per_user_per_stream) &&
            same_limit(a.is_global_cooldown_enabled, a.global_cooldown_seconds, b.is_global_cooldown_enabled,
                    b.global_cooldown_seconds);
}

// Writes each field, including the values of limits that are switched off; the is_enabled flags
// beside them tell the service which ones apply.
Json reward_create_body(const CustomRewardDefinition &reward) {
    Json body;
    body.set("title", utf16_to_utf8(reward.title));
    body.set("cost", reward.cost);
    body.set("prompt", utf16_to_utf8(reward.prompt));
    body.set("is_enabled", reward.is_enabled);
    body.set("background_color", utf16_to_utf8(reward.background_color));
    body.set("is_user_input_required", reward.is_user_input_required);
    body.set("is_max_per_stream_enabled", reward.is_max_per_stream_enabled);
    body.set("max_per_stream", reward.max_per_stream);
    body.set("is_max_per_user_per_stream_enabled", reward.is_max_per_user_per_stream_enabled);
    body.set("max_per_user_per_stream", reward.max_per_user_per_stream);
    body.set("is_global_cooldown_enabled", reward.is_global_cooldown_enabled);
    body.set("global_cooldown_seconds", reward.global_cooldown_seconds);
    body.set("should_redemptions_skip_request_queue", reward.should_redemptions_skip_request_queue);
    return body;
}

// The list is local until the end, so a throw on one bad entry discards the entries already read.
// A caller gets the whole list or an error, never a shortened list that would make existing
// rewards look missing.
ExistingRewards read_existing_rewards(JsonBase &answer) {
    ExistingRewards rewards;
    answer.at("data").for_each_element([&](JsonRef &entry) {
        CustomRewardDefinition reward;
        reward.background_color = entry.at("background_color").as_u16string();
        reward.is_enabled = entry.at("is_enabled").as_bool();
        reward.cost = entry.at("cost").as_int();
        reward.title = entry.at("title").as_u16string();
        reward.prompt = entry.at("prompt").as_u16string();
        reward.is_user_input_required = entry.at("is_user_input_required").as_bool();
        // The limits sit one level deeper than the other fields: the switch and the value are both
        // read from the setting object.
        JsonRef per_stream = entry.at("max_per_stream_setting");
        reward.is_max_per_stream_enabled = per_stream.at("is_enabled").as_bool();
        reward.max_per_stream = static_cast<int32_t>(per_stream.at("max_per_stream").as_int());
        JsonRef per_user = entry.at("max_per_user_per_stream_setting");
        reward.is_max_per_user_per_stream_enabled = per_user.at("is_enabled").as_bool();
        reward.max_per_user_per_stream = static_cast<int32_t>(per_user.at("max_per_user_per_stream").as_int());
        JsonRef cooldown = entry.at("global_cooldown_setting");
        reward.is_global_cooldown_enabled = cooldown.at("is_enabled").as_bool();
        reward.global_cooldown_seconds = static_cast<int32_t>(cooldown.at("global_cooldown_seconds").as_int());
        reward.should_redemptions_skip_request_queue = entry.at("should_redemptions_skip_request_queue").as_bool();
        // The order of the list is the service's; the id is kept beside the definition because a
        // delete request needs it and same_reward ignores it.
        std::u16string id = entry.at("id").as_u16string();
        rewards.emplace_back(std::move(id), std::move(reward));
    });
    return rewards;
}

} // namespace GlimraSDK
