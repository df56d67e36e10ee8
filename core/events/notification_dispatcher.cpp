#include "events/notification_dispatcher.h"

#include "api/starts_with.h"
#include "events/event_decoders.h"

namespace GlimraSDK {

void NotificationDispatcher::dispatch(JsonBase &payload) {
    // Lives in the payload, which outlives the dispatch.
    std::string_view type;
    try {
        type = payload.at("subscription").at("type").as_string_view();
    } catch (const std::exception &) {
        // Untyped: falls through to the unknown-type line.
    }
    if (starts_with<char>(type, "channel.poll.")) {
        polls_.on_poll_notification(payload, type);
    } else if (starts_with<char>(type, "channel.prediction.")) {
        polls_.on_prediction_notification(payload, type);
    } else if (type == "channel.channel_points_custom_reward_redemption.add" ||
            type == "channel.channel_points_custom_reward_redemption.update") {
        JsonRef event = payload.at("event");
        queues_.push(decode_custom_reward(event));
    } else if (type == "channel.subscribe") {
        JsonRef event = payload.at("event");
        queues_.push(decode_channel_subscribe(event));
    } else if (type == "channel.subscription.message") {
        JsonRef event = payload.at("event");
        queues_.push(decode_subscription_message(event));
    } else if (type == "channel.follow") {
        JsonRef event = payload.at("event");
        queues_.push(decode_channel_follow(event));
    } else if (type == "channel.cheer") {
        JsonRef event = payload.at("event");
        queues_.push(decode_channel_cheer(event));
    } else if (type == "channel.raid") {
        JsonRef event = payload.at("event");
        queues_.push(decode_channel_raid(event));
    } else if (type == "channel.crowd_surge.progress") {
        JsonRef event = payload.at("event");
        queues_.push(decode_crowd_surge_progress(event));
    } else if (type == "channel.crowd_surge.end") {
        JsonRef event = payload.at("event");
        queues_.push(decode_crowd_surge_end(event));
    } else if (type == "stream.online" || type == "stream.offline") {
        JsonRef event = payload.at("event");
        own_channel_.on_stream_online_or_offline(event);
    } else if (type == "channel.update") {
        JsonRef event = payload.at("event");
        own_channel_.on_channel_update(event);
    } else if (type == "user.update") {
        JsonRef event = payload.at("event");
        own_channel_.on_user_update(event);
    } else {
        log_.write(LogLevel::Debug, "[RL] got unknown RL notification: %s", std::string(type));
    }
}

} // namespace GlimraSDK
