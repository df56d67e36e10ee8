/*
 * Follows logged-in API calls from submission to their handler or reject callback and checks how
 * the core classifies answers, retries, refreshes the token and resends on the way. The fixture
 * lets the start-up traffic finish against the fake service and then detaches it, so a test either
 * settles requests by hand with answer_next() and fail_next() or attaches the service again with
 * serve(). Time belongs to the fake platform: a retry stays a waiting timer until advance() moves
 * the clock. What the callbacks saw collects in the fixture's fields, which the tests compare
 * afterwards.
 */
#include <stdexcept>

#include "api/bad_http_response_exception.h"
#include "api/log_format.h"
#include "core_fixture.h"

namespace GlimraTest {
namespace {

using GlimraSDK::LoggedInApiCall;
using GlimraSDK::WebRequestResult;

// The body says 503 whatever HTTP status it is sent with, so the classification test shows that
// the core decides by the HTTP status and not by the body.
const std::string error_body = R"({"error":"Service Unavailable","status":503,"message":"try later"})";

// A logged-in core whose requests the test answers by hand.
class PipelineTest : public CoreTest {
protected:
    void SetUp() override {
        store_login();
        start();
        // The own-user fetch of the start is answered by the service; the
        // tests answer their own calls by hand.
        serve();
        platform->run_until_idle();
        // An empty handler leaves later requests pending until a test settles them. Removed before
        // run_until_idle(), it would leave the start-up requests open too, and the pending counts
        // in the tests would be off.
        platform->set_http_handler({});
        startup_requests = platform->requests().size();
    }

    // Requests made since start-up, oldest first, so index 0 is the test's own first request. The
    // result is a copy and stays valid while more requests are recorded.
    std::vector<RecordedRequest> sent() const {
        return {platform->requests().begin() + static_cast<std::ptrdiff_t>(startup_requests),
                platform->requests().end()};
    }

    void submit(std::shared_ptr<LoggedInApiCall> call, std::u16string authorization_override = {}) {
        api->run_logged_in_call(
                std::move(call),
                [this](const WebRequestResult &result) {
                    // The status is stored before the handler may throw, so handled counts the
                    // runs of the handler, failed ones included.
                    handled.push_back(result.status);
                    if (handler_throws) {
                        throw std::runtime_error("handler could not read the body");
                    }
                },
                [this](const std::exception &error) {
                    rejected.emplace_back(error.what());
                    if (auto *bad = dynamic_cast<const GlimraSDK::BadHttpResponseException *>(&error)) {
                        // For any other exception type rejected_status keeps its earlier value.
                        rejected_status = bad->status();
                    }
                },
                std::move(authorization_override));
    }

    std::shared_ptr<LoggedInApiCall> get_call() {
        return std::make_shared<LoggedInApiCall>(u"https://api.glimra.com/novra/x");
    }

    std::vector<int32_t> handled;
    std::vector<std::string> rejected;
    int64_t rejected_status = 0;
    bool handler_throws = false;
    size_t startup_requests = 0;
};

struct StatusCase {
    int32_t status;
    bool accept_403;
    enum { Handled, Rejected, Retried } expected;
};

// The suffix keeps the two 403 cases apart, as "403" and "403Accepted"; googletest needs a unique
// name for each parameter.
std::string name_of(const StatusCase &c) {
    return std::to_string(c.status) + (c.accept_403 ? "Accepted" : "");
}

// googletest finds this through argument-dependent lookup and prints the case name instead of the
// bytes of the struct.
void PrintTo(const StatusCase &c, std::ostream *os) {
    *os << name_of(c);
}

class PipelineStatus : public PipelineTest, public ::testing::WithParamInterface<StatusCase> {};

TEST_P(PipelineStatus, IsClassified) {
    const StatusCase c = GetParam();
    auto call = get_call();
    call->accept_403 = c.accept_403;
    submit(call);
    ASSERT_EQ(platform->pending_request_count(), 1u);
    platform->answer_next(c.status, error_body);
    // Exactly one of the three counts is 1. The clock is not advanced, so a retry shows as a
    // waiting timer and not yet as a second request.
    EXPECT_EQ(handled.size(), c.expected == StatusCase::Handled ? 1u : 0u);
    EXPECT_EQ(rejected.size(), c.expected == StatusCase::Rejected ? 1u : 0u);
    EXPECT_EQ(platform->timer_count(), c.expected == StatusCase::Retried ? 1u : 0u);
}

// The values sit at the edges of the ranges: 200 and 299 are handled while 199 is rejected, 500
// and 599 are retried while 600 is rejected. 404 is an answer for the handler, 429 is retried like
// a server error, and 403 depends on accept_403.
INSTANTIATE_TEST_SUITE_P(Pipeline, PipelineStatus,
        ::testing::Values(StatusCase{200, false, StatusCase::Handled}, StatusCase{204, false, StatusCase::Handled},
                StatusCase{299, false, StatusCase::Handled}, StatusCase{404, false, StatusCase::Handled},
                StatusCase{403, true, StatusCase::Handled}, StatusCase{403, false, StatusCase::Rejected},
                StatusCase{400, false, StatusCase::Rejected}, StatusCase{302, false, StatusCase::Rejected},
                StatusCase{199, false, StatusCase::Rejected}, StatusCase{600, false, StatusCase::Rejected},
                StatusCase{429, false, StatusCase::Retried}, StatusCase{500, false, StatusCase::Retried},
                StatusCase{503, false, StatusCase::Retried}, StatusCase{599, false, StatusCase::Retried}),
        [](const auto &info) { return "Status" + name_of(info.param); });

TEST_F(PipelineTest, TemporaryFailuresAreSentFourTimesASecondApartThenRejected) {
    submit(get_call());
    for (int attempt = 0; attempt < 4; ++attempt) {
        ASSERT_EQ(platform->pending_request_count(), 1u) << attempt;
        // The last body names 502 while the HTTP status stays 503. The rejection then carries 502
        // in its text and its status(), so both come from the body of the final answer.
        platform->answer_next(503,
                attempt == 3 ? R"({"error":"Bad Gateway","status":502,"message":"last"})" : error_body);
        platform->advance(1000);
    }
    ASSERT_EQ(sent().size(), 4u);
    for (size_t i = 0; i < 4; ++i) {
        EXPECT_EQ(sent()[i].sent_at_ms, static_cast<int64_t>(i) * 1000);
    }
    EXPECT_EQ(rejected, std::vector<std::string>{"502 Bad Gateway: last"});
    EXPECT_EQ(rejected_status, 502);
    // The loop has already advanced a second past the fourth answer, so a fifth attempt would be
    // pending here.
    EXPECT_EQ(platform->pending_request_count(), 0u);
}

// An exception from the handler counts as a failed attempt just like a lost connection: the call
// is sent four times although each answer is 200. A handler must therefore cope with running again
// for the same call.
TEST_F(PipelineTest, TransportFailuresAndThrowingHandlersAreRetriedThenPassedOn) {
    submit(get_call());
    for (int attempt = 0; attempt < 4; ++attempt) {
        platform->fail_next("Connection failed " + std::to_string(attempt));
        platform->advance(1000);
    }
    // Only the error of the last attempt reaches the caller; those numbered 0 to 2 are dropped.
    EXPECT_EQ(rejected, std::vector<std::string>{"Connection failed 3"});

    rejected.clear();
    handler_throws = true;
    submit(get_call());
    for (int attempt = 0; attempt < 4; ++attempt) {
        platform->answer_next(200, "{}");
        platform->advance(1000);
    }
    EXPECT_EQ(handled.size(), 4u);
    EXPECT_EQ(rejected, std::vector<std::string>{"handler could not read the body"});
}

TEST_F(PipelineTest, ErrorTextsComeFromTheErrorBody) {
    struct Case {
        std::string body;
        std::string text;
        int64_t status;
    };
    // The expected texts follow from reading message, then status, then error, whatever their
    // order in the body, and stopping at the first one missing or mistyped. Without a message the
    // whole body is quoted instead.
    const Case cases[] = {
            {R"({"error":"Unauthorized","status":401,"message":"Invalid OAuth token"})",
                    "401 Unauthorized: Invalid OAuth token", 401},
            {R"({"message":"only a message"})", " : only a message", -1},
            {R"({"message":"no error","status":500})", "500 : no error", 500},
            {R"({"status":500,"error":"no message first"})",
                    "Unable to handle response from Glimra API: "
                    R"({"status":500,"error":"no message first"})",
                    -1},
            {"<html>down</html>", "Unable to handle response from Glimra API: <html>down</html>", -1},
            // A status outside the integer range ends the reading like any mistyped key.
            {R"({"message":"huge","status":1e19,"error":"Bad"})", " : huge", -1},
    };
    for (const Case &c : cases) {
        // The HTTP status 400 appears in none of the results: status() is the number from the
        // body, or -1 if none was read.
        const auto error = GlimraSDK::BadHttpResponseException::from_result(
                WebRequestResult{400, GlimraSDK::utf8_to_utf16(c.body)});
        EXPECT_EQ(error.what(), c.text) << c.body;
        EXPECT_EQ(error.status(), c.status) << c.body;
    }
}

// Built on CoreTest directly, so no login is stored. The weak pointer expires only if nothing the
// core started still holds a shared pointer to it.
TEST_F(CoreTest, ACoreNobodyLoggedIntoIsFreedWhenReleased) {
    serve();
    start();
    platform->run_until_idle();
    std::weak_ptr<GlimraSDK::GlimraSDKApiImpl> weak = api;
    api.reset();
    EXPECT_TRUE(weak.expired());
}

TEST_F(PipelineTest, OverrideIsSentUnchangedAndClientIdChangesReachResends) {
    submit(get_call(), u"OAuth custom");
    EXPECT_EQ(platform->pending_request().authorization, "OAuth custom");
    EXPECT_EQ(platform->pending_request().client_id, "test-client");
    platform->answer_next(500, error_body);
    // Changed between the failed attempt and its timer, so the resend shows that the client id is
    // looked up per attempt while the override stays with the call.
    api->set_client_id(u"new-client");
    platform->advance(1000);
    EXPECT_EQ(platform->pending_request().client_id, "new-client");
    EXPECT_EQ(platform->pending_request().authorization, "OAuth custom");

    // After a 401 the resend uses the refreshed bearer token instead.
    serve();
    service.register_client("new-client");
    service.inject_fault("/novra/x", 401, R"({"error":"Unauthorized","status":401,"message":"Invalid OAuth token"})");
    platform->run_until_idle();
    const auto sent = this->sent();
    // The two attempts above, the refresh and the resend after it make four, which puts the
    // refresh last but one.
    ASSERT_GE(sent.size(), 4u);
    EXPECT_EQ(sent[sent.size() - 2].url, "https://auth.glimra.com/oauth2/token");
    EXPECT_EQ(sent.back().authorization.rfind("Bearer access-", 0), 0u);
}

TEST_F(PipelineTest, SecondUnauthorizedAnswerRejects) {
    serve();
    // The fault covers the first request and its resend. A call gets one refresh, so the second
    // 401 ends it instead of starting another round.
    service.inject_fault("/novra/x", 401, R"({"error":"Unauthorized","status":401,"message":"Invalid OAuth token"})",
            2);
    submit(get_call());
    platform->run_until_idle();
    EXPECT_EQ(rejected, std::vector<std::string>{"401 Unauthorized: Invalid OAuth token"});
    EXPECT_EQ(service.count_requests("POST", "/oauth2/token"), 1u);
    EXPECT_EQ(service.count_requests("GET", "/novra/x"), 2u);
}

TEST_F(PipelineTest, TwoCallsFailingTogetherShareOneRefreshAndResendWithTheNewToken) {
    serve();
    service.expire_access_tokens();
    submit(get_call());
    submit(get_call());
    platform->run_until_idle();
    EXPECT_EQ(service.count_requests("POST", "/oauth2/token"), 1u);
    EXPECT_EQ(handled, (std::vector<int32_t>{404, 404}));
    const auto sent = this->sent();
    // Indexes 0 and 1 are the calls refused with the old token, 2 is the shared refresh, 3 and 4
    // are the resends.
    ASSERT_EQ(sent.size(), 5u);
    EXPECT_EQ(sent[3].authorization, sent[4].authorization);
    EXPECT_NE(sent[3].authorization, sent[0].authorization);
    // The refresh token stays out of the URL.
    EXPECT_EQ(sent[2].url, "https://auth.glimra.com/oauth2/token");
    EXPECT_EQ(sent[2].content_type, "application/x-www-form-urlencoded");
    EXPECT_EQ(sent[2].body.rfind("grant_type=refresh_token&refresh_token=refresh-", 0), 0u);
    EXPECT_NE(sent[2].body.find("&client_id=test-client"), std::string::npos);
}

TEST_F(PipelineTest, CallsWaitForALoginAndAreSentInsideTheCallWhenLoggedIn) {
    submit(get_call());
    // Nothing runs the platform before this check, so the request went out before
    // run_logged_in_call() returned.
    EXPECT_EQ(platform->pending_request_count(), 1u);
    platform->answer_next(200, "{}");

    Outcome<std::monostate> logout;
    api->log_out([&] { logout.values.emplace_back(); }, logout.reject());
    submit(get_call());
    // While logged out the call is held, neither sent nor rejected. The login below releases it,
    // which adds the 404 after the earlier 200.
    EXPECT_EQ(platform->pending_request_count(), 0u);

    serve();
    log_in_as("1001");
    EXPECT_EQ(handled, (std::vector<int32_t>{200, 404}));
    EXPECT_EQ(platform->requests().back().authorization.rfind("Bearer access-", 0), 0u);
}

// Formatting reports trouble by throwing std::runtime_error, so a caller has to expect an
// exception even from building a log line.
TEST(LogFormat, EmptyOrBrokenFormatsThrow) {
    EXPECT_EQ(GlimraSDK::format_log_text("Using auth info from %s", "legacy auth data file"),
            "Using auth info from legacy auth data file");
    try {
        GlimraSDK::format_log_text("%s", "");
        FAIL();
    } catch (const std::runtime_error &error) {
        EXPECT_STREQ(error.what(), "Error during formatting.");
    }
}

} // namespace
} // namespace GlimraTest
