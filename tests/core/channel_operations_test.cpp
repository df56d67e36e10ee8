/*
 * Drives subscription checks, clips, stream markers, channel changes and leaderboards through the
 * API object and compares both the requests sent and the results delivered. A test first prepares
 * the simulated service, then makes the call with an Outcome's callbacks, and then runs the fake
 * platform until idle or moves its clock by hand. Calling mark() at the top of a loop limits
 * sent() to the requests of that round. The last test uses the plain CoreTest instead, because it
 * has to begin without a login.
 */
#include "rest_fixture.h"

namespace GlimraTest {
namespace {

using GlimraSDK::BitsLeaderboard;
using GlimraSDK::BitsLeaderboardRequest;
using GlimraSDK::ClipInfo;
using GlimraSDK::ModifyChannelInfoRequest;
using GlimraSDK::StreamMarkerInfo;
using GlimraSDK::UserSubscriptionCheckResult;
using GlimraSDK::VoidResult;

const std::string api_host = "https://api.glimra.com";

TEST_F(RestTest, SubscriptionChecksReadGiftsOnlyForGiftsAndTreat404AsNotSubscribed) {
    service.rest.add_subscription("2001", "1001", "1000");
    service.rest.add_subscription("2002", "1001", "3000", "generous", "Generous");
    struct Case {
        std::u16string broadcaster;
        bool subscribed;
        std::u16string tier;
        bool gift;
        std::u16string gifter_login;
    };
    // The tier and gift fields come from the two subscriptions added above. Channel 2003 has none,
    // so the service answers 404, which must arrive as a resolved result with empty fields and not
    // as a rejection.
    const Case cases[] = {
            {u"2001", true, u"1000", false, u""},
            {u"2002", true, u"3000", true, u"generous"},
            {u"2003", false, u"", false, u""},
    };
    for (const Case &c : cases) {
        mark();
        Outcome<UserSubscriptionCheckResult> check;
        api->check_user_subscription(c.broadcaster, check.resolve(), check.reject());
        platform->run_until_idle();
        EXPECT_EQ(sent_urls(),
                std::vector<std::string>{api_host + "/novra/subscriptions/user?broadcaster_id=" +
                        GlimraSDK::utf16_to_utf8(c.broadcaster) + "&user_id=1001"});
        // ASSERT stops the test here, since the next line reads the first element.
        ASSERT_EQ(check.values.size(), 1u);
        const UserSubscriptionCheckResult &result = check.values[0];
        EXPECT_EQ(result.is_subscribed, c.subscribed);
        EXPECT_EQ(result.tier, c.tier);
        EXPECT_EQ(result.is_gift, c.gift);
        EXPECT_EQ(result.gifter_login, c.gifter_login);
        EXPECT_EQ(result.gifter_name, c.gift ? u"Generous" : u"");
    }
}

TEST_F(RestTest, AClipFoundByTheThirdLookupResolvesAfterTwoOneSecondWaits) {
    service.rest.set_live("1001", true);
    // Two lookups come back empty and the third finds the clip. With lookups at 0, 1000 and 2000
    // ms, the clip is still open at 1999 ms and resolves one millisecond later.
    service.rest.clip_lookups_until_ready = 2;
    Outcome<ClipInfo> clip;
    const int64_t start = platform->now_ms();
    api->create_clip(false, clip.resolve(), clip.reject());
    platform->advance(1999);
    EXPECT_TRUE(clip.values.empty());
    platform->advance(1);
    ASSERT_EQ(clip.values.size(), 1u);
    EXPECT_EQ(clip.values[0].id, u"clip-1");
    EXPECT_EQ(clip.values[0].url, u"https://clips.glimra.com/clip-1");
    EXPECT_EQ(clip.values[0].duration, 30);

    const auto requests = sent();
    // One POST that creates the clip, then three lookups of its id.
    ASSERT_EQ(requests.size(), 4u);
    EXPECT_EQ(requests[0].url, api_host + "/novra/clips?broadcaster_id=1001&has_delay=false");
    EXPECT_EQ(requests[0].verb, GlimraSDK::RequestVerb::POST);
    EXPECT_EQ(requests[0].content_type, "text/plain");
    EXPECT_EQ(requests[0].body, "");
    for (size_t i = 1; i < 4; ++i) {
        EXPECT_EQ(requests[i].url, api_host + "/novra/clips?id=clip-1");
        // The first lookup goes out without a wait: i = 1 gives 0 ms, i = 2 gives 1000 ms and i =
        // 3 gives 2000 ms after the start.
        EXPECT_EQ(requests[i].sent_at_ms - start, static_cast<int64_t>(i - 1) * 1000);
    }
    EXPECT_FALSE(service.rest.clips.at(0).has_delay);
}

TEST_F(RestTest, AClipNeverFoundIsLookedUpSixteenTimesThenRejected) {
    service.rest.set_live("1001", true);
    // Far more misses than the sixteen lookups the core makes, so the clip cannot turn up before
    // it gives up.
    service.rest.clip_lookups_until_ready = 100;
    Outcome<ClipInfo> clip;
    api->create_clip(true, clip.resolve(), clip.reject());
    // The sixteenth lookup falls at 15000 ms, as the first is at 0. The rejection is not due yet
    // at that moment; it comes within the following second.
    platform->advance(15000);
    EXPECT_TRUE(clip.errors.empty());
    platform->advance(1000);
    EXPECT_EQ(clip.errors, std::vector<std::string>{"Glimra failed to create the clip. Please try again later."});
    EXPECT_TRUE(clip.values.empty());
    EXPECT_EQ(service.count_requests("GET", "/novra/clips"), 16u);
    EXPECT_EQ(sent().at(0).url, api_host + "/novra/clips?broadcaster_id=1001&has_delay=true");
    // Ten further seconds show that no timer is left running after the rejection.
    platform->advance(10000);
    EXPECT_EQ(service.count_requests("GET", "/novra/clips"), 16u);
}

TEST_F(RestTest, AClipThatCannotBeCreatedRejectsWithTheServicesErrorAtOnce) {
    // Offline: the service answers 404, which reaches the handler.
    Outcome<ClipInfo> clip;
    api->create_clip(false, clip.resolve(), clip.reject());
    platform->advance(5000);
    EXPECT_EQ(clip.errors, std::vector<std::string>{"404 Not Found: channel is offline"});
    // Five seconds have passed, so a lookup loop started in spite of the failed POST would show up
    // here as extra requests.
    EXPECT_EQ(sent().size(), 1u);

    // A successful status whose entry has no clip id must reject too, with the raw body in the
    // message. The same Outcome is used again, so this error is the second one recorded.
    service.inject_fault("/novra/clips", 202, "{\"data\":[{}]}");
    api->create_clip(false, clip.resolve(), clip.reject());
    platform->run_until_idle();
    EXPECT_EQ(clip.errors.at(1), "Unable to handle response from Glimra API: {\"data\":[{}]}");
}

TEST_F(RestTest, MarkerDescriptionsAreCutTo140CodeUnits) {
    service.rest.set_live("1001", true);
    const std::u16string long_text(200, u'x');
    // A character whose two halves straddle the cut is left out whole.
    const std::u16string straddling = std::u16string(139, u'y') + u"\U0001F600" + u"zz";
    struct Case {
        std::u16string description;
        std::string body;
    };
    // An empty description is left out of the body altogether instead of being sent as an empty
    // string.
    const Case cases[] = {
            {long_text, R"({"description":")" + std::string(140, 'x') + R"(","user_id":"1001"})"},
            {straddling, R"({"description":")" + std::string(139, 'y') + R"(","user_id":"1001"})"},
            {u"", R"({"user_id":"1001"})"},
            {u"Boss down", R"({"description":"Boss down","user_id":"1001"})"},
    };
    for (const Case &c : cases) {
        mark();
        Outcome<StreamMarkerInfo> marker;
        api->create_stream_marker(c.description, marker.resolve(), marker.reject());
        platform->run_until_idle();
        ASSERT_EQ(sent().size(), 1u);
        EXPECT_EQ(sent()[0].url, api_host + "/novra/streams/markers");
        EXPECT_EQ(sent()[0].content_type, "application/json");
        EXPECT_EQ(sent()[0].body, c.body);
        ASSERT_EQ(marker.values.size(), 1u) << c.body;
        EXPECT_EQ(marker.values[0].position_seconds, 600);
    }
    // The cases run in order against one service, so the last marker holds the text of the last
    // case and all four calls have left a marker.
    EXPECT_EQ(service.rest.markers.back().at("description"), "Boss down");
    EXPECT_EQ(service.rest.markers.size(), 4u);
}

TEST_F(RestTest, MarkersOnAnOfflineChannelAreRejected) {
    // The channel was not set live. Unlike a clip, which passes on the service's own 404 text, a
    // marker is rejected with a fixed message.
    Outcome<StreamMarkerInfo> marker;
    api->create_stream_marker(u"x", marker.resolve(), marker.reject());
    platform->run_until_idle();
    EXPECT_EQ(marker.errors, std::vector<std::string>{"Channel is offline or VODs are disabled on this channel."});
    EXPECT_TRUE(service.rest.markers.empty());
}

TEST_F(RestTest, ChannelChangesSendOnlyWhatIsSet) {
    ModifyChannelInfoRequest title_only;
    title_only.title = u"New title";
    ModifyChannelInfoRequest clear_tags;
    // An empty tag list alone means "leave the tags as they are". This flag is what turns it into
    // a request to remove them, sent as an empty array.
    clear_tags.force_update_tags = true;
    ModifyChannelInfoRequest everything;
    everything.game_id = u"33";
    everything.language = u"sv";
    everything.title = u"T";
    // Zero is a real value here and must appear in the body, so an unset delay has to be told
    // apart from 0.
    everything.delay = 0;
    everything.tags = {u"Cozy", u"Swedish"};
    struct Case {
        ModifyChannelInfoRequest request;
        std::string body;
    };
    // The expected bodies list their keys alphabetically, whatever order the fields were set in. A
    // request with nothing set still goes out, with the JSON text null as its body, and resolves.
    const Case cases[] = {
            {title_only, R"({"title":"New title"})"},
            {clear_tags, R"({"tags":[]})"},
            {ModifyChannelInfoRequest{}, "null"},
            {everything,
                    R"({"broadcaster_language":"sv","delay":0,"game_id":"33","tags":["Cozy","Swedish"],"title":"T"})"},
    };
    for (const Case &c : cases) {
        mark();
        Outcome<VoidResult> done;
        api->modify_channel_information(c.request, done.resolve(), done.reject());
        platform->run_until_idle();
        ASSERT_EQ(sent().size(), 1u);
        EXPECT_EQ(sent()[0].verb, GlimraSDK::RequestVerb::PATCH);
        EXPECT_EQ(sent()[0].url, api_host + "/novra/channels?broadcaster_id=1001");
        EXPECT_EQ(sent()[0].body, c.body);
        EXPECT_EQ(done.values.size(), 1u) << c.body;
    }
    // The service holds what the last case left, so the tags cleared by the second case are filled
    // again.
    const auto &channel = service.rest.channels.at("1001");
    EXPECT_EQ(channel.at("title"), "T");
    EXPECT_EQ(channel.at("tags"), nlohmann::json({"Cozy", "Swedish"}));

    // Nothing changes on a channel the service does not know.
    service.inject_fault("/novra/channels", 404, R"({"error":"Not Found","status":404,"message":"no channel"})");
    Outcome<VoidResult> missing;
    api->modify_channel_information(title_only, missing.resolve(), missing.reject());
    platform->run_until_idle();
    EXPECT_TRUE(missing.values.empty());
    EXPECT_EQ(missing.errors, std::vector<std::string>{"404 Not Found: no channel"});
}

TEST_F(RestTest, LeaderboardQueriesKeepTheParameterOrder) {
    BitsLeaderboardRequest week;
    week.count = 10;
    week.period = u"week";
    BitsLeaderboardRequest all;
    all.count = 2;
    all.period = u"week";
    all.started_at = u"2026-01-05T00:00:00Z";
    all.user_id = u"3001";
    BitsLeaderboardRequest negative;
    // A negative count is treated like an unset one and adds no parameter.
    negative.count = -1;
    struct Case {
        BitsLeaderboardRequest request;
        std::string query;
    };
    // Each parameter brings its own leading "&", so a filled query follows the "?" as "?&count=10"
    // and an empty one leaves a bare "?". Colons in the timestamp are percent-encoded as %3A.
    const Case cases[] = {
            {BitsLeaderboardRequest{}, ""},
            {negative, ""},
            {week, "&count=10&period=week"},
            {all, "&count=2&period=week&started_at=2026-01-05T00%3A00%3A00Z&user_id=3001"},
    };
    for (const Case &c : cases) {
        mark();
        Outcome<BitsLeaderboard> board;
        api->get_bits_leaderboard(c.request, board.resolve(), board.reject());
        platform->run_until_idle();
        EXPECT_EQ(sent_urls(), std::vector<std::string>{api_host + "/novra/bits/leaderboard?" + c.query});
        EXPECT_EQ(board.values.size(), 1u);
    }
}

TEST_F(RestTest, LeaderboardsAreReadUpToTheFirstBadEntry) {
    service.rest.add_leaderboard_entry("3001", "Alice", 500);
    service.rest.add_leaderboard_entry("3002", "Bob", 900);
    BitsLeaderboardRequest week;
    week.period = u"week";
    Outcome<BitsLeaderboard> board;
    api->get_bits_leaderboard(week, board.resolve(), board.reject());
    api->get_bits_leaderboard(BitsLeaderboardRequest{}, board.resolve(), board.reject());
    platform->run_until_idle();
    // Injected only after the first two calls are answered, so that it hits the third. Its second
    // entry has no score.
    service.inject_fault("/novra/bits", 200,
            R"({"data":[{"user_id":"1","user_name":"A","rank":1,"score":9},{"user_id":"2","user_name":"B","rank":2}],)"
            R"("date_range":{"started_at":"s","ended_at":"e"}})");
    platform->run_until_idle();
    api->get_bits_leaderboard(BitsLeaderboardRequest{}, board.resolve(), board.reject());
    platform->run_until_idle();
    // All three calls report to the same Outcome, so the indexes below follow the order of the
    // calls.
    ASSERT_EQ(board.values.size(), 3u);

    const BitsLeaderboard &with_dates = board.values[0];
    ASSERT_EQ(with_dates.data.size(), 2u);
    // Bob was added last but leads with 900 against 500: the order is by score, not by insertion.
    EXPECT_EQ(with_dates.data[0].user_name, u"Bob");
    EXPECT_EQ(with_dates.data[0].rank, 1);
    EXPECT_EQ(with_dates.data[0].score, 900);
    EXPECT_EQ(with_dates.started_at, u"2026-01-05T00:00:00Z");
    EXPECT_EQ(with_dates.ended_at, u"2026-01-12T00:00:00Z");

    // The entries are the same without a period, but there is no date range, and its fields stay
    // empty.
    const BitsLeaderboard &without_dates = board.values[1];
    EXPECT_EQ(without_dates.data.size(), 2u);
    EXPECT_EQ(without_dates.started_at, u"");
    EXPECT_EQ(without_dates.ended_at, u"");

    // The broken second entry stops the reading before the dates.
    const BitsLeaderboard &broken = board.values[2];
    ASSERT_EQ(broken.data.size(), 1u);
    EXPECT_EQ(broken.data[0].user_id, u"1");
    EXPECT_EQ(broken.started_at, u"");
}

TEST_F(CoreTest, OwnChannelOperationsWaitForTheLogin) {
    serve();
    start();
    // The channel is live from the start, so the login is the only thing the marker has to wait
    // for.
    service.rest.set_live("1001", true);
    Outcome<StreamMarkerInfo> marker;
    Outcome<VoidResult> channel;
    api->create_stream_marker(u"early", marker.resolve(), marker.reject());
    ModifyChannelInfoRequest request;
    request.title = u"Early";
    api->modify_channel_information(request, channel.resolve(), channel.reject());
    // A minute of fake time sends nothing: the calls are held back, neither sent nor rejected.
    platform->advance(60000);
    EXPECT_TRUE(platform->requests().empty());

    // The login releases both held calls, and the clock step inside this helper is enough to
    // complete them.
    log_in_as("1001");
    EXPECT_EQ(marker.values.size(), 1u);
    EXPECT_EQ(channel.values.size(), 1u);
    EXPECT_EQ(service.rest.channels.at("1001").at("title"), "Early");
}

} // namespace
} // namespace GlimraTest
