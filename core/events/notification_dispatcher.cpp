#include "api/glimra_sdk_api_impl.h"
#include "events/event_decoders.h"

namespace GlimraSDK {

namespace {

bool starts_with(std::string_view text, std::string_view prefix) {
    return text.substr(0, prefix.size()) == prefix;
}

} // namespace

void GlimraSDKApiImpl::dispatch_notification(JsonBase &payload) {
    Lock lock(api_lock_);
    std::string type;
    try {
        type = std::string(payload.at("subscription").at("type").as_string_view());
    } catch (const std::exception &) {
        // Untyped: falls through to the unknown-type line.
    }
    if (starts_with(type, "channel.poll.")) {
        on_poll_notification(payload, type);
    } else if (starts_with(type, "channel.prediction.")) {
        on_prediction_notification(payload, type);
    } else if (type == "channel.channel_points_custom_reward_redemption.add" ||
            type == "channel.channel_points_custom_reward_redemption.update") {
        JsonRef event = payload.at("event");
        events_.custom_reward_events.push(decode_custom_reward(event));
    } else if (type == "channel.subscribe") {
        JsonRef event = payload.at("event");
        events_.subscribe_events.push(decode_channel_subscribe(event));
    } else if (type == "channel.subscription.message") {
        JsonRef event = payload.at("event");
        events_.subscribe_events.push(decode_subscription_message(event));
    } else if (type == "channel.follow") {
        JsonRef event = payload.at("event");
        events_.follow_events.push(decode_channel_follow(event));
    } else if (type == "channel.cheer") {
        JsonRef event = payload.at("event");
        events_.cheer_events.push(decode_channel_cheer(event));
    } else if (type == "channel.raid") {
        JsonRef event = payload.at("event");
        events_.raid_events.push(decode_channel_raid(event));
    } else if (type == "channel.crowd_surge.progress") {
        JsonRef event = payload.at("event");
        events_.crowd_surge_events.push(decode_crowd_surge_progress(event));
    } else if (type == "channel.crowd_surge.end") {
        JsonRef event = payload.at("event");
        events_.crowd_surge_events.push(decode_crowd_surge_end(event));
    } else if (type == "stream.online" || type == "stream.offline") {
        JsonRef event = payload.at("event");
        on_stream_online_or_offline(event);
    } else if (type == "channel.update") {
        JsonRef event = payload.at("event");
        on_channel_update(event);
    } else if (type == "user.update") {
        JsonRef event = payload.at("event");
        on_user_update(event);
    } else {
        log(0, "[RL] got unknown RL notification: %s", type);
    }
}

} // namespace GlimraSDK
