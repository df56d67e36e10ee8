/*
 * Opens and closes event streams through the API against a simulated Relayo host, then compares
 * the requests sent, the host's registration log and the log messages. Streams of one kind share
 * registrations through a count, logged as "rc", and the deletion goes out when it reaches zero.
 * Other cases end the session, refuse or fail a registration, or hold back answers, to see what is
 * registered afterwards. Many expected numbers include the four registrations that each session
 * makes on its own: channel.update, stream.offline, stream.online and user.update.
 */
#include "event_fixture.h"

namespace GlimraTest {
namespace {

using GlimraSDK::EventStreamDesc;
using GlimraSDK::EventStreamKind;

// Compared as a whole with the recorded URLs, so a registration must carry no query. A deletion
// adds "?id=" and the subscription id to it.
const char *registrations_url = "https://api.glimra.com/novra/relayo/subscriptions";

class SubscriptionRegistry : public EventTest {
protected:
    // `first` is a size of the log taken earlier, so it cannot lie past the end. Entries read
    // "POST" with a type or "DELETE" with a subscription id.
    std::vector<std::string> registrations_since(size_t first) const {
        std::vector<std::string> log(relayo().registration_log.begin() + static_cast<std::ptrdiff_t>(first),
                relayo().registration_log.end());
        return log;
    }
    // Const helpers need this overload. Declaring it hides the one in the base class, which the
    // tests need in order to change the simulated host, so the using-declaration brings that one
    // back.
    const SimulatedRelayo &relayo() const { return service.relayo; }
    using EventTest::relayo;
};

TEST_F(SubscriptionRegistry, AFollowRegistrationNamesTheUserAsModeratorAndTheSession) {
    open(EventStreamKind::Follower);
    const RecordedRequest &post = platform->requests().back();
    EXPECT_EQ(post.verb, GlimraSDK::RequestVerb::POST);
    EXPECT_EQ(post.url, registrations_url);
    EXPECT_EQ(post.content_type, "application/json");
    // Comparing parsed JSON ignores key order and spacing. The spacing gets its own check on the
    // raw body, which works because none of the expected values contains a space.
    EXPECT_EQ(nlohmann::json::parse(post.body),
            nlohmann::json::parse(R"({"condition":{"broadcaster_user_id":"1001","moderator_user_id":"1001"},
                "transport":{"method":"websocket","session_id":"session-1"},"type":"channel.follow","version":"2"})"));
    EXPECT_EQ(post.body.find(' '), std::string::npos) << "compact JSON";
    EXPECT_TRUE(platform->logged(0, "[RL] Subscribing to channel.follow"));
}

TEST_F(SubscriptionRegistry, StreamsOfAKindShareOneRegistrationUntilTheLastCloses) {
    const size_t before = platform->requests().size();
    const EventStreamDesc first = open(EventStreamKind::Cheer);
    const EventStreamDesc second = open(EventStreamKind::Cheer);
    EXPECT_EQ(urls_sent_since(before), std::vector<std::string>{registrations_url});
    // Takes the last key in the order of the map, which relies on the newest id sorting after
    // those of the four built-in registrations.
    const std::string id = relayo().session(session())->subscriptions.rbegin()->first;

    close(first);
    EXPECT_TRUE(platform->logged(0, "[RL] Unsubscribing from channel.cheer (rc=1)"));
    // The one request since `before` is still the shared registration: going from two streams to
    // one lowers the count and sends nothing.
    EXPECT_EQ(platform->requests().size(), before + 1);
    close(second);
    EXPECT_TRUE(platform->logged(0, "[RL] Unsubscribing from channel.cheer (rc=0)"));
    EXPECT_EQ(urls_sent_since(before).back(), std::string(registrations_url) + "?id=" + id);
    EXPECT_EQ(platform->requests().back().verb, GlimraSDK::RequestVerb::DELETE);
    EXPECT_EQ(relayo().subscribed_types(session()).size(), 4u);
}

// However often a stream is closed, it gives up its kind's subscriptions once, so the other streams
// of the kind keep them; an evicted stream gives them up when its owner closes it.
TEST_F(SubscriptionRegistry, AStreamGivesUpItsSubscriptionsOnlyOnce) {
    const EventStreamDesc kept = open(EventStreamKind::Follower);
    const EventStreamDesc closed_twice = open(EventStreamKind::Follower);
    close(closed_twice);
    bool resolved = false;
    // Calls the API directly to see the callback: the second close must still resolve, though it
    // changes no count.
    api->close_event_stream(
            closed_twice, [&] { resolved = true; }, [](const std::exception &) {});
    platform->run_until_idle();
    EXPECT_TRUE(resolved);
    // Two streams were open, so the first close leaves 1. Had the second close counted as well,
    // there would be a line with rc=0 and `kept` would lose its events.
    EXPECT_EQ(count_log("[RL] Unsubscribing from channel.follow (rc=1)"), 1u);
    EXPECT_EQ(count_log("[RL] Unsubscribing from channel.follow (rc=0)"), 0u);
    emit("channel.follow", follow_event("7"));
    Outcome<GlimraSDK::ChannelFollowEvent> follows;
    api->wait_for_channel_follow_event(kept, follows.resolve(), follows.reject());
    ASSERT_EQ(follows.values.size(), 1u);
    EXPECT_EQ(follows.values[0].user_id, u"7");

    // 64 streams are open; the next one evicts the oldest never read.
    std::vector<EventStreamDesc> others;
    // With `kept` open, the first 63 of these make 64 streams and the last one goes over the
    // limit. `kept` has been read from, so the first stream of this loop is the one evicted.
    for (int i = 0; i < 64; ++i) {
        others.push_back(open(EventStreamKind::Follower));
    }
    const EventStreamDesc evicted = others.front();
    Outcome<GlimraSDK::ChannelFollowEvent> gone;
    api->wait_for_channel_follow_event(evicted, gone.resolve(), gone.reject());
    EXPECT_EQ(gone.errors, std::vector<std::string>{"stream is closed (or key is just invalid)"});
    close(evicted);
    close(evicted);
    // Eviction leaves the count alone: `kept` and the 64 others make 65, and the owner's first
    // close brings it to 64. The second close must not bring it to 63.
    EXPECT_EQ(count_log("[RL] Unsubscribing from channel.follow (rc=64)"), 1u);
    EXPECT_EQ(count_log("[RL] Unsubscribing from channel.follow (rc=63)"), 0u);
    // The count stayed above zero throughout, so no deletion may have reached the host. `rfind`
    // with position 0 tests for a prefix.
    for (const std::string &request : relayo().registration_log) {
        EXPECT_EQ(request.rfind("DELETE", 0), std::string::npos) << request;
    }
}

TEST_F(SubscriptionRegistry, ARaidStreamRegistersBothDirectionsInTableOrder) {
    const size_t before = relayo().registration_log.size();
    const size_t requests = platform->requests().size();
    open(EventStreamKind::ChannelRaid);
    EXPECT_EQ(registrations_since(before), (std::vector<std::string>{"POST channel.raid", "POST channel.raid"}));
    // Both registrations have the same type, so just their conditions tell the directions apart.
    // `index` counts from the requests recorded before the stream was opened.
    const auto condition = [&](size_t index) {
        return nlohmann::json::parse(platform->requests().at(requests + index).body)["condition"];
    };
    EXPECT_EQ(condition(0), (nlohmann::json{{"from_broadcaster_user_id", "1001"}}));
    EXPECT_EQ(condition(1), (nlohmann::json{{"to_broadcaster_user_id", "1001"}}));
}

TEST_F(SubscriptionRegistry, RegistrationsAreSentOneAtATime) {
    answer_by_hand();
    api->subscribe_to_event_stream(
            {EventStreamKind::CrowdSurge}, [](const EventStreamDesc &) {}, [](const std::exception &) {});
    api->subscribe_to_event_stream(
            {EventStreamKind::Follower}, [](const EventStreamDesc &) {}, [](const std::exception &) {});
    platform->run_until_idle();
    std::vector<std::string> types;
    // Each answer lets the next registration go out. Sending in parallel would leave more than one
    // pending and fail the assertion. The ids given back are x-1, x-2 and x-3, since the type is
    // stored before the size is read.
    while (platform->pending_request_count() > 0) {
        ASSERT_EQ(platform->pending_request_count(), 1u);
        types.push_back(nlohmann::json::parse(platform->pending_request().body)["type"]);
        platform->answer_next(202, R"({"data":[{"id":"x-)" + std::to_string(types.size()) + R"("}]})");
        platform->run_until_idle();
    }
    EXPECT_EQ(types,
            (std::vector<std::string>{"channel.crowd_surge.end", "channel.crowd_surge.progress", "channel.follow"}));
}

TEST_F(SubscriptionRegistry, ARefusedTypeIsWarnedOncePerSessionAndNeverDeleted) {
    relayo().refused_types = {"channel.cheer"};
    const std::string warning =
            "Relayo subscription to channel.cheer was refused by Glimra (403), continuing without it: "
            R"({"error":"Forbidden","message":"subscription missing proper authorization","status":403})";
    const EventStreamDesc first = open(EventStreamKind::Cheer);
    const EventStreamDesc second = open(EventStreamKind::Cheer);
    // Leaves time for a retry or a restart to show itself: two streams want the refused type, yet
    // there is one warning and the connection stays open.
    platform->advance(30000);
    EXPECT_EQ(count_log(warning), 1u);
    EXPECT_TRUE(relayo().connection_open(relayo().newest_connection()));

    relayo().close_connection(relayo().newest_connection());
    platform->advance(1000);
    ASSERT_EQ(session(), "session-2");
    // The new session asks for the refused type once more, as both streams are still open, which
    // adds the second warning.
    EXPECT_EQ(count_log(warning), 2u);

    const size_t before = platform->requests().size();
    close(first);
    close(second);
    platform->advance(30000);
    EXPECT_EQ(platform->requests().size(), before) << "nothing was registered, so nothing is deleted";
    EXPECT_EQ(log_texts("Relayo error: ").size(), 1u) << "only the restart the test caused";
    EXPECT_TRUE(log_texts("Closing down RL socket").empty());
}

TEST_F(SubscriptionRegistry, ARegistrationErrorRestartsTheSessionAndEverythingIsRegisteredAgainInTableOrder) {
    // Must be in place before the stream is opened, because opening sends the registration. Unlike
    // the 403 refusal, this error ends the session.
    service.inject_fault("/novra/relayo/subscriptions", 400,
            R"({"error":"Bad Request","status":400,"message":"nope"})");
    open(EventStreamKind::Cheer);
    EXPECT_TRUE(platform->logged(3, "Closing down RL socket due to registration error: 400 Bad Request: nope"));
    // Taken after the failed attempt, so that the comparison below covers just what the new
    // session registers.
    const size_t before = relayo().registration_log.size();

    // The next message (a keepalive) finds the socket dropped.
    platform->advance(10000);
    EXPECT_TRUE(platform->logged(3, "Relayo error: we closed down our websocket connection"));
    platform->advance(1000);
    ASSERT_EQ(session(), "session-2");
    // channel.cheer comes first although its stream was opened after the built-in registrations
    // were made, so the order is not that of opening. Its failed attempt does not drop it from the
    // list.
    EXPECT_EQ(registrations_since(before),
            (std::vector<std::string>{"POST channel.cheer", "POST channel.update", "POST stream.offline",
                    "POST stream.online", "POST user.update"}));
    EXPECT_EQ(relayo().subscribed_types("session-2").size(), 5u);
}

TEST_F(SubscriptionRegistry, ARegistrationSentForAnEndedSessionEndsUpInTheNewOne) {
    answer_by_hand();
    open(EventStreamKind::Follower);
    ASSERT_EQ(platform->pending_request_count(), 1u);
    // The session ends while the registration is on its way.
    relayo().close_connection(relayo().newest_connection());
    platform->advance(1000);
    ASSERT_EQ(session(), "session-2");
    // An answer can release the next held request, so the inner loop drains them before the clock
    // moves on by a second. Forty rounds give the late answer for the old session and the
    // registrations of the new one time to settle.
    for (int step = 0; step < 40; ++step) {
        while (platform->pending_request_count() > 0) {
            answer_one_from_service();
            platform->run_until_idle();
        }
        platform->advance(1000);
    }
    const auto types = relayo().subscribed_types(session());
    // Zero would mean the follow registration was lost with the old session, two that it was made
    // twice in the new one.
    EXPECT_EQ(std::count(types.begin(), types.end(), "channel.follow"), 1);
    EXPECT_EQ(types.size(), 5u);
}

TEST_F(SubscriptionRegistry, TheSubscriptionIdOfADeleteIsPercentEncoded) {
    relayo().subscription_id_prefix = "sub/ +&";
    // The new session registers the four built-in types again under the new prefix. With four from
    // the first session, the follow registration becomes number 9.
    relayo().close_connection(relayo().newest_connection());
    platform->advance(1000);
    const EventStreamDesc stream = open(EventStreamKind::Follower);
    close(stream);
    const RecordedRequest &deletion = platform->requests().back();
    EXPECT_EQ(deletion.verb, GlimraSDK::RequestVerb::DELETE);
    // The slash, space, plus and ampersand become %2F, %20, %2B and %26, and the final 9 is the
    // number of the id. Unencoded, the ampersand would end the parameter early.
    EXPECT_EQ(deletion.url.substr(deletion.url.find('?')), "?id=sub%2F%20%2B%269");
    EXPECT_EQ(relayo().registration_log.back(), "DELETE sub/ +&9");
}

TEST_F(SubscriptionRegistry, UnknownKindsAreRefusedSynchronously) {
    // The exception must leave the call itself and not arrive through the reject callback. A new
    // kind that took the value 6 would need another number here.
    const auto bogus = static_cast<EventStreamKind>(6);
    EXPECT_THROW(api->subscribe_to_event_stream(
                         {bogus}, [](const EventStreamDesc &) {}, [](const std::exception &) {}),
            std::out_of_range);
    EXPECT_THROW(api->close_event_stream(
                         {bogus, 0}, [] {}, [](const std::exception &) {}),
            std::out_of_range);
}

class ProxiedSubscriptionRegistry : public SubscriptionRegistry {
protected:
    // Replaces the inherited setup without calling it, so the login runs once, with the proxy on.
    void SetUp() override { start_logged_in(true); }
};

TEST_F(ProxiedSubscriptionRegistry, RegistrationsAtTheLocalProxyCarryNoToken) {
    const EventStreamDesc cheers = open(EventStreamKind::Cheer);
    close(cheers);
    size_t registrations = 0;
    for (const RecordedRequest &request : platform->requests()) {
        if (request.url.rfind("http://127.0.0.1:25708/novra/relayo/subscriptions", 0) == 0) {
            SCOPED_TRACE(request.url);
            EXPECT_EQ(request.authorization, "");
            EXPECT_EQ(request.client_id, "test-client");
            // Counting the matches keeps the test from passing when no request went to the proxy
            // and the checks in the loop did not run.
            ++registrations;
        }
    }
    // The four built in, the cheers and their deletion.
    EXPECT_EQ(registrations, 6u);
    EXPECT_EQ(relayo().registration_log.back().rfind("DELETE ", 0), 0u);
}

} // namespace
} // namespace GlimraTest
