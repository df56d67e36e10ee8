/*
 * Exercises the client's user and stream calls against a simulated service and a platform whose
 * clock the tests move by hand. Each api call gets an Outcome's callbacks or lambdas; the platform
 * then runs, and the collected values and errors are compared with the requests sent. The own user
 * and own stream are held in memory and fetched with retries until they succeed, while lookups and
 * queries reject after four failed tries. Logins, log-outs and notifications change what is held,
 * so their order relative to the api calls matters. Faults must be queued before the request they
 * are meant to hit.
 */
#include <stdexcept>

#include "rest_fixture.h"

namespace GlimraTest {
namespace {

using GlimraSDK::StreamInfo;
using GlimraSDK::StreamQuery;
using GlimraSDK::StreamQueryResult;
using GlimraSDK::UserInfo;

// Has no question mark because the own-user fetch sends no query; lookups append theirs, as in
// ?id=1002.
const std::string users_url = "https://api.glimra.com/novra/users";
// Ends in a question mark while each parameter brings its own leading ampersand, so first = 5
// gives ?&first=5 and an empty query leaves the bare question mark.
const std::string streams_url = "https://api.glimra.com/novra/streams?";

// The platform is not run after the calls, so both answers must arrive before get_my_user_info
// returns. The one users request counted is the start-up fetch; sent() stays empty because nothing
// went out after it.
TEST_F(RestTest, OwnUserIsFetchedOnceAtStartAndServedFromMemory) {
    Outcome<UserInfo> first;
    Outcome<UserInfo> second;
    api->get_my_user_info(first.resolve(), first.reject());
    api->get_my_user_info(second.resolve(), second.reject());
    ASSERT_EQ(first.values.size(), 1u);
    ASSERT_EQ(second.values.size(), 1u);
    const UserInfo &user = first.values[0];
    EXPECT_EQ(user.channel_id, u"1001");
    EXPECT_EQ(user.login_name, u"streamer");
    EXPECT_EQ(user.display_name, u"Streamer");
    EXPECT_EQ(user.profile_image_url, u"https://static.glimra.com/profile/1001.png");
    EXPECT_EQ(user.created_at, u"2020-01-01T00:00:00Z");
    EXPECT_EQ(user.email, u"");
    EXPECT_EQ(service.count_requests("GET", "/novra/users"), 1u);
    EXPECT_TRUE(sent().empty());
}

// A caller who asks before there is a login is neither answered nor rejected, and no request goes
// out for it. The call stays open through the login and the failed rounds that follow.
TEST_F(CoreTest, OwnUserWaitsForALoginAndRetriesFailuresWithGrowingDelaysWithoutEnd) {
    serve();
    start();
    Outcome<UserInfo> user;
    api->get_my_user_info(user.resolve(), user.reject());
    platform->run_until_idle();
    EXPECT_TRUE(platform->requests().empty());

    // Two full rounds of the pipeline fail before the service recovers.
    service.inject_fault("/novra/users", 503, R"({"error":"Service Unavailable","status":503,"message":"busy"})", 8);
    log_in_as("1001");
    // Taken right after the login, so the expected times below are offsets from it and the first
    // fetch shows up as 0.
    const int64_t login_at = platform->now_ms();
    // A round is four tries a second apart. The first ends at 3000 and waits 1000, the second runs
    // from 4000 to 7000 and waits 2000. The ninth request therefore goes out at 9000, and one
    // millisecond earlier there is still no answer.
    platform->advance(8999);
    EXPECT_TRUE(user.values.empty());
    platform->advance(1);
    ASSERT_EQ(user.values.size(), 1u);
    EXPECT_EQ(user.values[0].channel_id, u"1001");
    EXPECT_TRUE(user.errors.empty());

    // Matches the bare users URL exactly, which leaves out requests to other addresses. The log it
    // reads still holds the first login's requests when the second is checked, so the time bound
    // is what keeps the two apart.
    const auto sent_since = [&](int64_t since) {
        std::vector<int64_t> sent_at;
        for (const auto &request : platform->requests()) {
            if (request.url == users_url && request.sent_at_ms >= since) {
                sent_at.push_back(request.sent_at_ms - since);
            }
        }
        return sent_at;
    };
    EXPECT_EQ(sent_since(login_at), (std::vector<int64_t>{0, 1000, 2000, 3000, 4000, 5000, 6000, 7000, 9000}));
    // The warning belongs to a round, not to a single try: eight failed requests leave two lines.
    size_t warnings = 0;
    for (const auto &line : platform->log_lines()) {
        if (line.level == 2 && line.text == "Error fetching user info: 503 Service Unavailable: busy") {
            ++warnings;
        }
    }
    EXPECT_EQ(warnings, 2u);

    // The success started the delays over: the next login's fetch retries a second after its round.
    api->log_out([] {}, [](const std::exception &) {});
    // Four faults use up one round, ending at 3000. With the wait back at 1000 the fifth request
    // goes out at 4000; a wait still grown from the first login would put it later.
    service.inject_fault("/novra/users", 503, R"({"error":"Service Unavailable","status":503,"message":"busy"})", 4);
    log_in_as("1001");
    const int64_t second_login_at = platform->now_ms();
    platform->advance(4000);
    EXPECT_EQ(sent_since(second_login_at), (std::vector<int64_t>{0, 1000, 2000, 3000, 4000}));
}

TEST_F(RestTest, UserLookupsChooseTheirQueryAndEncodeIt) {
    service.add_user({{"id", "1002"}, {"login", "a b&c"}, {"email", "viewer@example.com"}});
    struct Case {
        bool by_login;
        std::u16string value;
        std::string url;
        std::u16string channel_id;
    };
    // Sent raw, the login a b&c would end at the ampersand and start another parameter. Encoded as
    // a%20b%26c it stays one value.
    const Case cases[] = {
            {false, u"1002", users_url + "?id=1002", u"1002"},
            {true, u"a b&c", users_url + "?login=a%20b%26c", u"1002"},
            // Without a value the service answers with the token's user.
            {false, u"", users_url, u"1001"},
            {true, u"", users_url, u"1001"},
    };
    for (const Case &c : cases) {
        // Has to come before the call: sent_urls() is expected to hold this pass's request alone,
        // although earlier passes have sent theirs.
        mark();
        Outcome<UserInfo> user;
        if (c.by_login) {
            api->get_user_info_by_login_name(c.value, user.resolve(), user.reject());
        } else {
            api->get_user_info_by_id(c.value, user.resolve(), user.reject());
        }
        platform->run_until_idle();
        EXPECT_EQ(sent_urls(), std::vector<std::string>{c.url});
        ASSERT_EQ(user.values.size(), 1u) << c.url;
        EXPECT_EQ(user.values[0].channel_id, c.channel_id);
    }
    // The own user in the first test reads an empty email; this shows that the field is filled
    // when the service's record has one.
    Outcome<UserInfo> viewer;
    api->get_user_info_by_id(u"1002", viewer.resolve(), viewer.reject());
    platform->run_until_idle();
    EXPECT_EQ(viewer.values.at(0).email, u"viewer@example.com");
}

// An answer with status 200 that cannot be read as a user counts as a failed try and is sent
// again. The tries fall at 0, 1000, 2000 and 3000 ms, so advancing by 3000 just reaches the last
// one and the single rejection after it.
TEST_F(RestTest, UnreadableUserAnswersAreSentFourTimesThenRejected) {
    struct Case {
        std::string body;
        std::string error;
    };
    // An empty data array is reported through the index it lacks, 0, and an incomplete object
    // through the name of the missing key.
    const Case cases[] = {
            {R"({"data":[]})", "Missing JSON key: 0"},
            {R"({"data":[{"id":"7","login":"x","display_name":"X","type":"","broadcaster_type":"",)"
             R"("profile_image_url":"","offline_image_url":"","view_count":1,"created_at":""}]})",
                    "Missing JSON key: description"},
    };
    for (const Case &c : cases) {
        mark();
        // Four bodies match the four tries. With fewer, a later try would get the service's
        // ordinary answer; with more, the rest would spill into the next case.
        service.inject_fault("/novra/users", 200, c.body, 4);
        Outcome<UserInfo> user;
        api->get_user_info_by_id(u"7", user.resolve(), user.reject());
        platform->advance(3000);
        EXPECT_EQ(sent().size(), 4u);
        EXPECT_TRUE(user.values.empty());
        EXPECT_EQ(user.errors, std::vector<std::string>{c.error});
    }
}

// The parameters come out in a fixed order: after, first, game_id, language, user_id, user_login.
// A list repeats its key for each element, as in language=en&language=de, and a field left unset
// adds nothing.
TEST_F(RestTest, StreamQueriesKeepTheParameterOrderAndEncodeValues) {
    struct Case {
        StreamQuery query;
        std::string query_text;
    };
    StreamQuery full;
    full.after = u"page-1";
    full.first = 5;
    full.game_ids = {u"33"};
    full.languages = {u"en", u"de"};
    full.user_ids = {u"1001", u"1002"};
    full.user_logins = {u"streamer"};
    StreamQuery only_first;
    only_first.first = 5;
    // The first value looks like a further parameter and must stay inside user_login as
    // x%26first%3D100. The second shows that text is turned into UTF-8 before it is encoded, since
    // the accented letter becomes the two bytes %C3%A9.
    StreamQuery awkward;
    awkward.user_logins = {u"x&first=100", u"\u00e9 t"};
    const Case cases[] = {
            {StreamQuery{}, ""},
            {only_first, "&first=5"},
            {full,
                    "&after=page-1&first=5&game_id=33&language=en&language=de&user_id=1001&user_id=1002"
                    "&user_login=streamer"},
            {awkward, "&user_login=x%26first%3D100&user_login=%C3%A9%20t"},
    };
    for (const Case &c : cases) {
        mark();
        Outcome<StreamQueryResult> result;
        api->query_streams(c.query, result.resolve(), result.reject());
        platform->run_until_idle();
        EXPECT_EQ(sent_urls(), std::vector<std::string>{streams_url + c.query_text});
        EXPECT_EQ(result.values.size(), 1u);
    }
}

// Three live streams and a page size of 2 give pages of two and one. The cursor of one page goes
// back unchanged in after, and an empty cursor marks the last page.
TEST_F(RestTest, StreamQueriesPageThroughTheLiveStreams) {
    service.add_user({{"id", "1002"}, {"login", "second"}});
    service.add_user({{"id", "1003"}, {"login", "third"}});
    service.rest.set_live("1001", true, {{"title", "One"}, {"tags", {"English", "Cozy"}}, {"viewer_count", 12}});
    service.rest.set_live("1002", true, {{"title", "Two"}});
    service.rest.set_live("1003", true, {{"title", "Three"}});
    StreamQuery query;
    query.first = 2;
    Outcome<StreamQueryResult> page;
    api->query_streams(query, page.resolve(), page.reject());
    platform->run_until_idle();
    ASSERT_EQ(page.values.size(), 1u);
    ASSERT_EQ(page.values[0].streams.size(), 2u);
    // Refers into page.values, which grows when the second answer arrives, so it must not be used
    // after the next query.
    const StreamInfo &one = page.values[0].streams[0];
    EXPECT_EQ(one.title, u"One");
    EXPECT_EQ(one.tags, (std::vector<std::u16string>{u"English", u"Cozy"}));
    EXPECT_EQ(one.viewer_count, 12);
    EXPECT_EQ(one.type, u"live");
    EXPECT_EQ(page.values[0].pagination_cursor, u"page-2");

    query.after = page.values[0].pagination_cursor;
    api->query_streams(query, page.resolve(), page.reject());
    platform->run_until_idle();
    // The same Outcome collects both answers, which makes the second page values[1].
    ASSERT_EQ(page.values.size(), 2u);
    ASSERT_EQ(page.values[1].streams.size(), 1u);
    EXPECT_EQ(page.values[1].streams[0].title, u"Three");
    EXPECT_EQ(page.values[1].pagination_cursor, u"");
}

// Entries are read in order up to the first malformed one. Those before it are kept, but the
// cursor is dropped along with the rest, so the caller sees such a page as the last.
TEST_F(RestTest, MalformedStreamsEndTheListWithoutFailingTheQuery) {
    const std::string good =
            R"({"id":"s1","user_id":"1","user_login":"a","user_name":"A","game_id":"g","game_name":"G","type":"live",)"
            R"("title":"T","viewer_count":3,"started_at":"x","language":"en","thumbnail_url":"u","tags":[],"is_mature":true})";
    // Null in place of the array is what makes this entry malformed. The 9 is the length of the
    // replaced text, quotes included.
    std::string null_tags = good;
    null_tags.replace(null_tags.find("\"tags\":[]"), 9, "\"tags\":null");
    struct Case {
        std::string body;
        size_t streams;
        std::u16string cursor;
    };
    // In the first case the third entry is well formed and still left out, giving 1 stream and no
    // cursor. An empty pagination object costs nothing, while a missing data list gives no streams
    // and also loses the cursor c.
    const Case cases[] = {
            {"{\"data\":[" + good + "," + null_tags + "," + good + "],\"pagination\":{\"cursor\":\"c\"}}", 1, u""},
            {"{\"data\":[" + good + "," + good + "],\"pagination\":{}}", 2, u""},
            {"{\"data\":[" + good + "],\"pagination\":{\"cursor\":\"c\"}}", 1, u"c"},
            {"{\"pagination\":{\"cursor\":\"c\"}}", 0, u""},
    };
    for (const Case &c : cases) {
        service.inject_fault("/novra/streams", 200, c.body);
        Outcome<StreamQueryResult> result;
        api->query_streams(StreamQuery{}, result.resolve(), result.reject());
        platform->run_until_idle();
        ASSERT_EQ(result.values.size(), 1u) << c.body;
        EXPECT_EQ(result.values[0].streams.size(), c.streams) << c.body;
        EXPECT_EQ(result.values[0].pagination_cursor, c.cursor) << c.body;
    }
    Outcome<StreamQueryResult> mature;
    // This body has no pagination object at all, and the query still resolves with its stream.
    service.inject_fault("/novra/streams", 200, "{\"data\":[" + good + "]}");
    api->query_streams(StreamQuery{}, mature.resolve(), mature.reject());
    platform->run_until_idle();
    EXPECT_TRUE(mature.values.at(0).streams.at(0).is_mature);

    // A body that is not JSON at all is a failed request.
    service.inject_fault("/novra/streams", 200, "<html>", 4);
    Outcome<StreamQueryResult> broken;
    api->query_streams(StreamQuery{}, broken.resolve(), broken.reject());
    platform->advance(3000);
    EXPECT_TRUE(broken.values.empty());
    EXPECT_EQ(broken.errors.size(), 1u);
}

// An exception thrown by the resolve callback reaches reject with its own text. It must not be
// taken for a failed try, or the callback would run again for the same query.
TEST_F(RestTest, AResolveThatThrowsRejectsOnceAndSendsNothingMore) {
    std::vector<std::string> errors;
    int resolved = 0;
    api->query_streams(
            StreamQuery{},
            [&](const StreamQueryResult &) {
                ++resolved;
                throw std::runtime_error("script failed");
            },
            [&](const std::exception &error) { errors.emplace_back(error.what()); });
    // Leaves room for the tries a failed request would make at 1000, 2000 and 3000 ms, so a count
    // of one request means that no retry was planned.
    platform->advance(5000);
    EXPECT_EQ(resolved, 1);
    EXPECT_EQ(errors, std::vector<std::string>{"script failed"});
    EXPECT_EQ(sent().size(), 1u);
}

TEST_F(RestTest, TenConcurrentCallersShareOneStreamsRequest) {
    service.rest.set_live("1001", true, {{"title", "Speedrun"}});
    // Sized up front so that the elements stay where they are while the callbacks write to them.
    std::vector<Outcome<StreamInfo>> callers(10);
    for (auto &caller : callers) {
        api->get_my_stream_info(caller.resolve(), caller.reject());
    }
    // Runs only after all ten calls are made, so the later nine find the first one's request still
    // open and wait for its answer.
    platform->run_until_idle();
    EXPECT_EQ(sent_urls(), std::vector<std::string>{streams_url + "&user_id=1001"});
    for (const auto &caller : callers) {
        ASSERT_EQ(caller.values.size(), 1u);
        EXPECT_EQ(caller.values[0].id, u"stream-1001");
        EXPECT_EQ(caller.values[0].title, u"Speedrun");
    }
}

TEST_F(RestTest, OwnStreamIsRefreshedOnlyWhenOlderThanSixtySeconds) {
    Outcome<StreamInfo> stream;
    api->get_my_stream_info(stream.resolve(), stream.reject());
    platform->run_until_idle();
    ASSERT_EQ(stream.values.size(), 1u);
    // A channel that is not live resolves with an empty id instead of rejecting, and this answer
    // is cached too.
    EXPECT_EQ(stream.values[0].id, u"") << "not live";

    service.rest.set_live("1001", true);
    // The limit is inclusive: at an age of exactly 60000 ms the cached value still counts as fresh
    // and no second request goes out.
    platform->advance(60000);
    api->get_my_stream_info(stream.resolve(), stream.reject());
    platform->run_until_idle();
    EXPECT_EQ(sent().size(), 1u);

    // Older than 60 s: the old value answers at once, the refresh serves later callers.
    platform->advance(1);
    api->get_my_stream_info(stream.resolve(), stream.reject());
    // Checked before the platform runs, which shows that the old value is handed over within the
    // call itself.
    ASSERT_EQ(stream.values.size(), 3u);
    EXPECT_EQ(stream.values[2].id, u"");
    platform->run_until_idle();
    EXPECT_EQ(sent().size(), 2u);
    api->get_my_stream_info(stream.resolve(), stream.reject());
    // The refreshed value is already in memory here, so the call answers without a run and the
    // request count stays at 2.
    EXPECT_EQ(stream.values.at(3).id, u"stream-1001");
    EXPECT_EQ(sent().size(), 2u);
}

// The caller is kept waiting through both failed rounds and is not rejected; the failures show up
// as warnings in the log. The tries fall at 0 to 3000 and 4000 to 7000 ms, and the ninth, at 9000,
// succeeds.
TEST_F(RestTest, OwnStreamRefreshRetriesWithGrowingDelaysUntilItSucceeds) {
    service.rest.set_live("1001", true);
    // Two full rounds of the pipeline (four tries a second apart each) fail, a second and then two
    // seconds are waited after them.
    service.inject_fault("/novra/streams", 500, R"({"error":"Internal Server Error","status":500,"message":"x"})", 8);
    Outcome<StreamInfo> stream;
    api->get_my_stream_info(stream.resolve(), stream.reject());
    platform->advance(8999);
    EXPECT_TRUE(stream.values.empty());
    EXPECT_TRUE(platform->logged(2, "Error fetching my stream info (retrying soon): 500 Internal Server Error: x"));
    platform->advance(1);
    ASSERT_EQ(stream.values.size(), 1u);
    EXPECT_EQ(stream.values[0].id, u"stream-1001");
    EXPECT_TRUE(stream.errors.empty());
}

TEST_F(RestTest, StreamNotificationsClearOrPatchTheCachedStream) {
    // Nothing cached yet: the patch has nothing to change and does not count as fresh.
    notify("channel.update", R"({"title":"Ignored","language":"fr"})");
    service.rest.set_live("1001", true, {{"title", "Before"}, {"language", "en"}});
    Outcome<StreamInfo> stream;
    api->get_my_stream_info(stream.resolve(), stream.reject());
    platform->run_until_idle();
    EXPECT_EQ(stream.values.at(0).title, u"Before");

    // Title and language change in the cached stream while its id stays and no request is sent, so
    // the update is a patch and not a replacement.
    notify("channel.update", R"({"title":"After","language":"sv"})");
    api->get_my_stream_info(stream.resolve(), stream.reject());
    EXPECT_EQ(stream.values.at(1).title, u"After");
    EXPECT_EQ(stream.values.at(1).language, u"sv");
    EXPECT_EQ(stream.values.at(1).id, u"stream-1001");
    EXPECT_EQ(sent().size(), 1u);

    // Both notifications drop the cached stream. The service still holds the title Before, so
    // reading it in place of the patched After proves a new fetch, and one request for each type
    // takes the count from 1 to 3.
    for (const char *type : {"stream.offline", "stream.online"}) {
        notify(type);
        api->get_my_stream_info(stream.resolve(), stream.reject());
        platform->run_until_idle();
        EXPECT_EQ(stream.values.back().title, u"Before") << type;
    }
    EXPECT_EQ(sent().size(), 3u);
}

// The notification carries just the user's id, so the new name has to come from a fetch. The
// platform must run before get_my_user_info is called, because that call answers from memory.
TEST_F(RestTest, UserUpdateFetchesTheOwnUserAgain) {
    service.add_user({{"id", "1001"}, {"login", "streamer"}, {"display_name", "Renamed"}});
    notify("user.update", R"({"user_id":"1001"})");
    platform->run_until_idle();
    Outcome<UserInfo> user;
    api->get_my_user_info(user.resolve(), user.reject());
    EXPECT_EQ(user.values.at(0).display_name, u"Renamed");
    EXPECT_EQ(sent_urls(), std::vector<std::string>{users_url});
}

TEST_F(RestTest, LogOutForgetsTheUserAndTheirStream) {
    service.add_user({{"id", "1002"}, {"login", "next"}});
    service.rest.set_live("1001", true, {{"title", "First"}});
    service.rest.set_live("1002", true, {{"title", "Second"}});
    Outcome<StreamInfo> stream;
    api->get_my_stream_info(stream.resolve(), stream.reject());
    platform->run_until_idle();
    EXPECT_EQ(stream.values.at(0).title, u"First");

    api->log_out([] {}, [](const std::exception &) {});
    // Both calls made after the log-out stay open instead of being rejected, and neither is given
    // the old account's data.
    Outcome<UserInfo> user;
    api->get_my_user_info(user.resolve(), user.reject());
    api->get_my_stream_info(stream.resolve(), stream.reject());
    platform->run_until_idle();
    EXPECT_TRUE(user.values.empty());
    EXPECT_EQ(stream.values.size(), 1u);

    // The waiting calls are answered in the course of this login, with the new user's data.
    log_in_as("1002");
    ASSERT_EQ(user.values.size(), 1u);
    EXPECT_EQ(user.values[0].channel_id, u"1002");
    ASSERT_EQ(stream.values.size(), 2u);
    EXPECT_EQ(stream.values[1].title, u"Second");
}

TEST_F(RestTest, AStreamAnswerForTheForgottenUserIsAskedAgainForTheNewOne) {
    service.add_user({{"id", "1002"}, {"login", "next"}});
    service.rest.set_live("1001", true, {{"title", "First"}});
    service.rest.set_live("1002", true, {{"title", "Second"}});
    // From here answers wait for the test, which keeps the stream request open across the log-out.
    answer_by_hand();
    Outcome<StreamInfo> stream;
    api->get_my_stream_info(stream.resolve(), stream.reject());
    ASSERT_EQ(platform->pending_request_count(), 1u);
    api->log_out([] {}, [](const std::exception &) {});
    // The answer for 1001 is well formed but belongs to a login that is gone, so the caller gets
    // nothing from it and goes on waiting.
    answer_one_from_service();
    EXPECT_TRUE(stream.values.empty());
    // Automatic answers must be back before the login, whose user fetch and repeated stream
    // request depend on them.
    serve();
    log_in_as("1002");
    ASSERT_EQ(stream.values.size(), 1u);
    EXPECT_EQ(stream.values[0].title, u"Second");
}

TEST_F(RestTest, AnAnswerForTheForgottenUserDoesNotLandAfterTheNextLogin) {
    service.add_user({{"id", "1002"}, {"login", "next"}});
    answer_by_hand();
    // Starts a fetch of the own user that is still open at the log-out. If its late answer were
    // stored, the next login would be shown user 1001 instead of 1002.
    notify("user.update");
    ASSERT_EQ(platform->pending_request_count(), 1u);
    api->log_out([] {}, [](const std::exception &) {});
    // The answer for the old login arrives after the log-out.
    answer_one_from_service();
    serve();
    log_in_as("1002");
    Outcome<UserInfo> user;
    api->get_my_user_info(user.resolve(), user.reject());
    ASSERT_EQ(user.values.size(), 1u);
    EXPECT_EQ(user.values[0].channel_id, u"1002");
}

} // namespace
} // namespace GlimraTest

namespace GlimraTest {
namespace {

// The parse error of this body quotes half of its only character.
const std::string half_character_body = "\xE8\x80\x80";

// Handling an error text that breaks off inside a character must not stop the retries. The first
// round ends at 3000, a second is waited, and the fetch succeeds at 4000. The event session opens
// once the own user is known, so the websocket count marks that moment.
TEST_F(CoreTest, TheStartUpUserFetchGoesOnAfterAnAnswerWhoseErrorTextIsHalfACharacter) {
    serve();
    store_login();
    service.inject_fault("/novra/users", 404, half_character_body, 4);
    start();
    platform->advance(3999);
    EXPECT_TRUE(platform->websockets.opened_urls().empty());
    platform->advance(1);
    Outcome<UserInfo> user;
    api->get_my_user_info(user.resolve(), user.reject());
    ASSERT_EQ(user.values.size(), 1u);
    EXPECT_EQ(platform->websockets.opened_urls().size(), 1u) << "the event session starts";
}

// The own stream's retry loop has to survive the same error text: four failed tries end at 3000,
// and the fifth at 4000 brings the stream.
TEST_F(RestTest, TheOwnStreamIsAnsweredAfterAnAnswerWhoseErrorTextIsHalfACharacter) {
    service.rest.set_live("1001", true);
    service.inject_fault("/novra/streams", 404, half_character_body, 4);
    Outcome<StreamInfo> stream;
    api->get_my_stream_info(stream.resolve(), stream.reject());
    platform->advance(4000);
    ASSERT_EQ(stream.values.size(), 1u);
    EXPECT_EQ(stream.values[0].id, u"stream-1001");
}

// 1e300 is valid JSON but does not fit an int. It comes from the service's own record, so all four
// tries meet it, and the last, at 3000 ms, ends in the rejection.
TEST_F(RestTest, AViewCountOutsideTheIntegerRangeRejects) {
    service.add_user({{"id", "1002"}, {"login", "viewer"}, {"view_count", 1e300}});
    Outcome<UserInfo> user;
    api->get_user_info_by_id(u"1002", user.resolve(), user.reject());
    platform->advance(3000);
    EXPECT_EQ(user.errors, std::vector<std::string>{"JSON value is not the desired type: int"});
}

} // namespace
} // namespace GlimraTest
