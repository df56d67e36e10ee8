/*
 * Feeds notification texts to the event decoders and compares the records that come back with
 * hand-written ones. The table tests pass through expect_decoded, which parses the text, decodes
 * it and compares printed descriptions of whole records. Other tests start from one of the shared
 * JSON texts, parse a fresh copy, change or erase a key and look at the field or exception that
 * results. The last two tests run on a logged-in session instead, and check that notifications
 * arriving over the socket reach the streams and caches, or are logged and dropped.
 */
#include "event_fixture.h"

#include "events/event_decoders.h"
#include "record_text.h"

namespace GlimraTest {
namespace {

using namespace GlimraSDK;

// The decoders take a non-const JsonBase &, which a temporary can't bind to, so callers keep the
// result in a named variable. Malformed text throws from nlohmann's parser and fails the test that
// passed it.
Json parse(const std::string &text) {
    return Json(nlohmann::json::parse(text));
}

// The null streak_months matters twice: it has to decode to -1, and it has to count as present
// when the required-field test compares it with an erased key.
const char *subscription_message = R"({"user_id":"5","user_login":"sub","user_name":"Sub","tier":"1000",
    "message":{"text":"hi","emotes":[]},"cumulative_months":7,"streak_months":null,"duration_months":1})";

// Total 700, progress 200 and goal 500 all differ, so a decoder that swaps two of them gives a
// different record. Several tests change a parsed copy of this text, so its keys are shared by all
// of them.
const char *surge_progress = R"({"id":"s1","broadcaster_user_id":"1001","broadcaster_user_login":"s",
    "broadcaster_user_name":"Streamer","level":2,"total":700,"progress":200,"goal":500,
    "top_contributions":[{"user_id":"1","user_login":"a","user_name":"A","type":"bits","total":300},
                         {"user_id":"2","user_login":"b","user_name":"B","type":"subscription","total":200}],
    "last_contribution":{"user_id":"3","user_login":"c","user_name":"C","type":"other","total":5},
    "started_at":"t0","expires_at":"t1"})";

// The user_input here is deliberately not empty: the expected record has an empty input, which
// would prove nothing if the text had none.
const char *redemption = R"({"id":"r1","broadcaster_user_id":"1001","broadcaster_user_login":"s",
    "broadcaster_user_name":"Streamer","user_id":"9","user_login":"v","user_name":"Viewer","user_input":"typed",
    "status":"unfulfilled","reward":{"id":"w","title":"Hydrate","cost":50,"prompt":"Drink"},
    "redeemed_at":"2026-12-13T12:00:00Z"})";

// One notification of each kind, every field with a value of its own, and the whole record it gives.
template <class Record>
struct DecodeCase {
    // Added to the failure message, since all cases of a table run through the same comparison.
    const char *name;
    Record (*decode)(JsonBase &);
    // A std::string rather than a literal, so that a case can also hold the dump of an event built
    // by a helper.
    std::string event;
    // Filled by position, so the order of the values in a case has to follow the order of the
    // record's members.
    Record expected;
};

// Record can't be deduced from a braced list, so callers name it explicitly. Comparing the
// described text needs no operator== on the records and shows both whole records when a case
// fails; the remaining cases still run.
template <class Record>
void expect_decoded(const std::vector<DecodeCase<Record>> &cases) {
    for (const auto &c : cases) {
        Json event = parse(c.event);
        EXPECT_EQ(describe(c.decode(event)), describe(c.expected)) << c.name;
    }
}

// The plain form carries no month counts, so those stay 0, 0, 0. The message form carries no gift
// flag, so that stays false. A streak that is null becomes -1, which keeps it apart from the 0 of
// a form without streaks.
TEST(EventDecoders, SubscriptionsOfBothFormsKeepTheOtherFormsDefaults) {
    // The last three numbers are cumulative, streak and duration months: the second case gives 7,
    // 3 and 6, three different values that show a mix-up.
    expect_decoded<ChannelSubscribeEvent>({
            {"subscribe", decode_channel_subscribe,
                    R"({"user_id":"5","user_login":"sub","user_name":"Sub","tier":"2000","is_gift":true,
                        "broadcaster_user_id":"1001","broadcaster_user_login":"s","broadcaster_user_name":"S"})",
                    {u"5", u"sub", u"Sub", u"2000", true, 0, 0, 0}},
            {"message", decode_subscription_message,
                    R"({"user_id":"5","user_login":"sub","user_name":"Sub","tier":"3000",
                        "message":{"text":"hi","emotes":[]},"cumulative_months":7,"streak_months":3,
                        "duration_months":6})",
                    {u"5", u"sub", u"Sub", u"3000", false, 7, 3, 6}},
            {"message with a private streak", decode_subscription_message, subscription_message,
                    {u"5", u"sub", u"Sub", u"1000", false, 7, -1, 1}},
    });
}

TEST(EventDecoders, FollowsCheersAndRaidsAreReadWhole) {
    // The follow record holds id, name and time but no login, so the case can't tell whether a
    // login was read.
    expect_decoded<ChannelFollowEvent>({{"follow", decode_channel_follow, follow_event("42").dump(),
            {u"42", u"Fan 42", u"2026-12-13T12:00:00Z"}}});
    // An anonymous cheer has null for its user fields, which decodes to empty strings. Null is
    // accepted there, while an absent user_id throws, as the required-field test shows.
    expect_decoded<ChannelCheerEvent>({
            {"cheer", decode_channel_cheer, cheer_event(300).dump(), {false, u"2002", u"Cheerer", u"Cheer300", 300}},
            {"anonymous cheer", decode_channel_cheer,
                    R"({"is_anonymous":true,"user_id":null,"user_login":null,"user_name":null,
                        "message":"pog","bits":100})",
                    {true, u"", u"", u"pog", 100}},
    });
    // A raid out of the channel and one into it: the two ends never trade places.
    expect_decoded<ChannelRaidEvent>({
            {"raid out", decode_channel_raid,
                    R"({"from_broadcaster_user_id":"1001","from_broadcaster_user_login":"streamer",
                        "from_broadcaster_user_name":"Streamer","to_broadcaster_user_id":"3003",
                        "to_broadcaster_user_login":"friend","to_broadcaster_user_name":"Friend","viewers":12})",
                    {u"1001", u"Streamer", u"3003", u"Friend", 12}},
            {"raid in", decode_channel_raid,
                    R"({"from_broadcaster_user_id":"4004","from_broadcaster_user_login":"guest",
                        "from_broadcaster_user_name":"Guest","to_broadcaster_user_id":"1001",
                        "to_broadcaster_user_login":"streamer","to_broadcaster_user_name":"Streamer",
                        "viewers":3000000000})",
                    {u"4004", u"Guest", u"1001", u"Streamer", 3000000000}},
    });
}

// The text says "typed" but the sixth value of the record is empty: the decoder leaves the
// viewer's input out. A change that starts to fill it fails here.
TEST(EventDecoders, ARedemptionIsReadWholeAndTheUserInputStaysEmpty) {
    expect_decoded<CustomRewardEvent>({{"redemption", decode_custom_reward, redemption,
            {u"r1", u"1001", u"9", u"Streamer", u"Viewer", u"", CustomRewardRedemptionState::Unfulfilled, u"w",
                    u"Hydrate", 50, u"Drink", u"2026-12-13T12:00:00Z"}}});
}

// Statuses match by exact lower-case spelling. "CANCELED", a word outside the known three and an
// empty string all give Unknown instead of throwing, so the redemption itself still gets through.
TEST(EventDecoders, EveryRedemptionStatusMaps) {
    const std::pair<const char *, CustomRewardRedemptionState> statuses[] = {
            {"unfulfilled", CustomRewardRedemptionState::Unfulfilled},
            {"fulfilled", CustomRewardRedemptionState::Fulfilled},
            {"canceled", CustomRewardRedemptionState::Canceled},
            {"CANCELED", CustomRewardRedemptionState::Unknown},
            {"refunded", CustomRewardRedemptionState::Unknown},
            {"", CustomRewardRedemptionState::Unknown},
    };
    for (const auto &[status, expected] : statuses) {
        // Parsed anew for each status, so no pass depends on what an earlier one wrote.
        Json event = parse(redemption);
        // value() gives access to the wrapped JSON itself, so the edit is what the decoder reads
        // next.
        event.value()["status"] = status;
        EXPECT_EQ(decode_custom_reward(event).status, expected) << status;
    }
}

// Both forms fill one record type. Progress leaves the end and cooldown times empty; the end form
// leaves progress and goal at -1, the expiry time empty and the last contribution at its default.
// The -1 tells "not sent" from a real count of 0.
TEST(EventDecoders, CrowdSurgeFormsFillTheirOwnFields) {
    // A default-constructed contribution, which is what the record holds when the notification
    // brings none.
    const CrowdSurgeContribution none;
    expect_decoded<CrowdSurgeEvent>({
            {"progress", decode_crowd_surge_progress, surge_progress,
                    {u"s1", u"1001", u"Streamer", 2, 700, 200, 500, u"t0", u"t1", u"", u"",
                            {{u"1", u"A", CrowdSurgeContributionType::Bits, 300},
                                    {u"2", u"B", CrowdSurgeContributionType::Subscription, 200}},
                            {u"3", u"C", CrowdSurgeContributionType::Other, 5}}},
            {"end", decode_crowd_surge_end,
                    R"({"id":"s2","broadcaster_user_id":"1001","broadcaster_user_login":"s",
                        "broadcaster_user_name":"Streamer","level":3,"total":900,
                        "top_contributions":[{"user_id":"4","user_login":"d","user_name":"D","type":"other",
                                              "total":9}],
                        "started_at":"t0","ended_at":"t2","cooldown_ends_at":"t3"})",
                    {u"s2", u"1001", u"Streamer", 3, 900, -1, -1, u"t0", u"", u"t2", u"t3",
                            {{u"4", u"D", CrowdSurgeContributionType::Other, 9}}, none}},
    });
    // last_contribution is optional in both ways, unlike streak_months, where null is accepted but
    // a missing key throws.
    for (const char *absent : {"missing", "null"}) {
        Json without = parse(surge_progress);
        // Both sides as raw pointers would compare addresses rather than characters, hence the
        // std::string.
        if (std::string(absent) == "missing") {
            without.value().erase("last_contribution");
        } else {
            without.value()["last_contribution"] = nullptr;
        }
        EXPECT_EQ(describe(decode_crowd_surge_progress(without).last_contribution), describe(none)) << absent;
    }
}

// Unlike the redemption status, an unrecognized type has no value of its own: "BITS" and "gift"
// both fall back to Other, the same as a real "other".
TEST(EventDecoders, EveryContributionTypeMaps) {
    const std::pair<const char *, CrowdSurgeContributionType> types[] = {
            {"bits", CrowdSurgeContributionType::Bits},
            {"subscription", CrowdSurgeContributionType::Subscription},
            {"other", CrowdSurgeContributionType::Other},
            {"BITS", CrowdSurgeContributionType::Other},
            {"gift", CrowdSurgeContributionType::Other},
    };
    for (const auto &[type, expected] : types) {
        Json event = parse(surge_progress);
        event.value()["top_contributions"][0]["type"] = type;
        // The list entry and the last contribution are both changed, so the mapping is checked in
        // both places where a contribution is read.
        event.value()["last_contribution"]["type"] = type;
        const CrowdSurgeEvent surge = decode_crowd_surge_progress(event);
        // at() throws on an empty list, so a decoder that loses the entries fails the test instead
        // of reading out of bounds.
        EXPECT_EQ(surge.top_contributions.at(0).type, expected) << type;
        EXPECT_EQ(surge.last_contribution.type, expected) << type;
    }
}

// Unlike DecodeCase this isn't a template: the record is discarded, so decoders with different
// return types fit in one table.
struct RequiredCase {
    const char *name;
    // The lambdas wrap the decoders to drop their return value.
    std::function<void(JsonBase &)> decode;
    std::string event;
    // Erased in one copy of the event and replaced by a value of the wrong type in another.
    std::string key;
    // The whole exception text, compared exactly. The dispatcher puts the same text into its log
    // line when it drops a notification.
    std::string error;
};

// Each event is decoded three times: complete, without the key, and with the key mistyped. The
// cheer text has no user_login and still has to decode, so the table also shows that the login
// isn't required.
TEST(EventDecoders, RequiredFieldsThatAreMissingOrMistypedThrow) {
    const std::vector<RequiredCase> cases = {
            {"streak", [](JsonBase &e) { decode_subscription_message(e); }, subscription_message, "streak_months",
                    "Missing JSON key: streak_months"},
            {"cheer user", [](JsonBase &e) { decode_channel_cheer(e); },
                    R"({"is_anonymous":false,"user_id":"1","user_name":"A","message":"m","bits":1})", "user_id",
                    "Missing JSON key: user_id"},
            {"follow time", [](JsonBase &e) { decode_channel_follow(e); },
                    R"({"user_id":"1","user_name":"A","followed_at":"t"})", "followed_at",
                    "Missing JSON key: followed_at"},
            {"raid viewers", [](JsonBase &e) { decode_channel_raid(e); },
                    R"({"from_broadcaster_user_id":"1","from_broadcaster_user_name":"A","to_broadcaster_user_id":"2",
                        "to_broadcaster_user_name":"B","viewers":10})",
                    "viewers", "Missing JSON key: viewers"},
            {"surge goal", [](JsonBase &e) { decode_crowd_surge_progress(e); }, surge_progress, "goal",
                    "Missing JSON key: goal"},
    };
    for (const auto &c : cases) {
        Json complete = parse(c.event);
        // Without this check, an event lacking some other required key would throw as well and
        // hide what the case is about.
        EXPECT_NO_THROW(c.decode(complete)) << c.name;
        Json missing = parse(c.event);
        missing.value().erase(c.key);
        try {
            c.decode(missing);
            // Reached only when decode returned normally. ADD_FAILURE records the failure and goes
            // on, so the remaining cases are still tried.
            ADD_FAILURE() << c.name << " did not throw";
        } catch (const std::exception &error) {
            EXPECT_EQ(std::string(error.what()), c.error) << c.name;
        }
        Json mistyped = parse(c.event);
        // An array is neither a string nor a number, so one replacement is wrong for all the keys
        // in the table.
        mistyped.value()[c.key] = nlohmann::json::array();
        EXPECT_THROW(c.decode(mistyped), JsonBadValueError) << c.name;
    }
}

// A cheer without bits is logged at level 2 and dropped, while types the dispatcher doesn't know
// are logged at level 0. Neither may end the session or disturb the streams, so a good cheer and a
// raid follow and have to arrive.
TEST_F(EventTest, TheDispatcherRoutesByTypeAndDropsWhatCannotBeDecoded) {
    const EventStreamDesc cheers = open(EventStreamKind::Cheer);
    const EventStreamDesc raids = open(EventStreamKind::ChannelRaid);
    const int connection = relayo().newest_connection();

    nlohmann::json broken = cheer_event(5);
    broken.erase("bits");
    emit("channel.cheer", broken);
    EXPECT_TRUE(
            platform->logged(2, "[RL] Dropping an Relayo notification that couldn't be read: Missing JSON key: bits"));
    emit("channel.cheer", cheer_event(7));

    const nlohmann::json raid = {{"from_broadcaster_user_id", "1001"}, {"from_broadcaster_user_login", "streamer"},
            {"from_broadcaster_user_name", "Streamer"}, {"to_broadcaster_user_id", "3003"},
            {"to_broadcaster_user_login", "friend"}, {"to_broadcaster_user_name", "Friend"}, {"viewers", 12}};
    // A raid names the channel by its from or to end, so emit's default condition key doesn't
    // apply.
    emit("channel.raid", raid, "from_broadcaster_user_id");

    // Starts from a valid cheer notification, so the type is the one thing wrong with it. The ids
    // "odd" and "untyped" differ, so the second message isn't discarded as a duplicate of the
    // first.
    nlohmann::json unknown = nlohmann::json::parse(notification("channel.cheer", cheer_event(1), "odd"));
    unknown["payload"]["subscription"]["type"] = "channel.bogus";
    relayo().send_raw(connection, unknown.dump());
    nlohmann::json untyped = nlohmann::json::parse(notification("channel.cheer", cheer_event(1), "untyped"));
    // With no subscription object there is no type to read, and the log line ends after the colon.
    untyped["payload"].erase("subscription");
    relayo().send_raw(connection, untyped.dump());
    platform->run_until_idle();
    EXPECT_TRUE(platform->logged(0, "[RL] got unknown RL notification: channel.bogus"));
    EXPECT_TRUE(platform->logged(0, "[RL] got unknown RL notification: "));

    Outcome<ChannelCheerEvent> cheered;
    api->wait_for_channel_cheer_event(cheers, cheered.resolve(), cheered.reject());
    // The second wait would pick up a wrongly delivered cheer. Since just the one with 7 bits is
    // readable, it stays pending and the count is 1.
    api->wait_for_channel_cheer_event(cheers, cheered.resolve(), cheered.reject());
    ASSERT_EQ(cheered.values.size(), 1u);
    EXPECT_EQ(cheered.values[0].bits, 7);
    Outcome<ChannelRaidEvent> raided;
    api->wait_for_channel_raid_event(raids, raided.resolve(), raided.reject());
    ASSERT_EQ(raided.values.size(), 1u);
    EXPECT_EQ(raided.values[0].to_broadcaster_name, u"Friend");
    EXPECT_EQ(raided.values[0].viewers, 12);
}

// These notifications have no stream in this test; their effect is seen through requests and
// cached answers. A user update triggers one fetch of the user, a channel update changes the
// cached stream info, and going offline drops it.
TEST_F(EventTest, UserAndStreamNotificationsReachTheCachesOfTheOwnChannel) {
    // Logging in may already have fetched the user, so the test compares with this count instead
    // of a fixed number.
    const size_t fetches = service.count_requests("GET", "/novra/users");
    emit("user.update",
            {{"user_id", "1001"}, {"user_login", "streamer"}, {"user_name", "Streamer"}, {"description", "new"}},
            "user_id");
    EXPECT_EQ(service.count_requests("GET", "/novra/users"), fetches + 1);

    // The service is given the old title only. When the later read returns "New title", that can't
    // have come from asking the service again.
    service.rest.set_live("1001", true, {{"title", "Old title"}});
    Outcome<StreamInfo> before, after;
    api->get_my_stream_info(before.resolve(), before.reject());
    platform->run_until_idle();
    ASSERT_EQ(before.values.size(), 1u);
    emit("channel.update",
            {{"broadcaster_user_id", "1001"}, {"broadcaster_user_login", "streamer"},
                    {"broadcaster_user_name", "Streamer"}, {"title", "New title"}, {"language", "de"},
                    {"category_id", "1"}, {"category_name", "Game"},
                    {"content_classification_labels", nlohmann::json::array()}});
    api->get_my_stream_info(after.resolve(), after.reject());
    platform->run_until_idle();
    ASSERT_EQ(after.values.size(), 1u);
    EXPECT_EQ(after.values[0].title, u"New title");
    EXPECT_EQ(after.values[0].language, u"de");

    // Taken after both reads, so the one extra request counted below belongs to the read that
    // follows stream.offline.
    const size_t queries = service.count_requests("GET", "/novra/streams");
    emit("stream.offline",
            {{"broadcaster_user_id", "1001"}, {"broadcaster_user_login", "streamer"},
                    {"broadcaster_user_name", "Streamer"}});
    api->get_my_stream_info([](const StreamInfo &) {}, [](const std::exception &) {});
    platform->run_until_idle();
    EXPECT_EQ(service.count_requests("GET", "/novra/streams"), queries + 1) << "the cached stream was dropped";
}

} // namespace
} // namespace GlimraTest
