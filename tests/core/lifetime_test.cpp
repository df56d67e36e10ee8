#include <memory>
#include <string>
#include <vector>

#include "core_fixture.h"

namespace GlimraTest {
namespace {

using GlimraSDK::AuthStatus;

// Operations that wait: on the own user, on a login, on event streams and on poll updates.
struct WaitingCalls {
    Outcome<GlimraSDK::UserInfo> me;
    Outcome<GlimraSDK::UserInfo> viewer;
    Outcome<GlimraSDK::PollInfo> poll;
    Outcome<GlimraSDK::PredictionInfo> prediction;
    Outcome<GlimraSDK::PollInfo> poll_update;
    Outcome<GlimraSDK::ChannelFollowEvent> follow;
    Outcome<GlimraSDK::VoidResult> rewards;

    void start(GlimraSDK::GlimraSDKApiImpl &api) {
        api.get_my_user_info(me.resolve(), me.reject());
        api.get_user_info_by_login_name(u"viewer", viewer.resolve(), viewer.reject());
        api.create_poll(GlimraSDK::PollDefinition{u"Next level?", {u"Lava", u"Ice"}, 60, false, 0, false, 0},
                poll.resolve(), poll.reject());
        api.create_prediction(GlimraSDK::PredictionDefinition{u"Boss down?", {u"Yes", u"No"}, 120},
                prediction.resolve(), prediction.reject());
        api.wait_for_poll_update(u"poll-1", poll_update.resolve(), poll_update.reject());
        GlimraSDK::CustomRewardList list;
        list.rewards.emplace_back();
        list.rewards.back().title = u"Hydrate";
        list.rewards.back().cost = 100;
        api.replace_custom_rewards(list, rewards.resolve(), rewards.reject());
        Outcome<GlimraSDK::EventStreamDesc> stream;
        api.subscribe_to_event_stream(GlimraSDK::EventStreamRequest{GlimraSDK::EventStreamKind::Follower},
                stream.resolve(), stream.reject());
        api.wait_for_channel_follow_event(stream.values.at(0), follow.resolve(), follow.reject());
    }
    size_t answered() const {
        return me.calls() + viewer.calls() + poll.calls() + prediction.calls() + poll_update.calls() + follow.calls() +
                rewards.calls();
    }
};

class LifetimeTest : public CoreTest {
protected:
    // Releases the core the way a host does after shut_down(), and reports whether it is gone.
    bool release_core() {
        std::weak_ptr<GlimraSDK::GlimraSDKApiImpl> weak = api;
        api.reset();
        return weak.expired();
    }

    // Logged in; the next user request is refused with 401 and the refresh it starts is answered
    // with text that is no token answer, `times` times in a row.
    void start_logged_in_with_the_next_refresh_unreadable(int times = 1) {
        store_login();
        serve();
        start();
        platform->run_until_idle();
        service.inject_fault("/novra/users", 401,
                R"({"error":"Unauthorized","status":401,"message":"Invalid OAuth token"})");
        service.inject_fault("/oauth2/token", 200, "not a token answer", times);
    }

    // What the fake platform still holds runs to its end without reaching the released core.
    void run_what_the_platform_holds() {
        const size_t requests_before = platform->requests().size();
        serve();
        platform->advance(120000);
        EXPECT_EQ(platform->requests().size(), requests_before);
        EXPECT_EQ(platform->pending_request_count(), 0u);
        EXPECT_EQ(platform->timer_count(), 0u);
    }
};

TEST_F(LifetimeTest, ShutDownWithoutALoginFreesTheCoreAndAnswersNothing) {
    serve();
    start();
    platform->run_until_idle();
    WaitingCalls calls;
    calls.start(*api);
    platform->run_until_idle();
    ASSERT_EQ(calls.answered(), 0u);

    api->shut_down();
    EXPECT_TRUE(release_core());
    run_what_the_platform_holds();
    EXPECT_EQ(calls.answered(), 0u);
}

TEST_F(LifetimeTest, ShutDownWithRequestsTimersAndSocketsInFlightFreesTheCore) {
    serve();
    store_login();
    start();
    platform->run_until_idle();
    ASSERT_EQ(platform->websockets.open_socket_count(), 1u);
    answer_by_hand();
    WaitingCalls calls;
    calls.start(*api);
    ASSERT_GT(platform->pending_request_count(), 1u);
    // One answer that is retried later, so a timer is in flight as well.
    platform->answer_next(503, R"({"error":"Service Unavailable","status":503,"message":"later"})");
    ASSERT_GT(platform->timer_count(), 0u);
    // Only the own user, known since the start, has answered.
    ASSERT_EQ(calls.answered(), 1u);

    api->shut_down();
    EXPECT_TRUE(release_core());
    run_what_the_platform_holds();
    EXPECT_EQ(calls.answered(), 1u);
}

// Without shut_down() too: the platform's shut-down and the release are enough.
TEST_F(LifetimeTest, ReleasedCoreWithCallsWaitingForAFailedRefreshIsFreed) {
    start_logged_in_with_the_next_refresh_unreadable();
    WaitingCalls calls;
    calls.start(*api);
    platform->run_until_idle();
    ASSERT_EQ(service.count_requests("POST", "/oauth2/token"), 1u);

    platform->shut_down();
    EXPECT_TRUE(release_core());
}

TEST_F(LifetimeTest, ARefreshThatKeepsFailingLogsOutAndTheWaitingCallsGoOutAfterTheNextLogin) {
    // Every try within five minutes: at 0, 1, 3, 7, 15, 31, 63, 123, 183, 243 and 303 s.
    start_logged_in_with_the_next_refresh_unreadable(11);
    Outcome<GlimraSDK::UserInfo> viewer;
    api->get_user_info_by_login_name(u"streamer", viewer.resolve(), viewer.reject());
    platform->run_until_idle();
    EXPECT_EQ(auth_state().status, AuthStatus::LoggedIn);
    platform->advance(303000);
    EXPECT_EQ(service.count_requests("POST", "/oauth2/token"), 11u);
    EXPECT_EQ(auth_state().status, AuthStatus::LoggedOut);
    EXPECT_EQ(viewer.calls(), 0u);

    Outcome<GlimraSDK::AuthenticationInfo> info;
    api->get_authentication_info(u"user:read", info.resolve(), info.reject());
    platform->run_until_idle();
    ASSERT_EQ(info.values.size(), 1u);
    service.approve_device_code("1001");
    platform->advance(int64_t{service.device_code_interval} * 1000);
    EXPECT_EQ(auth_state().status, AuthStatus::LoggedIn);
    ASSERT_EQ(viewer.values.size(), 1u);
    EXPECT_EQ(viewer.values[0].login_name, u"streamer");
}

} // namespace
} // namespace GlimraTest
