/*
 * Builds the JSON texts the benchmarks feed to the core: users answers of a chosen size and cheer
 * notifications with a chosen chat length. A notification is rendered once by the simulated relayo
 * with a placeholder id, whose position is recorded so that later deliveries only overwrite digits
 * in place.
 */
#include "service_texts.h"

#include <nlohmann/json.hpp>

#include <stdexcept>

namespace GlimraBench {

std::string user_object(int index) {
    // Index 0 gives id 100000, the user the benchmarks ask for.
    const std::string id = std::to_string(100000 + index);
    return nlohmann::json{{"id", id}, {"login", "streamer" + id}, {"display_name", "Streamer " + id}, {"type", ""},
            {"broadcaster_type", "partner"},
            {"description",
                    "Speedruns of classic platformers, late-night puzzle games and a weekly charity "
                    "stream. Clips and schedule on the channel page; be kind in chat."},
            {"profile_image_url", "https://static-cdn.glimra.com/user-images/" + id + "-profile_image-300x300.png"},
            {"offline_image_url",
                    "https://static-cdn.glimra.com/user-images/" + id + "-channel_offline_image-1920x1080.png"},
            {"view_count", 1234567}, {"created_at", "2016-12-14T20:32:28Z"},
            {"email", "streamer" + id + "@example.com"}}
            .dump();
}

std::string users_body(int count) {
    std::string body = "{\"data\":[";
    for (int i = 0; i < count; ++i) {
        // The comma goes before each user but the first, so a count of 0 still yields a valid
        // empty array.
        body += (i == 0 ? "" : ",") + user_object(i);
    }
    return body + "]}";
}

NumberedNotification<std::string> cheer_notification_of(GlimraTest::SimulatedRelayo &relayo, int chat_length) {
    static const std::string first_id = "00000000-0000-4000-8000-000000000000";
    const auto *session = relayo.session(relayo.newest_session_id());
    for (const auto &entry : session->subscriptions) {
        if (entry.second.type == "channel.cheer") {
            NumberedNotification<std::string> notification;
            notification.text = relayo.notification_message(entry.second, session->id,
                    nlohmann::json::parse(cheer_event(chat_length)), first_id);
            // renumber writes eight decimal digits from this position, so number 42 turns the id's
            // first group into 00000042.
            notification.id_at = notification.text.find(first_id);
            return notification;
        }
    }
    throw std::runtime_error("no cheer registration");
}

std::string cheer_event(int message_length) {
    std::string message = "Cheer500 ";
    // Padding overshoots and the resize cuts it to the exact length: for 20, the 9-character
    // prefix grows to 21 and loses one. A length below 9 shortens the prefix itself.
    while (message.size() < static_cast<size_t>(message_length)) {
        message += "What a run! ";
    }
    message.resize(message_length);
    return nlohmann::json{{"is_anonymous", false}, {"user_id", "2002"}, {"user_login", "cheerer"},
            {"user_name", "Cheerer"}, {"broadcaster_user_id", "1001"}, {"broadcaster_user_login", "streamer"},
            {"broadcaster_user_name", "Streamer"}, {"message", message}, {"bits", 500}}
            .dump();
}

} // namespace GlimraBench
