// A long run of the event session on the manual clock: thousands of notifications across
// switchovers, restarts, keepalive gaps, duplicate bursts and a change of user.
#include <algorithm>
#include <functional>
#include <map>

#include "event_fixture.h"

namespace GlimraTest {
namespace {

using GlimraSDK::ChannelFollowEvent;

// Every event id is booked in wanted or unwanted before its notification goes out, and the reader
// counts arrivals in received. The helpers only stir up trouble and add ids; the verdict comes
// from comparing the three at the end of the test.
class EventSoak : public EventTest {
protected:
    void SetUp() override {
        EventTest::SetUp();
        stream = open(GlimraSDK::EventStreamKind::Follower);
        // Reads every event as it arrives, the way a script's loop does.
        track = [this](const ChannelFollowEvent &event) {
            // Counting by id makes a repeated delivery show up as a count of 2 instead of
            // vanishing.
            ++received[GlimraSDK::utf16_to_utf8(event.user_id)];
            // The callback hands itself over again, so the reader keeps a wait pending for as long
            // as events come.
            api->wait_for_channel_follow_event(stream, track, [](const std::exception &) {});
        };
        api->wait_for_channel_follow_event(stream, track, [](const std::exception &) {});
    }

    // A fresh event id for `user`; the event counts as expected unless the user is logged out.
    std::string next_event(const std::string &user, bool expected = true) {
        // The serial is shared by all users and never reset, so no id repeats. A count above 1
        // therefore means a second delivery, not two events with the same id.
        const std::string id = user + "-" + std::to_string(++serial);
        if (expected) {
            ++wanted[id];
        } else {
            unwanted.push_back(id);
        }
        return id;
    }

    void emit_for(const std::string &user, bool expected = true) {
        relayo().notify("channel.follow", follow_event(next_event(user, expected)), {{"broadcaster_user_id", user}});
    }

    // The arrival value picks where the event lands during the switchover: 0 on the connection
    // before the newest, 1 on the newest, 2 on all of them. In the last case it is still booked
    // once, so the copies must collapse into one.
    void switchover(const std::string &user, int arrival) {
        relayo().request_reconnect(session());
        // The replacement connection has to exist before newest_connection() is read below.
        platform->run_until_idle();
        if (arrival == 2) {
            relayo().duplicate_on_all_connections = true;
            emit_for(user);
            // Cleared at once, so that only this one notification is doubled.
            relayo().duplicate_on_all_connections = false;
        } else {
            const std::string id = next_event(user);
            const int connection = arrival == 0 ? relayo().newest_connection() - 1 : relayo().newest_connection();
            relayo().send_raw(connection, notification("channel.follow", follow_event(id), "s-" + id));
        }
        platform->advance(300);
        emit_for(user);
        // Past the old socket's drain.
        platform->advance(10000);
    }

    // Counts log lines, so it depends on the wording of that message. The number only grows, which
    // is why callers take it before the disturbance and wait for it to rise.
    size_t sessions_welcomed() const { return log_texts("got relayo token: ").size(); }

    // Until the next session is welcomed and its types registered.
    void await_new_session(size_t welcomed_before) {
        // Gives up after 60 seconds of manual time, in steps of one second.
        for (int second = 0; second < 60 && sessions_welcomed() == welcomed_before; ++second) {
            platform->advance(1000);
        }
        // A failure here leaves only this function; the caller carries on.
        ASSERT_GT(sessions_welcomed(), welcomed_before);
    }

    void restart_after_close(const std::string &user) {
        const size_t welcomed = sessions_welcomed();
        relayo().close_connection(relayo().newest_connection());
        await_new_session(welcomed);
        emit_for(user);
    }

    void keepalive_gap(const std::string &user) {
        const size_t welcomed = sessions_welcomed();
        relayo().silent = true;
        // One second longer than the keepalive: a setting of 10 would give 11000 ms of silence.
        platform->advance(relayo().keepalive_seconds * 1000 + 1000);
        // The relay speaks again before the wait, so that the next session is not starved in turn.
        relayo().silent = false;
        await_new_session(welcomed);
        emit_for(user);
    }

    void duplicate_burst(const std::string &user) {
        // One id for four identical messages, sent at 0, 1500, 3000 and 4500 ms, so exactly one
        // may reach the reader.
        const std::string id = next_event(user);
        const std::string text = notification("channel.follow", follow_event(id), "d-" + id);
        for (int copy = 0; copy < 4; ++copy) {
            relayo().send_raw(relayo().newest_connection(), text);
            platform->advance(1500);
        }
    }

    // Each round sends six plain events and then one disturbance, chosen by the round number. With
    // 200 rounds the first two kinds run 34 times and the others 33, which books 1200 + 202 + 99 =
    // 1501 events.
    void run_rounds(const std::string &user, int rounds) {
        for (int round = 0; round < rounds; ++round) {
            for (int i = 0; i < 6; ++i) {
                emit_for(user);
            }
            switch (round % 6) {
                case 0:
                    switchover(user, 0);
                    break;
                case 1:
                    switchover(user, 1);
                    break;
                case 2:
                    switchover(user, 2);
                    break;
                case 3:
                    restart_after_close(user);
                    break;
                case 4:
                    keepalive_gap(user);
                    break;
                default:
                    duplicate_burst(user);
                    break;
            }
            platform->run_until_idle();
        }
    }

    void log_in_and_await_session(const std::string &user) {
        const size_t welcomed = sessions_welcomed();
        log_in_as(user);
        await_new_session(welcomed);
    }

    GlimraSDK::EventStreamDesc stream;
    // A member, because the lambda passes it on by name long after SetUp has returned.
    std::function<void(const ChannelFollowEvent &)> track;
    std::map<std::string, int> received;
    std::map<std::string, int> wanted;
    std::vector<std::string> unwanted;
    int serial = 0;
};

TEST_F(EventSoak, EveryEventArrivesOnceForTheLoggedInUserAndNoneOfTheFormerUsers) {
    run_rounds("1001", 200);

    // A log-out while a switchover is connecting, with the old user's events still coming.
    relayo().request_reconnect(session());
    // A single step instead of running until idle, so that the log-out falls in the middle of the
    // switchover.
    platform->websockets.run_one(platform->now_ms());
    api->log_out([] {}, [](const std::exception &) {});
    for (int i = 0; i < 50; ++i) {
        emit_for("1001", false);
        platform->advance(200);
    }
    service.add_user({{"id", "2002"}, {"login", "second"}, {"display_name", "Second"}});
    log_in_and_await_session("2002");
    // The former user's events are now sent while the second user's session is up.
    for (int i = 0; i < 20; ++i) {
        emit_for("1001", false);
    }
    run_rounds("2002", 200);
    platform->run_until_idle();

    // Two runs of 1501 events book 3002 ids. The floor keeps the checks below from passing on a
    // nearly empty map.
    EXPECT_GE(wanted.size(), 2000u);
    std::vector<std::string> lost;
    std::vector<std::string> doubled;
    for (const auto &[id, count] : wanted) {
        const int got = received.count(id) != 0 ? received.at(id) : 0;
        if (got == 0) {
            lost.push_back(id);
        } else if (got > 1) {
            doubled.push_back(id);
        }
    }
    // The streamed text is evaluated only when the check fails, so front() is not called on an
    // empty vector.
    EXPECT_TRUE(lost.empty()) << lost.size() << " lost, first " << lost.front();
    EXPECT_TRUE(doubled.empty()) << doubled.size() << " doubled, first " << doubled.front();
    for (const std::string &id : unwanted) {
        EXPECT_EQ(received.count(id), 0u) << id << " reached a stream after the log-out";
    }
}

} // namespace
} // namespace GlimraTest
