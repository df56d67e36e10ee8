/*
 * Runs the event session against a simulated service and a clock that the tests move by hand. A
 * session opens a socket once a user is known, expects a welcome, registers its subscriptions and
 * then reads notifications until silence, an error or a close makes it start over after a delay. A
 * reconnect request moves it to a new socket without registering again, while the old one is read
 * for ten more seconds. The tests pin the timeouts to the millisecond by advancing to one before
 * the limit and then by one more. Later parts cover which reconnect addresses are followed,
 * log-outs at awkward moments and the connection state the API reports.
 */
#include "event_fixture.h"

#include "api/backoff.h"
#include "events/recent_notification_ids.h"

namespace GlimraTest {
namespace {

using GlimraSDK::ChannelFollowEvent;
using GlimraSDK::EventStreamKind;

// Compared as a whole with the registration log, so the order counts too: the entries are expected
// sorted by type.
const std::vector<std::string> builtin_registrations = {"POST channel.update", "POST stream.offline",
        "POST stream.online", "POST user.update"};

// All of this has already happened in SetUp, which logs in; the body just looks at the results.
TEST_F(EventTest, ConnectsOnceTheUserIsKnownAndRegistersTheBuiltInTypes) {
    EXPECT_EQ(platform->websockets.opened_urls(), std::vector<std::string>{"wss://relayo.glimra.com/ws"});
    EXPECT_TRUE(platform->logged(0, "successfully connected to relayo"));
    EXPECT_TRUE(platform->logged(0, "got relayo token: session-1"));
    EXPECT_EQ(relayo().registration_log, builtin_registrations);
    EXPECT_EQ(relayo().subscribed_types("session-1").size(), 4u);
}

// Built on CoreTest rather than EventTest, so that the test decides when the login happens.
class EventSessionStart : public CoreTest {};

// Without a user no socket is opened, even after 30 seconds. A stream can still be taken, and its
// type is registered together with the built-in four once the login gives the session a user.
TEST_F(EventSessionStart, WaitsForALoginAndRegistersWhatWasTakenMeanwhile) {
    serve();
    start();
    platform->advance(30000);
    EXPECT_TRUE(platform->websockets.opened_urls().empty());
    Outcome<GlimraSDK::EventStreamDesc> desc;
    api->subscribe_to_event_stream({EventStreamKind::Cheer}, desc.resolve(), desc.reject());
    // Resolved without running the platform first, so opening a stream doesn't wait for the
    // service.
    ASSERT_EQ(desc.values.size(), 1u);
    EXPECT_TRUE(service.relayo.registration_log.empty());

    log_in_as("1001");
    EXPECT_EQ(platform->websockets.opened_urls().size(), 1u);
    EXPECT_EQ(service.relayo.registration_log,
            (std::vector<std::string>{"POST channel.cheer", "POST channel.update", "POST stream.offline",
                    "POST stream.online", "POST user.update"}));
}

// With a keepalive interval of 10 seconds the deadline is 11 seconds after the last message:
// nothing at 10999 ms, a timeout at 11000. The restart follows 1000 ms later.
TEST_F(EventTest, KeepalivesKeepTheSessionAndSilenceRestartsItAfterTheIntervalPlusOneSecond) {
    const size_t lines = platform->log_lines().size();
    platform->advance(60000);
    EXPECT_EQ(platform->log_lines().size(), lines) << "keepalives are silent";
    EXPECT_EQ(relayo().accepted_connections(), 1u);

    relayo().silent = true;
    platform->advance(10999);
    EXPECT_EQ(count_log("Relayo error: websocket receive timed out"), 0u);
    platform->advance(1);
    EXPECT_EQ(count_log("Relayo error: websocket receive timed out"), 1u);
    // Has to come before the restart, or the new connection would get no welcome.
    relayo().silent = false;
    platform->advance(999);
    EXPECT_EQ(relayo().accepted_connections(), 1u);
    platform->advance(1);
    EXPECT_EQ(relayo().accepted_connections(), 2u);
    EXPECT_TRUE(platform->logged(0, "got relayo token: session-2"));
    EXPECT_EQ(relayo().subscribed_types("session-2").size(), 4u);
}

// A connection without a welcome has no interval yet, so it gets 10 seconds of its own. The 30 set
// here don't count until a welcome brings them.
TEST_F(EventTest, AWelcomeTimeoutOfItsOwnAppliesBeforeTheFirstWelcome) {
    relayo().keepalive_seconds = 30;
    relayo().close_connection(relayo().newest_connection());
    relayo().silent = true;
    platform->advance(1000);
    ASSERT_EQ(relayo().accepted_connections(), 2u);
    platform->advance(9999);
    EXPECT_EQ(count_log("Relayo error: websocket receive timed out"), 0u);
    platform->advance(1);
    EXPECT_EQ(count_log("Relayo error: websocket receive timed out"), 1u);

    // The next welcome's interval governs from then on. The second failure in a row waits two seconds.
    relayo().silent = false;
    // With no keepalives the welcome is the last message, so the 31 seconds of 30 plus 1 run from
    // there.
    relayo().automatic_keepalives = false;
    platform->advance(2000);
    // Number three, since the silent connection had used up session-2 although its welcome never
    // arrived.
    ASSERT_TRUE(platform->logged(0, "got relayo token: session-3"));
    platform->advance(30999);
    EXPECT_EQ(count_log("Relayo error: websocket receive timed out"), 1u);
    platform->advance(1);
    EXPECT_EQ(count_log("Relayo error: websocket receive timed out"), 2u);
}

// The delays double with each failure in a row: 1000, 2000, 4000 and then 8000 ms. A welcome
// resets them, which the last close shows by being retried after 1000 again.
TEST_F(EventTest, AServerThatClosesOrRefusesIsRetriedWithGrowingDelaysUntilAWelcome) {
    relayo().refuse_connections(3);
    relayo().close_connection(relayo().newest_connection());
    platform->run_until_idle();
    EXPECT_EQ(count_log("Relayo error: websocket closed"), 1u);
    const int64_t delays[] = {1000, 2000, 4000};
    for (size_t attempt = 0; attempt < 3; ++attempt) {
        platform->advance(delays[attempt] - 1);
        // The login's own connection is the first URL. One millisecond before each retry the count
        // must still be what the attempts so far explain.
        EXPECT_EQ(platform->websockets.opened_urls().size(), attempt + 1);
        platform->advance(1);
        EXPECT_EQ(count_log("Relayo error: websocket connection failed: connection refused"), attempt + 1);
    }
    platform->advance(7999);
    EXPECT_EQ(platform->websockets.opened_urls().size(), 4u);
    platform->advance(1);
    // Refused connections get no session, so the first one accepted after them is number two.
    EXPECT_TRUE(platform->logged(0, "got relayo token: session-2"));

    // The welcome started the delays over.
    relayo().close_connection(relayo().newest_connection());
    platform->advance(1000);
    EXPECT_TRUE(platform->logged(0, "got relayo token: session-3"));
}

// The growing delay is a ceiling and the real delay is drawn below it. This draw returns half plus
// one: 501 ms for a ceiling of 1000, then 1001 ms for 2000.
TEST_F(EventTest, RestartDelaysAreDrawnUpToTheirCeiling) {
    std::vector<int32_t> ceilings;
    GlimraSDK::set_backoff_draw([&](int32_t ceiling_ms) {
        ceilings.push_back(ceiling_ms);
        return ceiling_ms / 2 + 1;
    });
    relayo().refuse_connections(1);
    // The close is the first failure and the refused attempt the second, which gives the two
    // ceilings.
    relayo().close_connection(relayo().newest_connection());
    platform->advance(501);
    EXPECT_EQ(platform->websockets.opened_urls().size(), 2u);
    // The second delay is 1001 ms, so after 1000 there is still no third URL.
    platform->advance(1000);
    EXPECT_EQ(platform->websockets.opened_urls().size(), 2u);
    platform->advance(1);
    EXPECT_TRUE(platform->logged(0, "got relayo token: session-2"));
    EXPECT_EQ(ceilings, (std::vector<int32_t>{1000, 2000}));
}

// A message that parses but makes no sense now, such as an unknown type or a second welcome, is
// logged at level 3 and the socket stays in use. Text that isn't JSON ends the connection and
// restarts the session.
TEST_F(EventTest, UnusableMessagesRestartTheSessionWhileOddOnesAreSkipped) {
    const int first = relayo().newest_connection();
    relayo().send_raw(first, R"({"metadata":{"message_type":"session_bogus"},"payload":{}})");
    relayo().send_raw(first, R"({"metadata":{"message_type":"session_welcome"},"payload":{}})");
    platform->run_until_idle();
    EXPECT_TRUE(platform->logged(3, "Unimplemented message_type: session_bogus"));
    EXPECT_TRUE(platform->logged(3, "Unimplemented message_type: session_welcome"));
    EXPECT_TRUE(relayo().connection_open(first));

    relayo().send_raw(first, "not json\nsecond line");
    platform->run_until_idle();
    const auto errors = log_texts("Relayo error: ");
    ASSERT_EQ(errors.size(), 1u);
    // rfind with position 0 tests whether the text starts with the prefix.
    EXPECT_EQ(errors[0].rfind("Relayo error: [json.exception.parse_error", 0), 0u) << errors[0];
    EXPECT_EQ(errors[0].find('\n'), std::string::npos) << "only the first line is logged";
    EXPECT_FALSE(relayo().connection_open(first));
    platform->advance(1000);
    EXPECT_TRUE(platform->logged(0, "got relayo token: session-2"));
}

// Here the type is known but comes at the wrong time: a keepalive is fine later on, yet as the
// first message it is an error.
TEST_F(EventTest, AFirstMessageThatIsNoWelcomeRestarts) {
    relayo().send_welcomes = false;
    relayo().close_connection(relayo().newest_connection());
    platform->advance(1000);
    relayo().send_raw(relayo().newest_connection(),
            R"({"metadata":{"message_type":"session_keepalive"},"payload":{}})");
    platform->run_until_idle();
    EXPECT_TRUE(platform->logged(3, "Relayo error: expected session_welcome, but got something else"));
    relayo().send_welcomes = true;
    // Two seconds, since the close and the wrong first message are two failures with no welcome
    // between them.
    platform->advance(2000);
    EXPECT_TRUE(platform->logged(0, "got relayo token: session-3"));
}

// The same id is sent at 0, 3 and 11 seconds: the second copy is dropped, the third delivered. At
// 11 seconds the dropped copy is just 8 seconds old, so the ten seconds run from the first arrival
// and a duplicate doesn't extend them.
TEST_F(EventTest, DuplicatesWithinTenSecondsAreDropped) {
    const auto stream = open(EventStreamKind::Follower);
    const std::string text = notification("channel.follow", follow_event("7"), "same-id");
    const int connection = relayo().newest_connection();
    relayo().send_raw(connection, text);
    platform->advance(3000);
    relayo().send_raw(connection, text);
    platform->run_until_idle();
    EXPECT_EQ(count_log("[RL] Dropping duplicate message"), 1u);

    platform->advance(8000);
    relayo().send_raw(connection, text);
    platform->run_until_idle();
    EXPECT_TRUE(platform->logged(0, "[RL] Clearing out id same-id"));
    EXPECT_EQ(count_log("[RL] Dropping duplicate message"), 1u);

    Outcome<ChannelFollowEvent> events;
    for (int i = 0; i < 3; ++i) {
        api->wait_for_channel_follow_event(stream, events.resolve(), events.reject());
    }
    // Three waits, two events: the third wait would have caught the dropped copy.
    EXPECT_EQ(events.values.size(), 2u);
}

// With the lowest shown level at 1, lines of level 0 must not be handed to the platform at all.
// The test provokes one such line, the clearing of an old id, and one duplicate warning that still
// has to appear.
TEST_F(EventTest, LinesNobodyShowsAreNotSent) {
    platform->lowest_shown_log_level = 1;
    // Lines from the login came before the level was changed, so the loop below starts after them.
    const size_t earlier_lines = platform->log_lines().size();
    open(EventStreamKind::Follower);
    const std::string text = notification("channel.follow", follow_event("7"), "same-id");
    relayo().send_raw(relayo().newest_connection(), text);
    // Past the ten seconds, so the next copy makes the session forget the id, and the one after it
    // is a duplicate again.
    platform->advance(11000);
    relayo().send_raw(relayo().newest_connection(), text);
    relayo().send_raw(relayo().newest_connection(), text);
    platform->run_until_idle();
    EXPECT_EQ(count_log("[RL] Dropping duplicate message"), 1u);
    for (size_t i = earlier_lines; i < platform->log_lines().size(); ++i) {
        EXPECT_NE(platform->log_lines()[i].level, 0) << platform->log_lines()[i].text;
    }
}

// remember returns true for an id it didn't hold and false for one it did. One id more than the
// cap is added, so id-0 has to go while id-1 stays.
TEST(RecentNotificationIds, AtTheCapTheOldestIdsAreForgottenFirst) {
    using GlimraSDK::RecentNotificationIds;
    FakePlatform platform;
    const GlimraSDK::Log log(platform);
    RecentNotificationIds ids(log);
    // The time never moves, so an id can leave because of the cap but not because of its age.
    const std::chrono::steady_clock::time_point now{};
    const auto id = [](size_t number) { return "id-" + std::to_string(number); };
    for (size_t i = 0; i <= RecentNotificationIds::cap; ++i) {
        ASSERT_TRUE(ids.remember(id(i), now));
    }
    EXPECT_TRUE(platform.logged(0, "[RL] Clearing out id id-0"));
    EXPECT_FALSE(ids.remember(id(1), now));
    EXPECT_FALSE(ids.remember(id(RecentNotificationIds::cap), now));
    // Asked last, since taking id-0 back at the cap pushes out the next oldest, id-1.
    EXPECT_TRUE(ids.remember(id(0), now));
}

// The envelope is readable and just the event is missing, so the damage is limited to one
// notification: it is logged and dropped, and the next one on the same socket is delivered.
TEST_F(EventTest, AnUnreadableNotificationIsDroppedAndTheSessionGoesOn) {
    const auto stream = open(EventStreamKind::Follower);
    const int connection = relayo().newest_connection();
    nlohmann::json broken = nlohmann::json::parse(notification("channel.follow", follow_event("7"), "a"));
    broken["payload"].erase("event");
    relayo().send_raw(connection, broken.dump());
    relayo().send_raw(connection, notification("channel.follow", follow_event("8"), "b"));
    platform->run_until_idle();
    EXPECT_TRUE(
            platform->logged(2, "[RL] Dropping an Relayo notification that couldn't be read: Missing JSON key: event"));
    Outcome<ChannelFollowEvent> events;
    api->wait_for_channel_follow_event(stream, events.resolve(), events.reject());
    ASSERT_EQ(events.values.size(), 1u);
    EXPECT_EQ(events.values[0].user_id, u"8");
    EXPECT_TRUE(relayo().connection_open(connection));
}

// Where the copies of a notification arrive during a switchover.
enum class Arrival { OldSocket, NewSocket, BothSockets };

// Also used to build test names, so the texts have to be made of letters, digits or underscores.
// The return after the switch is for values outside the enumeration.
const char *name_of(Arrival arrival) {
    switch (arrival) {
        case Arrival::OldSocket:
            return "OldSocket";
        case Arrival::NewSocket:
            return "NewSocket";
        case Arrival::BothSockets:
            return "BothSockets";
    }
    return "?";
}

// GoogleTest finds this by argument-dependent lookup and prints the name in failure messages
// instead of a bare number.
void PrintTo(Arrival arrival, std::ostream *os) {
    *os << name_of(arrival);
}

class Switchover : public EventTest, public ::testing::WithParamInterface<Arrival> {};

// Whichever socket brings it, the notification must arrive once. During the drain both sockets are
// read, and copies are recognized by their message id.
TEST_P(Switchover, DeliversANotificationExactlyOnce) {
    const auto stream = open(EventStreamKind::Follower);
    const size_t registrations = relayo().registration_log.size();
    const int old_connection = relayo().newest_connection();
    relayo().request_reconnect(session());
    platform->run_until_idle();
    const int new_connection = relayo().newest_connection();
    ASSERT_NE(new_connection, old_connection);
    EXPECT_TRUE(platform->logged(0, "successfully switched to new relayo websocket"));
    // The switched-to socket's own welcome is not a new session.
    EXPECT_TRUE(platform->logged(3, "Unimplemented message_type: session_welcome"));
    // The session itself moves to the new socket, so its subscriptions go on and nothing is
    // registered again.
    EXPECT_EQ(relayo().registration_log.size(), registrations);

    // Built once, so both sockets carry the same message id; with two ids the copies would count
    // as two events.
    const std::string text = notification("channel.follow", follow_event("42"), "switch-1");
    if (GetParam() != Arrival::NewSocket) {
        relayo().send_raw(old_connection, text);
    }
    platform->advance(500);
    if (GetParam() != Arrival::OldSocket) {
        relayo().send_raw(new_connection, text);
    }
    platform->run_until_idle();

    Outcome<ChannelFollowEvent> events;
    api->wait_for_channel_follow_event(stream, events.resolve(), events.reject());
    // Would receive a second copy. It stays pending instead and is the wait that takes event 43 at
    // the end.
    api->wait_for_channel_follow_event(stream, events.resolve(), events.reject());
    ASSERT_EQ(events.values.size(), 1u);
    EXPECT_EQ(events.values[0].user_id, u"42");

    // The old socket is read for ten seconds after the switch, then closed.
    platform->advance(9499);
    // 500 ms passed between the two sends and 9499 since, so this is 9999 ms after the switch; the
    // next millisecond completes the ten seconds.
    EXPECT_TRUE(relayo().connection_open(old_connection));
    platform->advance(1);
    EXPECT_FALSE(relayo().connection_open(old_connection));
    EXPECT_TRUE(
            platform->logged(0, "Error on old websocket during switchover, closing it: websocket receive timed out"));
    // The end of the drain is reported as such and not as a session error, so it triggers no
    // restart.
    EXPECT_TRUE(log_texts("Relayo error: ").empty());

    // The session carries on on the new socket.
    emit("channel.follow", follow_event("43"));
    ASSERT_EQ(events.values.size(), 2u);
    EXPECT_EQ(events.values[1].user_id, u"43");
}

INSTANTIATE_TEST_SUITE_P(Events, Switchover,
        ::testing::Values(Arrival::OldSocket, Arrival::NewSocket, Arrival::BothSockets),
        [](const auto &info) { return std::string(name_of(info.param)); });

// An early close of the old socket just ends the drain. The new socket carries the session, so no
// error is logged and one socket stays open.
TEST_F(EventTest, TheOldSocketIsClosedWhenTheServerClosesItDuringTheDrain) {
    const int old_connection = relayo().newest_connection();
    relayo().request_reconnect(session());
    platform->run_until_idle();
    relayo().close_connection(old_connection);
    platform->run_until_idle();
    EXPECT_TRUE(platform->logged(0, "Error on old websocket during switchover, closing it: websocket closed"));
    EXPECT_TRUE(log_texts("Relayo error: ").empty());
    EXPECT_EQ(platform->websockets.open_socket_count(), 1u);
}

// The address is on the right host, so it is followed, but the service knows no such session. The
// switch fails and the session starts over with a new id after the usual first delay.
TEST_F(EventTest, AnUnreachableReconnectAddressRestartsFromScratch) {
    relayo().request_reconnect(session(), "wss://relayo.glimra.com/ws?reconnect=session-404");
    platform->run_until_idle();
    EXPECT_TRUE(platform->logged(2, "[RL] Failed to switch websockets. Disconnecting and starting over."));
    EXPECT_TRUE(platform->logged(3, "Relayo error: websocket connection failed: no session to reconnect to"));
    platform->advance(1000);
    EXPECT_TRUE(platform->logged(0, "got relayo token: session-2"));
}

// One reconnect address and whether the session may go there.
struct ReconnectCase {
    // Becomes the suffix of the test name, so it may hold only letters, digits and underscores.
    const char *name;
    // Starts the session in proxy mode, which changes the origin that addresses are compared with.
    bool proxy;
    std::string url;
    bool followed;
};

void PrintTo(const ReconnectCase &c, std::ostream *os) {
    *os << c.url;
}

class ReconnectAddress : public EventTest, public ::testing::WithParamInterface<ReconnectCase> {
protected:
    // Replaces the plain login of EventTest, since the origin is settled when the session starts.
    void SetUp() override { start_logged_in(GetParam().proxy); }
};

// A reconnect may move the session only within the origin it is on: the service's own host over
// wss://, or in proxy mode the RelayoProxy's loopback address.
TEST_P(ReconnectAddress, IsFollowedOnlyWithinTheOriginOfTheSession) {
    const ReconnectCase c = GetParam();
    relayo().request_reconnect(session(), c.url);
    platform->run_until_idle();
    const auto &urls = platform->websockets.opened_urls();
    // A refused address isn't an error: the session carries on where it is and doesn't restart.
    EXPECT_TRUE(log_texts("Relayo error: ").empty());
    if (c.followed) {
        ASSERT_EQ(urls.size(), 2u);
        EXPECT_EQ(urls[1], c.url);
    } else {
        const std::string expected = "[RL] Not following session_reconnect to " + c.url + ": only " +
                (c.proxy ? "ws://127.0.0.1:25708" : "wss://relayo.glimra.com:443") +
                " is followed. Staying on this socket until it closes.";
        EXPECT_TRUE(platform->logged(2, expected)) << expected;
        // Longer than the first restart delay, so a restart set off by the refusal would show up
        // as a second URL.
        platform->advance(5000);
        EXPECT_EQ(urls.size(), 1u);
        EXPECT_TRUE(platform->websockets.is_open(1));
    }
}

// An address passes when scheme, host and port all match, with or without the default port spelled
// out. A host that merely begins with the expected name is refused. Text before an @ is user
// information and not the host, so those addresses are refused as well. The proxy's port isn't the
// default of its scheme, so it has to be given.
INSTANTIATE_TEST_SUITE_P(Events, ReconnectAddress,
        ::testing::Values(ReconnectCase{"Wss", false, "wss://relayo.glimra.com/ws?reconnect=session-1", true},
                ReconnectCase{"WssWithItsPort", false, "wss://relayo.glimra.com:443/ws?reconnect=session-1", true},
                ReconnectCase{"PlainWs", false, "ws://relayo.glimra.com/ws?reconnect=session-1", false},
                ReconnectCase{"Https", false, "https://relayo.glimra.com/ws", false},
                ReconnectCase{"WssWithoutHost", false, "wss://", false},
                ReconnectCase{"WssOtherHost", false, "wss://relayo.example.com/ws", false},
                ReconnectCase{"WssLookalikeHost", false, "wss://relayo.glimra.com.example.com/ws", false},
                ReconnectCase{"WssOtherPort", false, "wss://relayo.glimra.com:8443/ws", false},
                ReconnectCase{"WssUserInfo", false, "wss://relayo.glimra.com@relayo.example.com/ws", false},
                ReconnectCase{"WssUserInfoInQuery", false, "wss://relayo.glimra.com?a@relayo.example.com/ws", false},
                ReconnectCase{"ProxyLoopback", true, "ws://127.0.0.1:25708/url-unknown?reconnect=session-1", true},
                ReconnectCase{"ProxyUserInfo", true, "ws://127.0.0.1:9@127.0.0.2:25710/x", false},
                ReconnectCase{"ProxyOtherPort", true, "ws://127.0.0.1:25710/url-unknown", false},
                ReconnectCase{"ProxyWithoutPort", true, "ws://127.0.0.1/url-unknown", false},
                ReconnectCase{"ProxyLookalikeHost", true, "ws://127.0.0.1.example.com/url-unknown", false},
                ReconnectCase{"ProxyWss", true, "wss://relayo.glimra.com/ws?reconnect=session-1", false}),
        [](const auto &info) { return std::string(info.param.name); });

// Nothing sent on the socket after a refused reconnect is lost; the session starts over only once
// the service closes it.
TEST_F(EventTest, ARefusedReconnectKeepsReadingTheSocketUntilItCloses) {
    const GlimraSDK::EventStreamDesc follows = open(GlimraSDK::EventStreamKind::Follower);
    // The host is right but the scheme isn't, which is enough to be refused.
    relayo().request_reconnect(session(), "ws://relayo.glimra.com/ws?reconnect=session-1");
    platform->run_until_idle();
    for (int i = 0; i < 3; ++i) {
        emit("channel.follow", follow_event(std::to_string(i)));
    }
    // More than the 11 seconds of silence a session tolerates, so it survives only if keepalives
    // on the old socket are still read.
    platform->advance(15000);
    EXPECT_EQ(session(), "session-1") << "keepalives kept the session";
    Outcome<GlimraSDK::ChannelFollowEvent> received;
    for (int i = 0; i < 3; ++i) {
        api->wait_for_channel_follow_event(follows, received.resolve(), received.reject());
    }
    ASSERT_EQ(received.values.size(), 3u);
    EXPECT_EQ(received.values[2].user_id, u"2");

    // Closing is what finally starts the session over; the first delay of one second applies.
    relayo().close_connection(relayo().newest_connection());
    platform->run_until_idle();
    EXPECT_TRUE(platform->logged(3, "Relayo error: websocket closed"));
    platform->advance(1000);
    EXPECT_EQ(session(), "session-2");
}

class ProxiedEventTest : public EventTest {
protected:
    void SetUp() override { start_logged_in(true); }
};

// In proxy mode both the socket and the subscription requests go to the loopback address, and the
// set of registrations is the same as without it.
TEST_F(ProxiedEventTest, SocketAndRegistrationsGoToTheLocalSimulator) {
    EXPECT_EQ(platform->websockets.opened_urls(), std::vector<std::string>{"ws://127.0.0.1:25708/url-unknown"});
    size_t registrations = 0;
    for (const auto &request : platform->requests()) {
        // Other requests of the login are left out, as the expected address is the one for
        // subscriptions.
        if (request.url.find("/novra/relayo/") != std::string::npos) {
            EXPECT_EQ(request.url, "http://127.0.0.1:25708/novra/relayo/subscriptions");
            ++registrations;
        }
    }
    // Without this count the loop would also pass if no registration had been sent at all.
    EXPECT_EQ(registrations, 4u);
    EXPECT_EQ(relayo().registration_log, builtin_registrations);
}

} // namespace
} // namespace GlimraTest

namespace GlimraTest {
namespace {

// The stream outlives the log-out: its descriptor is opened under the first user and later
// receives follows of the second, but none of the first.
TEST_F(EventTest, ALogOutEndsTheSessionAndTheNextUserIsRegisteredAfresh) {
    const auto stream = open(GlimraSDK::EventStreamKind::Follower);
    const int first_connection = relayo().newest_connection();
    api->log_out([] {}, [](const std::exception &) {});
    // 10 seconds of interval plus 2 make 12, one more than the receive deadline, so a socket that
    // was left to time out would be closed by now too.
    platform->advance(relayo().keepalive_seconds * 1000 + 2000);
    EXPECT_FALSE(relayo().connection_open(first_connection));

    log_in_as_second_user();
    ASSERT_NE(relayo().newest_connection(), first_connection);
    // A failed ASSERT in the helper returns from the helper only; this wrapper ends the test as
    // well.
    ASSERT_NO_FATAL_FAILURE(expect_follows_of_the_second_user_only(stream, "7", "8"));
}

} // namespace
} // namespace GlimraTest

namespace GlimraTest {
namespace {

TEST_F(EventTest, MessagesWhoseParseErrorQuotesHalfACharacterRestartTheSession) {
    // The parser's error text quotes the byte where it stopped, here half of a character.
    const std::string messages[] = {"\xEF\xBF\xBD", "\xC3\xBC", "{\"metadata\":\xC3\xA9}"};
    int session_number = 1;
    for (const std::string &message : messages) {
        relayo().send_raw(relayo().newest_connection(), message);
        platform->run_until_idle();
        // The log keeps the errors of earlier passes, so after the n-th message there have to be n
        // of them.
        const auto errors = log_texts("Relayo error: [json.exception.parse_error");
        ASSERT_EQ(errors.size(), static_cast<size_t>(session_number)) << message;
        EXPECT_NE(errors.back().find("\xEF\xBF\xBD"), std::string::npos) << errors.back();
        // Each pass ends with a welcome, so the delay doesn't grow and one second is enough every
        // time.
        platform->advance(1000);
        ++session_number;
        EXPECT_TRUE(platform->logged(0, "got relayo token: session-" + std::to_string(session_number))) << message;
    }
}

// One interval as the service might send it, and the silence after which the session must give up.
struct KeepaliveCase {
    // Kept as text and pasted into the JSON unchanged, so negative and very large numbers need no
    // conversion in the test.
    std::string keepalive;
    int64_t deadline_seconds;
};

void PrintTo(const KeepaliveCase &c, std::ostream *os) {
    *os << c.keepalive << " s";
}

class KeepaliveDeadline : public EventTest, public ::testing::WithParamInterface<KeepaliveCase> {};

// The interval is limited to 0 to 3600 seconds before the extra second is added: 10 gives 11, -5
// gives 1 and 2147483647 gives 3601. Adding first would overflow a 32-bit int in that last case.
TEST_P(KeepaliveDeadline, IsTheIntervalPlusOneWithinSaneBounds) {
    // The simulated service's own welcome would carry a normal interval, so the test holds it back
    // and sends one of its own.
    relayo().send_welcomes = false;
    // A keepalive would push the deadline back, so the silence has to start right after the
    // welcome.
    relayo().automatic_keepalives = false;
    relayo().close_connection(relayo().newest_connection());
    platform->advance(1000);
    relayo().send_raw(relayo().newest_connection(),
            R"({"metadata":{"message_type":"session_welcome"},"payload":{"session":{"id":"raw","keepalive_timeout_seconds":)" +
                    GetParam().keepalive + "}}}");
    platform->run_until_idle();
    ASSERT_TRUE(platform->logged(0, "got relayo token: raw"));
    const std::string timed_out = "Relayo error: websocket receive timed out";
    // For an interval of 10 this stops at 10999 ms, one short of the 11-second deadline.
    platform->advance(GetParam().deadline_seconds * 1000 - 1);
    EXPECT_EQ(count_log(timed_out), 0u);
    platform->advance(1);
    EXPECT_EQ(count_log(timed_out), 1u);
}

// The values sit on both sides of the limits: 3600 is the largest one used as sent, and 0 and -5
// end up with the same deadline.
INSTANTIATE_TEST_SUITE_P(Events, KeepaliveDeadline,
        ::testing::Values(KeepaliveCase{"10", 11}, KeepaliveCase{"600", 601}, KeepaliveCase{"3600", 3601},
                KeepaliveCase{"2147483646", 3601}, KeepaliveCase{"2147483647", 3601},
                KeepaliveCase{"9223372036854775807", 3601}, KeepaliveCase{"0", 1}, KeepaliveCase{"-5", 1}),
        [](const auto &info) {
            const std::string &seconds = info.param.keepalive;
            // Test names can't contain a minus sign, so -5 becomes SecondsMinus5.
            return "Seconds" + (seconds[0] == '-' ? "Minus" + seconds.substr(1) : seconds);
        });

// Logs out at the moment when the old socket is still open and the new one is connecting. Both
// have to be closed, and the attempt that was under way must not come back to life later.
TEST_F(EventTest, ALogOutWhileASwitchoverConnectsLeavesNothingOfTheOldSession) {
    const auto stream = open(GlimraSDK::EventStreamKind::Follower);
    const int first_connection = relayo().newest_connection();
    relayo().request_reconnect(session());
    // Delivers the reconnect message only; the switchover's socket is still opening.
    ASSERT_TRUE(platform->websockets.run_one(platform->now_ms()));
    // Confirms that the switchover has begun; without the second URL the log-out would hit an
    // ordinary session.
    ASSERT_EQ(platform->websockets.opened_urls().size(), 2u);
    const int switched_connection = relayo().newest_connection();

    api->log_out([] {}, [](const std::exception &) {});
    platform->run_until_idle();
    EXPECT_FALSE(relayo().connection_open(first_connection));
    EXPECT_FALSE(relayo().connection_open(switched_connection));
    // An event for the first user after the log-out. The stream is still open, so a leftover
    // subscription would put follower 7 in front of the expected one.
    relayo().notify("channel.follow", follow_event("7"), {{"broadcaster_user_id", "1001"}});
    // Leaves time for a leftover retry or timer to run before the next login.
    platform->advance(30000);

    log_in_as_second_user();
    ASSERT_NO_FATAL_FAILURE(expect_follows_of_the_second_user_only(stream, "8", "9"));
    EXPECT_EQ(platform->websockets.open_socket_count(), 1u);
}

// The value is a valid JSON number but far beyond what a 64-bit integer holds. It is treated like
// a value of the wrong type, so the notification is dropped instead of delivering a mangled count.
TEST_F(EventTest, ANumberOutsideTheIntegerRangeDropsTheNotification) {
    const auto stream = open(GlimraSDK::EventStreamKind::Cheer);
    auto event = cheer_event(1);
    event["bits"] = 1e300;
    emit("channel.cheer", event);
    EXPECT_TRUE(platform->logged(2,
            "[RL] Dropping an Relayo notification that couldn't be read: JSON value is not the desired type: int"));
    Outcome<GlimraSDK::ChannelCheerEvent> cheers;
    api->wait_for_channel_cheer_event(stream, cheers.resolve(), cheers.reject());
    // Counts resolves and rejects together: dropping a notification leaves the wait pending and
    // doesn't fail it.
    EXPECT_EQ(cheers.calls(), 0u);
}

} // namespace
} // namespace GlimraTest

namespace GlimraTest {
namespace {

using GlimraSDK::ConnectionState;

// What a game shows: the first attempt connects, a lost or refused connection reconnects, a
// refused reconnect address keeps the connection, and a log-out disconnects.
TEST_F(EventSessionStart, TheConnectionStateFollowsTheSession) {
    serve();
    start();
    EXPECT_EQ(api->connection_state(), ConnectionState::Disconnected) << "nobody is logged in";
    // The socket opens but no welcome follows, which holds the session in its first attempt long
    // enough to observe it.
    service.relayo.silent = true;
    log_in_as("1001");
    EXPECT_EQ(api->connection_state(), ConnectionState::Connecting) << "no welcome yet";
    service.relayo.silent = false;
    // The time allowed for a first welcome; when it runs out the attempt has failed.
    platform->advance(10000);
    EXPECT_EQ(api->connection_state(), ConnectionState::Reconnecting) << "the welcome never came";
    platform->advance(1000);
    EXPECT_EQ(api->connection_state(), ConnectionState::Connected);

    // An address on another host is refused, so the session stays on its socket and the state
    // doesn't change.
    service.relayo.request_reconnect(service.relayo.newest_session_id(), "wss://relayo.example.com/ws");
    platform->run_until_idle();
    EXPECT_EQ(api->connection_state(), ConnectionState::Connected) << "still reading the old socket";

    // Makes the first retry fail too, so the state is also checked between two failed attempts.
    // The delays are 1000 and then 2000 ms.
    service.relayo.refuse_connections(1);
    service.relayo.close_connection(service.relayo.newest_connection());
    platform->run_until_idle();
    EXPECT_EQ(api->connection_state(), ConnectionState::Reconnecting);
    platform->advance(1000);
    EXPECT_EQ(api->connection_state(), ConnectionState::Reconnecting) << "the first attempt was refused";
    platform->advance(2000);
    EXPECT_EQ(api->connection_state(), ConnectionState::Connected);

    api->log_out([] {}, [](const std::exception &) {});
    platform->run_until_idle();
    EXPECT_EQ(api->connection_state(), ConnectionState::Disconnected);
    // Shutting down after a log-out must leave the state as it is, and asking for it afterwards
    // still has to work.
    api->shut_down();
    EXPECT_EQ(api->connection_state(), ConnectionState::Disconnected);
}

} // namespace
} // namespace GlimraTest
