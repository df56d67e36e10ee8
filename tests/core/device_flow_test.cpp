#include "core_fixture.h"

namespace GlimraTest {
namespace {

using GlimraSDK::AuthenticationInfo;
using GlimraSDK::AuthStatus;

class DeviceFlowTest : public CoreTest {
protected:
    void SetUp() override {
        serve();
        start();
    }

    Outcome<AuthenticationInfo> request_code(const std::u16string &scopes = u"user:read clips:edit") {
        Outcome<AuthenticationInfo> info;
        api->get_authentication_info(scopes, info.resolve(), info.reject());
        return info;
    }
};

TEST_F(DeviceFlowTest, FromFirstCodeToTokensSharedByConcurrentCallersAtTheInterval) {
    EXPECT_EQ(auth_state().status, AuthStatus::LoggedOut);
    service.device_code_interval = 7;
    Outcome<AuthenticationInfo> first;
    Outcome<AuthenticationInfo> second;
    api->get_authentication_info(u"user:read clips:edit", first.resolve(), first.reject());
    api->get_authentication_info(u"user:read clips:edit", second.resolve(), second.reject());
    EXPECT_EQ(auth_state().status, AuthStatus::Loading);
    ASSERT_EQ(platform->pending_request_count(), 1u);
    const RecordedRequest &device = platform->pending_request();
    EXPECT_EQ(device.url, "https://auth.glimra.com/oauth2/device");
    EXPECT_EQ(device.body, "client_id=test-client&scopes=user%3Aread+clips%3Aedit");
    EXPECT_EQ(device.content_type, "application/x-www-form-urlencoded");
    EXPECT_TRUE(device.client_id.empty());
    EXPECT_TRUE(device.authorization.empty());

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

    service.approve_device_code("1001");
    platform->advance(7000);
    const auto state = auth_state();
    EXPECT_EQ(state.status, AuthStatus::LoggedIn);
    EXPECT_EQ(state.scopes, (std::vector<std::u16string>{u"user:read", u"clips:edit"}));
    EXPECT_EQ(platform->files.at(current_credentials).content.find(u"\"access_token\":\"access-"), 1u);
    EXPECT_TRUE(platform->files.at(current_credentials).owner_only);
    EXPECT_TRUE(platform->logged(0, "Auth token file successfully written!"));

    const size_t sent = platform->requests().size();
    auto again = request_code();
    EXPECT_EQ(again.values.at(0).user_code, u"");
    EXPECT_EQ(again.values.at(0).uri, u"");
    EXPECT_TRUE(platform->logged(1, "Already authenticated!"));
    EXPECT_EQ(platform->requests().size(), sent);
}

TEST_F(DeviceFlowTest, AnyPollAnswerButPendingEndsTheFlow) {
    for (auto refuse : {&SimulatedGlimraService::deny_device_code, &SimulatedGlimraService::slow_down_device_code}) {
        request_code();
        platform->run_until_idle();
        (service.*refuse)();
        platform->advance(5000);
        EXPECT_EQ(auth_state().status, AuthStatus::LoggedOut);
        EXPECT_TRUE(platform->logged(1, "Fatal error when waiting for code result: Missing JSON key: access_token"));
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

    platform->set_http_handler(nullptr);
    auto third = request_code();
    platform->answer_next(200, R"({"user_code":"X"})");
    EXPECT_EQ(third.errors, std::vector<std::string>{"Missing JSON key: verification_uri"});
    auto fourth = request_code();
    platform->fail_next("Can't connect to host: auth.glimra.com");
    EXPECT_EQ(fourth.errors, std::vector<std::string>{"Can't connect to host: auth.glimra.com"});
}

TEST_F(DeviceFlowTest, LogOutForgetsTheLoginButKeepsQueuedCalls) {
    store_login(legacy_credentials);
    store_login();
    start();
    EXPECT_EQ(auth_state().status, AuthStatus::LoggedIn);
    bool logged_out = false;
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
    EXPECT_EQ(handled, 0);
    request_code();
    platform->run_until_idle();
    service.approve_device_code("1001");
    platform->advance(5000);
    EXPECT_EQ(handled, 200);
}

TEST_F(DeviceFlowTest, RefreshAnsweredBadRequestLogsOutForGood) {
    store_login();
    start();
    service.expire_access_tokens();
    service.revoke_refresh_tokens();
    Outcome<std::u16string> token;
    api->refresh_access_token([&](std::u16string_view value) { token.values.emplace_back(value); });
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
    EXPECT_EQ(platform->files.at(current_credentials).content.find(tokens[0]), 17u);
}

} // namespace
} // namespace GlimraTest
