#include "events/notification_dispatcher.h"

#include "api/starts_with.h"

namespace GlimraSDK {

void NotificationDispatcher::dispatch(JsonBase &payload) {
    // Lives in the payload, which outlives the dispatch.
    std::string_view type;
    try {
        type = payload.at("subscription").at("type").as_string_view();
    } catch (const std::exception &) {
        // Untyped: falls through to the unknown-type line.
    }
    // An event of a stream's kind goes to its queue.
    if (queues_.push_notification(type, payload)) {
        return;
    }
    if (starts_with<char>(type, "channel.poll.")) {
        polls_.on_poll_notification(payload, type);
    } else if (starts_with<char>(type, "channel.prediction.")) {
        polls_.on_prediction_notification(payload, type);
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
