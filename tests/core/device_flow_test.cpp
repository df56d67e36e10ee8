/*
 * Drives a login through its whole life by way of the public api: device code, polling, saved
 * tokens, refresh, refusal and log-out. Requests go from the api to a test platform, which has
 * them answered by the simulated service or one at a time by the test, and the effects are read
 * from Outcome objects, auth_state and the platform's files. Time moves only when a test advances
 * it, so delays are checked to the millisecond. A saved login has to be stored before start, which
 * is what picks it up.
 */
#include <stdexcept>

#include "core_fixture.h"

namespace GlimraTest {
namespace {

using GlimraSDK::AuthenticationInfo;
using GlimraSDK::AuthStatus;

// Polls append a grant_type query to this URL and are matched by prefix. Refreshes go to exactly
// this URL, so comparing for equality picks them out.
const std::string token_url = "https://auth.glimra.com/oauth2/token";
// The one refusal that keeps the polling going; the flow ends on the others tested below.
const std::string pending_answer = R"({"status":400,"error":"Bad Request","message":"authorization_pending"})";

class DeviceFlowTest : public CoreTest {
protected:
    void SetUp() override {
        serve();
        start();
    }

    // The outcome is still empty on return unless the api can answer at once, so callers run the
    // platform before they read it.
    Outcome<AuthenticationInfo> request_code(const std::u16string &scopes = u"user:read clips:edit") {
        Outcome<AuthenticationInfo> info;
        api->get_authentication_info(scopes, info.resolve(), info.reject());
        return info;
    }
};

struct IntervalCase {
    const char *name;
    // Raw JSON text, pasted unquoted into the answer, so that a case can hold a number of any
    // size.
    std::string interval;
    // The expected wait between two polls, after the interval in seconds has been limited to 1000
    // to 3600000 ms.
    int64_t poll_gap_ms;
};

void PrintTo(const IntervalCase &c, std::ostream *os) {
    *os << c.interval;
}

class PollInterval : public DeviceFlowTest, public ::testing::WithParamInterface<IntervalCase> {};

// The first poll goes out together with the code, and the pending answer to it starts the wait.
// For an interval of 7 nothing may be sent at 6999 ms and the second poll must be there at 7000
// ms.
TEST_P(PollInterval, IsKeptBetweenASecondAndAnHour) {
    // Leaves requests waiting in the platform, so the test chooses each answer and the moment it
    // arrives.
    answer_by_hand();
    request_code();
    platform->answer_next(200,
            R"({"verification_uri":"https://auth.glimra.com/activate","user_code":"C","device_code":"d","interval":)" +
                    GetParam().interval + "}");
    ASSERT_EQ(platform->pending_request_count(), 1u);
    platform->answer_next(400, pending_answer);
    platform->advance(GetParam().poll_gap_ms - 1);
    EXPECT_EQ(platform->pending_request_count(), 0u);
    platform->advance(1);
    ASSERT_EQ(platform->pending_request_count(), 1u);
    // Searching backwards from position 0 can only match at the start, so this tests for a prefix.
    EXPECT_EQ(platform->pending_request().url.rfind(token_url, 0), 0u);
}

// The large cases guard the order of the arithmetic. 3000000 s are 3000000000 ms, too many for a
// signed 32-bit number, and the largest int64 times 1000 does not fit in 64 bits, so the limit has
// to hold before a product can overflow. Both must end at one hour, neither negative nor short.
INSTANTIATE_TEST_SUITE_P(Auth, PollInterval,
        ::testing::Values(IntervalCase{"Zero", "0", 1000}, IntervalCase{"Negative", "-5", 1000},
                IntervalCase{"One", "1", 1000}, IntervalCase{"Seven", "7", 7000},
                IntervalCase{"AnHour", "3600", 3600000}, IntervalCase{"Overflowing", "3000000", 3600000},
                IntervalCase{"Int64Max", "9223372036854775807", 3600000}),
        [](const auto &info) { return std::string(info.param.name); });

TEST_F(DeviceFlowTest, FromFirstCodeToTokensSharedByConcurrentCallersAtTheInterval) {
    EXPECT_EQ(auth_state().status, AuthStatus::LoggedOut);
    // Must be set before the code is requested, because the interval arrives with the device code.
    service.device_code_interval = 7;
    Outcome<AuthenticationInfo> first;
    Outcome<AuthenticationInfo> second;
    api->get_authentication_info(u"user:read clips:edit", first.resolve(), first.reject());
    api->get_authentication_info(u"user:read clips:edit", second.resolve(), second.reject());
    EXPECT_EQ(auth_state().status, AuthStatus::Loading);
    // Both callers wait for the same request. A second one would produce another user code and
    // leave two flows polling.
    ASSERT_EQ(platform->pending_request_count(), 1u);
    const RecordedRequest &device = platform->pending_request();
    EXPECT_EQ(device.url, "https://auth.glimra.com/oauth2/device");
    // The scopes are form-encoded: the colon becomes %3A and the space a plus sign.
    EXPECT_EQ(device.body, "client_id=test-client&scopes=user%3Aread+clips%3Aedit");
    EXPECT_EQ(device.content_type, "application/x-www-form-urlencoded");
    // The client id travels in the body, and there is no token yet, so both of these stay empty.
    EXPECT_TRUE(device.client_id.empty());
    EXPECT_TRUE(device.authorization.empty());

    // Serves what is waiting without moving the clock on to the next poll: the code and the first
    // poll are through, the 7 s wait is not.
    platform->run_until_idle();
    ASSERT_EQ(first.values.size(), 1u);
    ASSERT_EQ(second.values.size(), 1u);
    EXPECT_EQ(first.values[0].user_code, u"CODE1");
    EXPECT_EQ(first.values[0].uri, u"https://auth.glimra.com/activate");
    EXPECT_EQ(second.values[0].user_code, u"CODE1");
    EXPECT_EQ(auth_state().status, AuthStatus::WaitingForCode);
    EXPECT_TRUE(platform->logged(0, "Starting authorization flow"));

    // A later caller gets the same code at once.
    auto third = request_code();
    EXPECT_EQ(third.values.at(0).user_code, u"CODE1");
    EXPECT_EQ(service.count_requests("POST", "/oauth2/device"), 1u);

    // The first poll goes out with the code, later ones follow the interval.
    ASSERT_EQ(service.count_requests("POST", "/oauth2/token"), 1u);
    const auto &poll = platform->requests().back();
    EXPECT_EQ(poll.url, "https://auth.glimra.com/oauth2/token?grant_type=urn:ietf:params:oauth:grant-type:device_code");
    EXPECT_EQ(poll.body, "client_id=test-client&device_code=device-1");
    platform->advance(6999);
    EXPECT_EQ(service.count_requests("POST", "/oauth2/token"), 1u);
    platform->advance(1);
    EXPECT_EQ(service.count_requests("POST", "/oauth2/token"), 2u);

    // The approval falls between two polls, so it is noticed only by the third one, 7000 ms after
    // the second.
    service.approve_device_code("1001");
    platform->advance(7000);
    const auto state = auth_state();
    EXPECT_EQ(state.status, AuthStatus::LoggedIn);
    EXPECT_EQ(state.scopes, (std::vector<std::u16string>{u"user:read", u"clips:edit"}));
    // Position 1 is right behind the opening brace, so access_token is the first key in the file.
    EXPECT_EQ(platform->files.at(current_credentials).content.find(u"\"access_token\":\"access-"), 1u);
    EXPECT_TRUE(platform->files.at(current_credentials).owner_only);
    EXPECT_TRUE(platform->logged(0, "Auth token file successfully written!"));

    // With a login in place the call still resolves, but with an empty code and address and
    // without a request. A caller recognises this case by the empty user code.
    const size_t sent = platform->requests().size();
    auto again = request_code();
    EXPECT_EQ(again.values.at(0).user_code, u"");
    EXPECT_EQ(again.values.at(0).uri, u"");
    EXPECT_TRUE(platform->logged(1, "Already authenticated!"));
    EXPECT_EQ(platform->requests().size(), sent);
}

TEST_F(DeviceFlowTest, AnyPollAnswerButPendingEndsTheFlow) {
    // Each round runs a complete flow and uses up one code, so the flow after the loop gets CODE3.
    for (auto refuse : {&SimulatedGlimraService::deny_device_code, &SimulatedGlimraService::slow_down_device_code}) {
        request_code();
        platform->run_until_idle();
        (service.*refuse)();
        platform->advance(5000);
        EXPECT_EQ(auth_state().status, AuthStatus::LoggedOut);
        // A refusal has no access_token, and that missing key is what ends the flow, whatever
        // reason the service gave.
        EXPECT_TRUE(platform->logged(1, "Fatal error when waiting for code result: Missing JSON key: access_token"));
        // A timer left behind would go on polling with a dead device code.
        EXPECT_EQ(platform->timer_count(), 0u);
    }
    // The slot was reset, so the next call starts a new flow with a new code.
    auto next = request_code();
    platform->run_until_idle();
    EXPECT_EQ(next.values.at(0).user_code, u"CODE3");
}

TEST_F(DeviceFlowTest, FailedDeviceCodeRequestRejectsEveryWaiterAndAllowsANewFlow) {
    service.inject_fault("/oauth2/device", 400, R"({"status":400,"error":"Bad Request","message":"invalid client"})");
    auto first = request_code();
    auto second = request_code();
    platform->run_until_idle();
    EXPECT_EQ(first.errors, std::vector<std::string>{"400 Bad Request: invalid client"});
    EXPECT_EQ(second.errors, std::vector<std::string>{"400 Bad Request: invalid client"});
    EXPECT_EQ(auth_state().status, AuthStatus::LoggedOut);

    // Without a handler, requests stay queued until the test answers or fails them.
    platform->set_http_handler(nullptr);
    auto third = request_code();
    // A 200 with an incomplete body rejects the waiters just like an error status. The fourth call
    // then has a request of its own to fail, which shows that the flow was reset once more.
    platform->answer_next(200, R"({"user_code":"X"})");
    EXPECT_EQ(third.errors, std::vector<std::string>{"Missing JSON key: verification_uri"});
    auto fourth = request_code();
    platform->fail_next("Can't connect to host: auth.glimra.com");
    EXPECT_EQ(fourth.errors, std::vector<std::string>{"Can't connect to host: auth.glimra.com"});
}

// Covers both sides of a log-out: the login is removed from memory and from both files, while a
// call made afterwards waits for the next login and is then sent.
TEST_F(DeviceFlowTest, LogOutForgetsTheLoginButKeepsQueuedCalls) {
    store_login(legacy_credentials);
    store_login();
    start();
    EXPECT_EQ(auth_state().status, AuthStatus::LoggedIn);
    bool logged_out = false;
    // The log-out is complete when this returns, so the checks follow without running the
    // platform.
    api->log_out([&] { logged_out = true; }, [](const std::exception &) {});
    EXPECT_TRUE(logged_out);
    EXPECT_EQ(auth_state().status, AuthStatus::LoggedOut);
    EXPECT_TRUE(auth_state().scopes.empty());
    EXPECT_EQ(platform->files.at(current_credentials).content, u"");
    // Otherwise the next start would log the user back in from the old file.
    EXPECT_EQ(platform->files.at(legacy_credentials).content, u"");

    int handled = 0;
    api->run_logged_in_call(
            std::make_shared<GlimraSDK::LoggedInApiCall>(u"https://api.glimra.com/novra/users"),
            [&](const GlimraSDK::WebRequestResult &result) { handled = result.status; }, [](const std::exception &) {});
    platform->run_until_idle();
    // Still 0: the call made while logged out was neither sent nor failed. It gets its 200 after
    // the new login below.
    EXPECT_EQ(handled, 0);
    request_code();
    platform->run_until_idle();
    service.approve_device_code("1001");
    platform->advance(5000);
    EXPECT_EQ(handled, 200);
}

// A 400 says that the refresh token itself is refused, so there is no retry, and the saved file is
// emptied too. Compare the outage tests, where the file is kept.
TEST_F(DeviceFlowTest, RefreshAnsweredBadRequestLogsOutForGood) {
    store_login();
    start();
    service.expire_access_tokens();
    service.revoke_refresh_tokens();
    Outcome<std::u16string> token;
    api->refresh_access_token([&](std::u16string_view value) { token.values.emplace_back(value); });
    // Nothing has been answered yet. The saved login already counts as LoggedIn, but its scopes
    // are still empty.
    EXPECT_EQ(auth_state().status, AuthStatus::LoggedIn);
    EXPECT_TRUE(auth_state().scopes.empty());
    platform->run_until_idle();
    EXPECT_EQ(auth_state().status, AuthStatus::LoggedOut);
    EXPECT_EQ(platform->files.at(current_credentials).content, u"");
    EXPECT_TRUE(token.values.empty());

    // The next run of the program finds no login.
    start();
    EXPECT_EQ(auth_state().status, AuthStatus::LoggedOut);
}

TEST_F(DeviceFlowTest, RefreshAccessTokenAnswersWithTheNewToken) {
    store_login();
    start();
    std::vector<std::u16string> tokens;
    api->refresh_access_token([&](std::u16string_view value) { tokens.emplace_back(value); });
    platform->run_until_idle();
    ASSERT_EQ(tokens.size(), 1u);
    EXPECT_EQ(tokens[0].rfind(u"access-", 0), 0u);
    // The text before the token, {"access_token":" with its opening quote, is 17 characters long,
    // so the new token starts at position 17.
    EXPECT_EQ(platform->files.at(current_credentials).content.find(tokens[0]), 17u);
}

// The identity host fails a refresh in transport `failures` times, then answers again.
class RefreshOutage : public DeviceFlowTest {
protected:
    void SetUp() override {
        serve();
        // Has to be set after serve, since it takes the place of the handler used until then. The
        // exception stands for a transport failure. Only requests to the bare token URL can fail;
        // the rest reach the service as usual.
        platform->set_http_handler([this](const RecordedRequest &request) {
            if (request.url == token_url && failures > 0) {
                --failures;
                throw std::runtime_error("Can't connect to host: auth.glimra.com");
            }
            const ServiceResponse response = service.handle(to_service_request(request));
            return HttpAnswer{response.status, response.body};
        });
        store_login();
        start();
        // Lets anything sent by start finish while failures is still 0, so that it cannot use up a
        // failure meant for the test.
        platform->run_until_idle();
    }

    // Reads the platform's whole record, including tries that failed in transport and never
    // reached the service.
    std::vector<int64_t> refreshes_sent_at() const {
        std::vector<int64_t> sent_at;
        for (const auto &request : platform->requests()) {
            if (request.url == token_url) {
                sent_at.push_back(request.sent_at_ms);
            }
        }
        return sent_at;
    }

    int failures = 0;
};

// The expired token makes the lookup trigger a refresh. Its three failures are followed by waits
// of 1, 2 and 4 s, so the tries fall at 0, 1000, 3000 and 7000 ms. The fourth succeeds, and only
// then is the lookup answered.
TEST_F(RefreshOutage, ARefreshIsRetriedWithGrowingDelaysWhileTheCallsWait) {
    failures = 3;
    service.expire_access_tokens();
    Outcome<GlimraSDK::UserInfo> viewer;
    api->get_user_info_by_login_name(u"streamer", viewer.resolve(), viewer.reject());
    platform->run_until_idle();
    const int64_t first = platform->now_ms();
    EXPECT_EQ(auth_state().status, AuthStatus::LoggedIn);
    // Counts results and errors alike: the caller must not be told about a refresh that is still
    // being retried.
    EXPECT_EQ(viewer.calls(), 0u);

    platform->advance(6999);
    EXPECT_EQ(auth_state().status, AuthStatus::LoggedIn);
    EXPECT_EQ(viewer.calls(), 0u);
    platform->advance(1);
    EXPECT_EQ(refreshes_sent_at(), (std::vector<int64_t>{first, first + 1000, first + 3000, first + 7000}));
    ASSERT_EQ(viewer.values.size(), 1u);
    EXPECT_EQ(auth_state().status, AuthStatus::LoggedIn);
    EXPECT_EQ(auth_state().scopes, std::vector<std::u16string>{u"user:read"});
}

TEST_F(RefreshOutage, FiveMinutesOfFailuresLogOutForThisRunButKeepTheSavedLogin) {
    // More failures than the test can use up, so the host stays out of reach until this is set
    // back to 0.
    failures = 1000;
    const std::u16string saved = platform->files.at(current_credentials).content;
    std::vector<std::u16string> tokens;
    api->refresh_access_token([&](std::u16string_view value) { tokens.emplace_back(value); });
    const int64_t first = platform->now_ms();
    // Delays of 1, 2, 4, 8, 16, 32 and then 60 s: the try at 303 s is the first one past five minutes.
    platform->advance(302999);
    EXPECT_EQ(auth_state().status, AuthStatus::LoggedIn);
    platform->advance(1);
    EXPECT_EQ(auth_state().status, AuthStatus::LoggedOut);
    // The tries fall at 0, 1, 3, 7, 15, 31, 63, 123, 183, 243 and 303 s, which makes eleven. The
    // one at 243 s is still within 300 s and so is retried.
    EXPECT_EQ(refreshes_sent_at().size(), 11u);
    EXPECT_EQ(refreshes_sent_at().back(), first + 303000);
    EXPECT_TRUE(platform->logged(2, "Failed to refresh auth token, giving up: Can't connect to host: auth.glimra.com"));
    // Ten more minutes without a try show that no retry timer survived giving up.
    platform->advance(600000);
    EXPECT_EQ(refreshes_sent_at().size(), 11u);
    EXPECT_TRUE(tokens.empty());
    // An unreachable host says nothing about whether the login is still good, so the file must
    // stay as it was.
    EXPECT_EQ(platform->files.at(current_credentials).content, saved);

    // The next run of the program tries the saved login again.
    failures = 0;
    start();
    platform->run_until_idle();
    EXPECT_EQ(auth_state().status, AuthStatus::LoggedIn);
}

class LogOutDuringRefresh : public DeviceFlowTest, public ::testing::WithParamInterface<bool> {};

// If the refresh is still unanswered, its answer arrives after the log-out and must not bring the
// login back. If it has failed, a retry is due and must not be sent at all. In both cases the file
// has to stay empty.
TEST_P(LogOutDuringRefresh, StaysALogOutWhetherTheAnswerIsOnItsWayOrARetryIsDue) {
    const bool refresh_failed_first = GetParam();
    store_login();
    start();
    platform->run_until_idle();
    answer_by_hand();
    api->refresh_access_token([](std::u16string_view) {});
    if (refresh_failed_first) {
        platform->fail_next("Can't connect to host: auth.glimra.com");
    }
    api->log_out([] {}, [](const std::exception &) {});
    // Comes after the log-out on purpose, so that a refresh still waiting is answered only now.
    serve();
    platform->advance(120000);
    EXPECT_EQ(auth_state().status, AuthStatus::LoggedOut);
    EXPECT_EQ(platform->files.at(current_credentials).content, u"");
    // Only requests that reached the service count. The refresh failed by hand did not, so a 1 in
    // that case would be a retry sent after the log-out.
    EXPECT_EQ(service.count_requests("POST", "/oauth2/token"), refresh_failed_first ? 0u : 1u);
}

INSTANTIATE_TEST_SUITE_P(Auth, LogOutDuringRefresh, ::testing::Bool(),
        [](const auto &info) { return std::string(info.param ? "RetryDue" : "AnswerOnItsWay"); });

// Two instances share one folder, such as the editor's "run multiple instances": the other one may
// refresh first, or log out, before this one's refresh is refused.
enum class SavedFile { OtherInstanceRefreshed, RefusedLogin, Emptied, Broken, Unreadable };

struct RefusedCase {
    const char *name;
    SavedFile file;
    AuthStatus status;
    // True if the file must be the same after the refused refresh as before it, false if it must
    // end up empty.
    bool file_left_alone;
};

void PrintTo(const RefusedCase &c, std::ostream *os) {
    *os << c.name;
}

class RefusedRefresh : public DeviceFlowTest, public ::testing::WithParamInterface<RefusedCase> {
protected:
    // What the other instance does: it refreshes with the saved refresh token and saves the answer.
    void other_instance_refreshes() {
        const auto saved =
                nlohmann::json::parse(GlimraSDK::utf16_to_utf8(platform->files.at(current_credentials).content));
        ServiceRequest refresh;
        refresh.method = "POST";
        refresh.url = token_url;
        refresh.body = "grant_type=refresh_token&refresh_token=" + saved.at("refresh_token").get<std::string>() +
                "&client_id=test-client";
        // Goes straight to the service, past this instance's platform, so the api under test
        // learns of it only through the changed file.
        const ServiceResponse answer = service.handle(refresh);
        ASSERT_EQ(answer.status, 200);
        platform->files[current_credentials].content = GlimraSDK::utf8_to_utf16(answer.body);
    }
};

// The file is changed after start, so the api still holds the old login in memory when its refresh
// is refused. What it finds in the file then decides between taking over a login and logging out.
TEST_P(RefusedRefresh, TakesOverANewerSavedLoginAndEmptiesOnlyTheRefusedOne) {
    const RefusedCase c = GetParam();
    store_login();
    start();
    switch (c.file) {
        case SavedFile::OtherInstanceRefreshed:
            // No revoking here: the other instance's refresh uses up the shared refresh token, and
            // that is why this instance's own refresh is refused.
            other_instance_refreshes();
            break;
        case SavedFile::RefusedLogin:
            service.revoke_refresh_tokens();
            break;
        case SavedFile::Emptied:
            service.revoke_refresh_tokens();
            platform->files[current_credentials].content = u"";
            break;
        case SavedFile::Broken:
            service.revoke_refresh_tokens();
            // JSON cut off in the middle, as after an interrupted write. It counts as no login and
            // is emptied.
            platform->files[current_credentials].content = u"{\"refresh_token\":";
            break;
        case SavedFile::Unreadable:
            service.revoke_refresh_tokens();
            // Only reading through the platform fails. The test can still see the content and
            // check that it was not overwritten.
            platform->unreadable_files.insert(current_credentials);
            break;
    }
    // Taken after the switch, so in the first case it holds the other instance's login and not the
    // one stored at the start.
    const std::u16string before = platform->files.at(current_credentials).content;
    std::vector<std::u16string> tokens;
    api->refresh_access_token([&](std::u16string_view value) { tokens.emplace_back(value); });
    platform->run_until_idle();
    EXPECT_EQ(auth_state().status, c.status);
    EXPECT_EQ(platform->files.at(current_credentials).content, c.file_left_alone ? before : u"");
    if (c.status == AuthStatus::LoggedIn) {
        const auto saved = nlohmann::json::parse(GlimraSDK::utf16_to_utf8(before));
        // The waiting callback gets the token from the file, so a takeover answers it just as a
        // successful refresh would.
        EXPECT_EQ(tokens,
                std::vector<std::u16string>{GlimraSDK::utf8_to_utf16(saved.at("access_token").get<std::string>())});
        EXPECT_TRUE(platform->logged(0, "Using auth info from existing data file"));
        // The calls go out with the taken-over token.
        Outcome<GlimraSDK::UserInfo> viewer;
        api->get_user_info_by_login_name(u"streamer", viewer.resolve(), viewer.reject());
        platform->run_until_idle();
        EXPECT_EQ(viewer.values.size(), 1u);
        EXPECT_EQ(platform->requests().back().authorization, "Bearer " + saved.at("access_token").get<std::string>());
    } else {
        EXPECT_TRUE(tokens.empty());
    }
}

INSTANTIATE_TEST_SUITE_P(Auth, RefusedRefresh,
        ::testing::Values(RefusedCase{"OtherInstanceRefreshed", SavedFile::OtherInstanceRefreshed, AuthStatus::LoggedIn,
                                  true},
                RefusedCase{"RefusedLogin", SavedFile::RefusedLogin, AuthStatus::LoggedOut, false},
                RefusedCase{"Emptied", SavedFile::Emptied, AuthStatus::LoggedOut, false},
                RefusedCase{"Broken", SavedFile::Broken, AuthStatus::LoggedOut, false},
                // Whatever it holds may be another instance's login.
                RefusedCase{"Unreadable", SavedFile::Unreadable, AuthStatus::LoggedOut, true}),
        [](const auto &info) { return std::string(info.param.name); });

} // namespace
} // namespace GlimraTest
