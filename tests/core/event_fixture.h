#pragma once

#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "core_fixture.h"

namespace GlimraTest {

// Logged in as user 1001 with the service answering and the event session
// welcomed; the four built-in subscriptions are registered.
class EventTest : public CoreTest {
protected:
    void SetUp() override {
        serve();
        store_login();
        start();
        platform->run_until_idle();
    }

    SimulatedRelayo &relayo() { return service.relayo; }
    std::string session() const { return service.relayo.newest_session_id(); }

    // A notification to the streamer's channel, sent the way the host sends it.
    std::vector<std::string> emit(const std::string &type, const nlohmann::json &event,
            const std::string &condition_key = "broadcaster_user_id") {
        auto ids = relayo().notify(type, event, {{condition_key, "1001"}});
        platform->run_until_idle();
        return ids;
    }

    // The notification text for the session's registration of `type`, for
    // tests that place copies on connections themselves.
    std::string notification(const std::string &type, const nlohmann::json &event, const std::string &message_id) {
        const auto *current = relayo().session(session());
        for (const auto &entry : current->subscriptions) {
            if (entry.second.type == type) {
                return relayo().notification_message(entry.second, session(), event, message_id);
            }
        }
        ADD_FAILURE() << "no registration of " << type;
        return {};
    }

    GlimraSDK::EventStreamDesc open(GlimraSDK::EventStreamKind kind) {
        Outcome<GlimraSDK::EventStreamDesc> desc;
        api->subscribe_to_event_stream({kind}, desc.resolve(), desc.reject());
        platform->run_until_idle();
        return desc.values.at(0);
    }

    void close(const GlimraSDK::EventStreamDesc &desc) {
        api->close_event_stream(desc, [] {}, [](const std::exception &) {});
        platform->run_until_idle();
    }

    size_t count_log(const std::string &text) const {
        size_t count = 0;
        for (const auto &line : platform->log_lines()) {
            count += line.text == text ? 1 : 0;
        }
        return count;
    }

    std::vector<std::string> log_texts(const std::string &prefix) const {
        std::vector<std::string> texts;
        for (const auto &line : platform->log_lines()) {
            if (line.text.rfind(prefix, 0) == 0) {
                texts.push_back(line.text);
            }
        }
        return texts;
    }

    std::vector<std::string> urls_sent_since(size_t first) const {
        std::vector<std::string> urls;
        for (size_t i = first; i < platform->requests().size(); ++i) {
            urls.push_back(platform->requests()[i].url);
        }
        return urls;
    }
};

inline nlohmann::json follow_event(const std::string &user_id) {
    return {{"user_id", user_id}, {"user_login", "fan" + user_id}, {"user_name", "Fan " + user_id},
            {"broadcaster_user_id", "1001"}, {"broadcaster_user_login", "streamer"},
            {"broadcaster_user_name", "Streamer"}, {"followed_at", "2026-12-13T12:00:00Z"}};
}

inline nlohmann::json cheer_event(int64_t bits) {
    return {{"is_anonymous", false}, {"user_id", "2002"}, {"user_login", "cheerer"}, {"user_name", "Cheerer"},
            {"broadcaster_user_id", "1001"}, {"broadcaster_user_login", "streamer"},
            {"broadcaster_user_name", "Streamer"}, {"message", "Cheer" + std::to_string(bits)}, {"bits", bits}};
}

} // namespace GlimraTest
