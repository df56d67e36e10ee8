#pragma once

#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "core_fixture.h"
#include "sample_events.h"

namespace GlimraTest {

// Logged in as user 1001 with the service answering and the event session
// welcomed; the four built-in subscriptions are registered.
class EventTest : public CoreTest {
protected:
    void SetUp() override { start_logged_in(); }

    SimulatedRelayo &relayo() { return service.relayo; }
    std::string session() const { return service.relayo.newest_session_id(); }

    // A notification to the streamer's channel, sent the way the host sends it.
    std::vector<std::string> emit(const std::string &type, const nlohmann::json &event,
            const std::string &condition_key = "broadcaster_user_id") {
        auto ids = relayo().notify(type, event, {{condition_key, "1001"}});
        platform->run_until_idle();
        return ids;
    }

    // Another user logs in with a device code, after whatever ended the first login.
    void log_in_as_second_user() {
        service.add_user({{"id", "2002"}, {"login", "second"}, {"display_name", "Second"}});
        log_in_as("2002");
    }

    // The current session registered follows of the second user, and a follow of each user
    // reaches `stream` only for the second one.
    void expect_follows_of_the_second_user_only(const GlimraSDK::EventStreamDesc &stream,
            const std::string &first_user_follower, const std::string &second_user_follower) {
        const auto *current = relayo().session(session());
        ASSERT_NE(current, nullptr);
        bool follow_registered_for_new_user = false;
        for (const auto &entry : current->subscriptions) {
            follow_registered_for_new_user |= entry.second.type == "channel.follow" &&
                    entry.second.condition.value("broadcaster_user_id", "") == "2002";
        }
        EXPECT_TRUE(follow_registered_for_new_user);

        relayo().notify("channel.follow", follow_event(first_user_follower), {{"broadcaster_user_id", "1001"}});
        relayo().notify("channel.follow", follow_event(second_user_follower), {{"broadcaster_user_id", "2002"}});
        platform->run_until_idle();
        Outcome<GlimraSDK::ChannelFollowEvent> events;
        api->wait_for_channel_follow_event(stream, events.resolve(), events.reject());
        api->wait_for_channel_follow_event(stream, events.resolve(), events.reject());
        ASSERT_EQ(events.values.size(), 1u);
        EXPECT_EQ(events.values[0].user_id, GlimraSDK::utf8_to_utf16(second_user_follower));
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
        api->close_event_stream(
                desc, [] {}, [](const std::exception &) {});
        platform->run_until_idle();
    }
};

} // namespace GlimraTest
