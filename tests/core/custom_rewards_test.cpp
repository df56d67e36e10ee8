/*
 * Checks how a channel's custom rewards are brought in line with a wanted list, when two reward
 * definitions count as equal, and how redemptions are resolved. A call to replace_custom_rewards
 * lists the rewards the application may manage, then deletes or creates one per pass until nothing
 * differs. Calls made while that loop runs share it, and the listing is kept for later calls until
 * a failure or a logout drops it. The tests follow this through the order of requests, the "[CP]"
 * log lines and the rewards left on the service.
 */
#include "rest/custom_reward_definitions.h"
#include "rest_fixture.h"

namespace GlimraTest {
namespace {

using GlimraSDK::CustomRewardDefinition;
using GlimraSDK::CustomRewardList;
using GlimraSDK::CustomRewardRedemptionState;
using GlimraSDK::CustomRewardResolveRequest;
using GlimraSDK::VoidResult;

const std::string rewards_url = "https://api.glimra.com/novra/channel_points/custom_rewards";
// Limited to rewards this application may manage, so those of other applications do not appear in
// the answer.
const std::string listing_url = rewards_url + "?only_manageable_rewards=true&broadcaster_id=1001";

// The other fields keep their defaults, which leave the reward enabled and its limits switched
// off.
CustomRewardDefinition reward(const std::u16string &title, int64_t cost) {
    CustomRewardDefinition definition;
    definition.title = title;
    definition.cost = cost;
    return definition;
}

class CustomRewardsTest : public RestTest {
protected:
    // The outcome can be returned, or dropped by the caller, while the operation is still pending:
    // the callbacks write to the shared record and not to this local object.
    Outcome<VoidResult> replace(const std::vector<CustomRewardDefinition> &rewards) {
        Outcome<VoidResult> outcome;
        replace_into(outcome, rewards);
        return outcome;
    }
    void replace_into(Outcome<VoidResult> &outcome, const std::vector<CustomRewardDefinition> &rewards) {
        api->replace_custom_rewards(CustomRewardList{rewards}, outcome.resolve(), outcome.reject());
    }

    // Gives each reward as title and cost, such as "Hug 100", in the service's order and including
    // those of other applications.
    std::vector<std::string> service_titles() const {
        std::vector<std::string> titles;
        for (const auto &existing : service.rest.rewards) {
            titles.push_back(existing.definition.at("title").get<std::string>() + " " +
                    std::to_string(existing.definition.at("cost").get<int64_t>()));
        }
        return titles;
    }

    std::vector<std::string> verbs_and_urls() const {
        // Indexed by the numeric value of RequestVerb, so the names must keep the order of that
        // enum.
        static const char *const methods[] = {"GET", "POST", "PUT", "PATCH", "DELETE"};
        std::vector<std::string> lines;
        for (const auto &request : sent()) {
            lines.push_back(std::string(methods[static_cast<int>(request.verb)]) + " " + request.url);
        }
        return lines;
    }
};

TEST_F(CustomRewardsTest, MissingRewardsAreCreatedInOrderAndARepeatCostsNoRequest) {
    CustomRewardDefinition hug = reward(u"Hug", 100);
    hug.prompt = u"Say why";
    hug.is_user_input_required = true;
    hug.is_global_cooldown_enabled = true;
    // A switched-on cooldown with its value; the limits left off are sent as well, with false and
    // 0.
    hug.global_cooldown_seconds = 60;
    const CustomRewardDefinition dance = reward(u"Dance", 200);
    auto first = replace({hug, dance});
    platform->run_until_idle();
    EXPECT_EQ(first.values.size(), 1u);
    EXPECT_TRUE(first.errors.empty());
    EXPECT_EQ(verbs_and_urls(),
            (std::vector<std::string>{"GET " + listing_url, "POST " + rewards_url + "?broadcaster_id=1001",
                    "POST " + rewards_url + "?broadcaster_id=1001"}));
    EXPECT_EQ(sent()[1].content_type, "application/json");
    EXPECT_EQ(sent()[1].body,
            R"({"background_color":"","cost":100,"global_cooldown_seconds":60,"is_enabled":true,)"
            R"("is_global_cooldown_enabled":true,"is_max_per_stream_enabled":false,)"
            R"("is_max_per_user_per_stream_enabled":false,"is_user_input_required":true,"max_per_stream":0,)"
            R"("max_per_user_per_stream":0,"prompt":"Say why","should_redemptions_skip_request_queue":false,)"
            R"("title":"Hug"})");
    // Each pass logs "In CP loop" and does one thing. Two rewards therefore take three passes: one
    // creates Hug, one creates Dance, and the last finds nothing to do and ends the loop.
    EXPECT_EQ(log_texts("[CP]"),
            (std::vector<std::string>{"[CP] In CP loop", "[CP] Creating Hug", "[CP] In CP loop", "[CP] Creating Dance",
                    "[CP] In CP loop", "[CP] Over and out!"}));
    EXPECT_EQ(service_titles(), (std::vector<std::string>{"Hug 100", "Dance 200"}));

    // The service filled in a colour; a prompt without user input does not count.
    CustomRewardDefinition dance_with_prompt = dance;
    dance_with_prompt.prompt = u"ignored";
    mark();
    auto again = replace({hug, dance_with_prompt});
    // Checked before the platform runs: with the cached listing already matching, the call
    // resolves before it returns.
    EXPECT_EQ(again.values.size(), 1u);
    platform->run_until_idle();
    EXPECT_TRUE(sent().empty());
}

TEST_F(CustomRewardsTest, AChangedRewardIsDeletedBeforeItsReplacementIsCreated) {
    const std::string old_hug = service.rest.add_reward("1001", {{"title", "Hug"}, {"cost", 100}});
    // The final false makes this a reward the application may not manage. It must survive although
    // the wanted list does not contain it.
    service.rest.add_reward("1001", {{"title", "Other app"}, {"cost", 5}}, false);
    auto outcome = replace({reward(u"Hug", 150)});
    platform->run_until_idle();
    EXPECT_EQ(outcome.values.size(), 1u);
    // A different cost, 100 against 150, is not patched in place. The old reward has to go first,
    // because the service refuses a second one with the same title.
    EXPECT_EQ(verbs_and_urls(),
            (std::vector<std::string>{"GET " + listing_url,
                    "DELETE " + rewards_url + "?broadcaster_id=1001&id=" + old_hug,
                    "POST " + rewards_url + "?broadcaster_id=1001"}));
    EXPECT_TRUE(platform->logged(0, "[CP] Deleting Hug"));
    EXPECT_EQ(service_titles(), (std::vector<std::string>{"Other app 5", "Hug 150"}));
}

TEST_F(CustomRewardsTest, PrepareShutdownRemovesEveryRewardOfTheGameOneByOne) {
    const std::string first = service.rest.add_reward("1001", {{"title", "A"}, {"cost", 1}});
    const std::string second = service.rest.add_reward("1001", {{"title", "B"}, {"cost", 2}});
    service.rest.add_reward("1001", {{"title", "Other app"}, {"cost", 5}}, false);
    Outcome<VoidResult> done;
    // No rewards were requested before, so nothing is cached and the call has to fetch the listing
    // itself. It then works like a replacement with an empty list, but only for manageable
    // rewards.
    api->prepare_shutdown(done.resolve(), done.reject());
    platform->run_until_idle();
    EXPECT_EQ(done.values.size(), 1u);
    EXPECT_EQ(verbs_and_urls(),
            (std::vector<std::string>{"GET " + listing_url,
                    "DELETE " + rewards_url + "?broadcaster_id=1001&id=" + first,
                    "DELETE " + rewards_url + "?broadcaster_id=1001&id=" + second}));
    EXPECT_EQ(service_titles(), std::vector<std::string>{"Other app 5"});
}

TEST_F(CustomRewardsTest, ACallDuringTheLoopChangesItsTargetAndSharesItsEnd) {
    // Holds every request until the test answers it, which lets the second call arrive while Hug
    // is being created.
    answer_by_hand();
    auto first = replace({reward(u"Hug", 100), reward(u"Dance", 200)});
    answer_one_from_service(); // the listing
    ASSERT_EQ(platform->pending_request().body.find("\"title\":\"Hug\"") != std::string::npos, true);
    // Replaces the target of the running loop. Dance has not been requested yet and is now never
    // created; Wave takes its place.
    auto second = replace({reward(u"Hug", 100), reward(u"Wave", 50)});
    // Still just the one request for Hug: the second call joined the loop instead of starting a
    // listing of its own.
    EXPECT_EQ(platform->pending_request_count(), 1u);
    answer_one_from_service(); // Hug created
    // The first caller waits for the new target as well, so Hug alone does not resolve it. Both
    // resolve once Wave exists.
    EXPECT_TRUE(first.values.empty());
    answer_one_from_service(); // Wave created
    EXPECT_EQ(platform->pending_request_count(), 0u);
    EXPECT_EQ(first.values.size(), 1u);
    EXPECT_EQ(second.values.size(), 1u);
    EXPECT_EQ(service_titles(), (std::vector<std::string>{"Hug 100", "Wave 50"}));
}

TEST_F(CustomRewardsTest, AFailedCreateRejectsEveryWaiterAndTheNextCallListsAgain) {
    // Titles are unique on a channel, also across applications.
    service.rest.add_reward("1001", {{"title", "Hug"}, {"cost", 5}}, false);
    auto first = replace({reward(u"Hug", 100)});
    // Joins the loop of the first call, so the single failed POST must reject both callers with
    // the same error. The listing hides the other application's Hug, which is why the core tries
    // to create one at all.
    auto second = replace({reward(u"Hug", 100)});
    platform->run_until_idle();
    const std::vector<std::string> duplicate{"400 Bad Request: CREATE_CUSTOM_REWARD_DUPLICATE_REWARD"};
    EXPECT_EQ(first.errors, duplicate);
    EXPECT_EQ(second.errors, duplicate);
    EXPECT_TRUE(platform->logged(0, "[CP] FAILURE !!!"));

    auto third = replace({reward(u"Dance", 100)});
    platform->run_until_idle();
    EXPECT_EQ(third.values.size(), 1u);
    // One listing served the first two calls. The failure discarded it, so the third call had to
    // fetch a second one.
    EXPECT_EQ(service.count_requests("GET", "/novra/channel_points/custom_rewards"), 2u);
    EXPECT_EQ(service_titles(), (std::vector<std::string>{"Hug 5", "Dance 100"}));
}

TEST_F(CustomRewardsTest, ACallFromAFinishedCallersCallbackRunsALoopOfItsOwn) {
    std::vector<std::string> events;
    api->replace_custom_rewards(
            CustomRewardList{{reward(u"Hug", 100)}},
            [&](const VoidResult &) {
                events.push_back("first resolved");
                // Called from inside the resolve callback, while the first loop is just finishing.
                // If this call were attached to that loop, it would resolve with Hug alone, and
                // the event would report 1 instead of 2.
                api->replace_custom_rewards(
                        CustomRewardList{{reward(u"Hug", 100), reward(u"Dance", 200)}},
                        [&](const VoidResult &) {
                            events.push_back("second resolved with " + std::to_string(service.rest.rewards.size()));
                        },
                        [&](const std::exception &error) { events.push_back(error.what()); });
            },
            [&](const std::exception &error) { events.push_back(error.what()); });
    platform->run_until_idle();
    // Not before its own reward exists.
    EXPECT_EQ(events, (std::vector<std::string>{"first resolved", "second resolved with 2"}));
    EXPECT_EQ(service_titles(), (std::vector<std::string>{"Hug 100", "Dance 200"}));
}

TEST_F(CustomRewardsTest, LogOutDropsTheCachedRewards) {
    replace({reward(u"Hug", 100)});
    platform->run_until_idle();
    api->log_out([] {}, [](const std::exception &) {});
    // The same user logs in again and asks for the same reward, so a surviving cache would resolve
    // the call without a request. The second GET counted below shows that it is gone.
    log_in_as("1001");
    auto again = replace({reward(u"Hug", 100)});
    platform->run_until_idle();
    EXPECT_EQ(again.values.size(), 1u);
    EXPECT_EQ(service.count_requests("GET", "/novra/channel_points/custom_rewards"), 2u);
}

// Needs no fixture, since same_reward is a plain comparison of two definitions.
TEST(CustomRewardEquality, IgnoresWhatTheServiceIgnores) {
    const CustomRewardDefinition base = reward(u"Hug", 100);
    struct Case {
        const char *change;
        void (*apply)(CustomRewardDefinition &);
        bool same;
    };
    // Each row changes one aspect of the base reward. A value matters only while its switch is on:
    // max_per_stream = 3 with the limit off is still the same reward, and a prompt counts only
    // with user input required. A colour set on one side only is ignored, as the service fills one
    // in when none is given.
    const Case cases[] = {
            {"prompt without user input", [](CustomRewardDefinition &r) { r.prompt = u"x"; }, true},
            {"prompt with user input",
                    [](CustomRewardDefinition &r) {
                        r.is_user_input_required = true;
                        r.prompt = u"x";
                    },
                    false},
            {"colour against none", [](CustomRewardDefinition &r) { r.background_color = u"#00E5CB"; }, true},
            {"value of a switched-off limit", [](CustomRewardDefinition &r) { r.max_per_stream = 3; }, true},
            {"switched-on limit",
                    [](CustomRewardDefinition &r) {
                        r.is_max_per_user_per_stream_enabled = true;
                        r.max_per_user_per_stream = 3;
                    },
                    false},
            {"cooldown value", [](CustomRewardDefinition &r) { r.is_global_cooldown_enabled = true; }, false},
            {"cost", [](CustomRewardDefinition &r) { r.cost = 101; }, false},
            {"title", [](CustomRewardDefinition &r) { r.title = u"hug"; }, false},
            {"enabled", [](CustomRewardDefinition &r) { r.is_enabled = false; }, false},
            {"queue skip", [](CustomRewardDefinition &r) { r.should_redemptions_skip_request_queue = true; }, false},
    };
    for (const Case &c : cases) {
        CustomRewardDefinition changed = base;
        c.apply(changed);
        // Compared in both directions, because the result must not depend on which side holds the
        // wanted reward and which the existing one.
        EXPECT_EQ(GlimraSDK::same_reward(base, changed), c.same) << c.change;
        EXPECT_EQ(GlimraSDK::same_reward(changed, base), c.same) << c.change;
    }
    // Two colours that are both set do count. The comparison is therefore not transitive: red and
    // teal each equal the colourless base, yet differ from each other.
    CustomRewardDefinition red = base;
    red.background_color = u"#FF0000";
    CustomRewardDefinition teal = base;
    teal.background_color = u"#00E5CB";
    EXPECT_FALSE(GlimraSDK::same_reward(red, teal));
}

TEST_F(RestTest, RedemptionsAreResolvedOnlyAsFulfilledOrCanceled) {
    // The space in this id is there to test percent-encoding in the URL.
    service.rest.add_redemption("r 1", "1001", "reward-9");
    service.rest.add_redemption("r2", "1001", "reward-9");
    struct Case {
        std::string redemption;
        CustomRewardRedemptionState resolution;
        std::string body;
        std::string error;
    };
    // The order of the rows matters: the second one cancels r2, which is why the last one gets a
    // 404. An empty body means that the request is refused before anything is sent.
    const Case cases[] = {
            {"r 1", CustomRewardRedemptionState::Fulfilled, R"({"status":"FULFILLED"})", ""},
            {"r2", CustomRewardRedemptionState::Canceled, R"({"status":"CANCELED"})", ""},
            {"r2", CustomRewardRedemptionState::Unfulfilled, "", "Invalid resolution value"},
            {"r2", CustomRewardRedemptionState::Unknown, "", "Invalid resolution value"},
            // Already resolved: the service no longer finds it.
            {"r2", CustomRewardRedemptionState::Fulfilled, R"({"status":"FULFILLED"})",
                    "404 Not Found: no unfulfilled redemption with that id"},
    };
    for (const Case &c : cases) {
        mark();
        CustomRewardResolveRequest request{u16(c.redemption), u"reward-9", u"1001", c.resolution};
        Outcome<VoidResult> done;
        api->resolve_custom_reward(request, done.resolve(), done.reject());
        platform->run_until_idle();
        EXPECT_EQ(done.values.size(), c.error.empty() ? 1u : 0u) << c.redemption;
        EXPECT_EQ(done.errors, c.error.empty() ? std::vector<std::string>{} : std::vector<std::string>{c.error});
        // An invalid resolution must not reach the service, so there is no request to inspect for
        // this case.
        if (c.body.empty()) {
            EXPECT_TRUE(sent().empty());
            continue;
        }
        ASSERT_EQ(sent().size(), 1u);
        EXPECT_EQ(sent()[0].verb, GlimraSDK::RequestVerb::PATCH);
        EXPECT_EQ(sent()[0].body, c.body);
    }
    EXPECT_EQ(platform->requests()[platform->requests().size() - 1].url,
            rewards_url + "/redemptions?id=r2&broadcaster_id=1001&reward_id=reward-9");
    EXPECT_EQ(service.rest.redemptions.at("r 1").at("status"), "FULFILLED");
    // The late attempt to fulfil r2 has not overwritten its cancellation.
    EXPECT_EQ(service.rest.redemptions.at("r2").at("status"), "CANCELED");
    // Searches all requests of the test, because the one for "r 1" came in the first round and is
    // no longer covered by sent().
    bool encoded = false;
    for (const auto &request : platform->requests()) {
        encoded |= request.url == rewards_url + "/redemptions?id=r%201&broadcaster_id=1001&reward_id=reward-9";
    }
    EXPECT_TRUE(encoded);
}

} // namespace
} // namespace GlimraTest
