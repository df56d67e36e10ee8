#include "event_fixture.h"

#include "events/event_decoders.h"

namespace GlimraTest {
namespace {

using namespace GlimraSDK;

Json parse(const std::string &text) {
    return Json(nlohmann::json::parse(text));
}

const char *subscription_message = R"({"user_id":"5","user_login":"sub","user_name":"Sub","tier":"1000",
    "message":{"text":"hi","emotes":[]},"cumulative_months":7,"streak_months":null,"duration_months":1})";

TEST(EventDecoders, SubscriptionsOfBothFormsKeepTheOtherFormsDefaults) {
    Json message = parse(subscription_message);
    const ChannelSubscribeEvent resub = decode_subscription_message(message);
    EXPECT_EQ(resub.user_display_name, u"Sub");
    EXPECT_EQ(resub.cumulative_months, 7);
    EXPECT_EQ(resub.streak_months, -1) << "null streak";
    EXPECT_EQ(resub.duration_months, 1);
    EXPECT_FALSE(resub.is_gift);

    Json subscribe = parse(R"({"user_id":"5","user_login":"sub","user_name":"Sub","tier":"2000","is_gift":true})");
    const ChannelSubscribeEvent fresh = decode_channel_subscribe(subscribe);
    EXPECT_TRUE(fresh.is_gift);
    EXPECT_EQ(fresh.tier, u"2000");
    EXPECT_EQ(fresh.cumulative_months, 0);
    EXPECT_EQ(fresh.streak_months, 0);
}

TEST(EventDecoders, AnAnonymousCheerHasNoUser) {
    Json cheer = parse(R"({"is_anonymous":true,"user_id":null,"user_login":null,"user_name":null,
        "message":"pog","bits":100})");
    const ChannelCheerEvent event = decode_channel_cheer(cheer);
    EXPECT_TRUE(event.is_anonymous);
    EXPECT_EQ(event.user_id, u"");
    EXPECT_EQ(event.user_display_name, u"");
    EXPECT_EQ(event.bits, 100);
}

TEST(EventDecoders, RedemptionStatusesMapAndTheUserInputStaysEmpty) {
    const std::pair<const char *, CustomRewardRedemptionState> cases[] = {
            {"unfulfilled", CustomRewardRedemptionState::Unfulfilled},
            {"fulfilled", CustomRewardRedemptionState::Fulfilled}, {"canceled", CustomRewardRedemptionState::Canceled},
            {"CANCELED", CustomRewardRedemptionState::Unknown}, {"refunded", CustomRewardRedemptionState::Unknown}};
    for (const auto &[status, expected] : cases) {
        Json redemption = parse(std::string(R"({"id":"r1","broadcaster_user_id":"1001","broadcaster_user_login":"s",
            "broadcaster_user_name":"Streamer","user_id":"9","user_login":"v","user_name":"Viewer","user_input":"typed",
            "status":")") +
                status + R"(","reward":{"id":"w","title":"Hydrate","cost":50,"prompt":"Drink"},
            "redeemed_at":"2026-12-13T12:00:00Z"})");
        const CustomRewardEvent event = decode_custom_reward(redemption);
        EXPECT_EQ(event.status, expected) << status;
        EXPECT_EQ(event.user_input, u"");
        EXPECT_EQ(event.redeemer_name, u"Viewer");
        EXPECT_EQ(event.custom_reward_cost, 50);
        EXPECT_EQ(event.custom_reward_prompt, u"Drink");
    }
}

const char *surge_progress = R"({"id":"s1","broadcaster_user_id":"1001","broadcaster_user_login":"s",
    "broadcaster_user_name":"Streamer","level":2,"total":700,"progress":200,"goal":500,
    "top_contributions":[{"user_id":"1","user_login":"a","user_name":"A","type":"bits","total":300},
                         {"user_id":"2","user_login":"b","user_name":"B","type":"subscription","total":200}],
    "last_contribution":{"user_id":"3","user_login":"c","user_name":"C","type":"other","total":5},
    "started_at":"t0","expires_at":"t1"})";

TEST(EventDecoders, CrowdSurgeFormsFillTheirOwnFields) {
    Json progress = parse(surge_progress);
    const CrowdSurgeEvent running = decode_crowd_surge_progress(progress);
    EXPECT_EQ(running.level, 2);
    EXPECT_EQ(running.total_points, 700);
    EXPECT_EQ(running.progress, 200);
    EXPECT_EQ(running.goal, 500);
    ASSERT_EQ(running.top_contributions.size(), 2u);
    EXPECT_EQ(running.top_contributions[0].type, CrowdSurgeContributionType::Bits);
    EXPECT_EQ(running.top_contributions[1].type, CrowdSurgeContributionType::Subscription);
    EXPECT_EQ(running.last_contribution.type, CrowdSurgeContributionType::Other);
    EXPECT_EQ(running.last_contribution.user_name, u"C");
    EXPECT_EQ(running.expires_at, u"t1");
    EXPECT_EQ(running.ended_at, u"");

    for (const char *absent : {"missing", "null"}) {
        Json without = parse(surge_progress);
        if (std::string(absent) == "missing") {
            without.value().erase("last_contribution");
        } else {
            without.value()["last_contribution"] = nullptr;
        }
        const CrowdSurgeEvent event = decode_crowd_surge_progress(without);
        EXPECT_EQ(event.last_contribution.user_id, u"") << absent;
        EXPECT_EQ(event.last_contribution.total, 0) << absent;
        EXPECT_EQ(event.last_contribution.type, CrowdSurgeContributionType::Bits) << absent;
    }

    Json end = parse(R"({"id":"s1","broadcaster_user_id":"1001","broadcaster_user_login":"s",
        "broadcaster_user_name":"Streamer","level":3,"total":900,"top_contributions":[],
        "started_at":"t0","ended_at":"t2","cooldown_ends_at":"t3"})");
    const CrowdSurgeEvent ended = decode_crowd_surge_end(end);
    EXPECT_EQ(ended.progress, -1);
    EXPECT_EQ(ended.goal, -1);
    EXPECT_EQ(ended.expires_at, u"");
    EXPECT_EQ(ended.ended_at, u"t2");
    EXPECT_EQ(ended.cooldown_ends_at, u"t3");
    EXPECT_EQ(ended.last_contribution.user_id, u"");
}

struct RequiredCase {
    const char *name;
    std::function<void(JsonBase &)> decode;
    std::string event;
    std::string key;
    std::string error;
};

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
        EXPECT_NO_THROW(c.decode(complete)) << c.name;
        Json missing = parse(c.event);
        missing.value().erase(c.key);
        try {
            c.decode(missing);
            ADD_FAILURE() << c.name << " did not throw";
        } catch (const std::exception &error) {
            EXPECT_EQ(std::string(error.what()), c.error) << c.name;
        }
        Json mistyped = parse(c.event);
        mistyped.value()[c.key] = nlohmann::json::array();
        EXPECT_THROW(c.decode(mistyped), JsonBadValueError) << c.name;
    }
}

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
    emit("channel.raid", raid, "from_broadcaster_user_id");

    nlohmann::json unknown = nlohmann::json::parse(notification("channel.cheer", cheer_event(1), "odd"));
    unknown["payload"]["subscription"]["type"] = "channel.bogus";
    relayo().send_raw(connection, unknown.dump());
    nlohmann::json untyped = nlohmann::json::parse(notification("channel.cheer", cheer_event(1), "untyped"));
    untyped["payload"].erase("subscription");
    relayo().send_raw(connection, untyped.dump());
    platform->run_until_idle();
    EXPECT_TRUE(platform->logged(0, "[RL] got unknown RL notification: channel.bogus"));
    EXPECT_TRUE(platform->logged(0, "[RL] got unknown RL notification: "));

    Outcome<ChannelCheerEvent> cheered;
    api->wait_for_channel_cheer_event(cheers, cheered.resolve(), cheered.reject());
    api->wait_for_channel_cheer_event(cheers, cheered.resolve(), cheered.reject());
    ASSERT_EQ(cheered.values.size(), 1u);
    EXPECT_EQ(cheered.values[0].bits, 7);
    Outcome<ChannelRaidEvent> raided;
    api->wait_for_channel_raid_event(raids, raided.resolve(), raided.reject());
    ASSERT_EQ(raided.values.size(), 1u);
    EXPECT_EQ(raided.values[0].to_broadcaster_name, u"Friend");
    EXPECT_EQ(raided.values[0].viewers, 12);
}

TEST_F(EventTest, UserAndStreamNotificationsReachTheCachesOfTheOwnChannel) {
    const size_t fetches = service.count_requests("GET", "/novra/users");
    emit("user.update",
            {{"user_id", "1001"}, {"user_login", "streamer"}, {"user_name", "Streamer"}, {"description", "new"}},
            "user_id");
    EXPECT_EQ(service.count_requests("GET", "/novra/users"), fetches + 1);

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
