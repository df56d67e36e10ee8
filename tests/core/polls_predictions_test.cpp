#include "event_fixture.h"

#include "events/poll_prediction_readers.h"
#include "events/update_registry.h"

namespace GlimraTest {
namespace {

using namespace GlimraSDK;
using Registry = UpdateRegistry<int>;

struct Waits {
    std::vector<int> values;
    std::vector<std::string> errors;
    void on(Registry &registry, const std::string &id) {
        registry.wait(
                utf8_to_utf16(id), [this](const int &value) { values.push_back(value); },
                [this](const std::exception &error) { errors.emplace_back(error.what()); });
    }
};

class UpdateRegistryTest : public ::testing::Test {
protected:
    FakePlatform clock;
    Registry registry;
};

TEST_F(UpdateRegistryTest, AnUnclaimedUpdateIsKeptOnceAndReplacedByANewerOne) {
    Waits waits;
    registry.deliver(u"p", 1);
    registry.deliver(u"p", 2);
    waits.on(registry, "p");
    waits.on(registry, "p");
    EXPECT_EQ(waits.values, std::vector<int>{2});
    registry.deliver(u"p", 3);
    EXPECT_EQ(waits.values, (std::vector<int>{2, 3}));
}

TEST_F(UpdateRegistryTest, EveryWaiterGetsTheUpdateAndAThrowingOneOnlyFailsItself) {
    Waits waits;
    std::vector<std::string> failed;
    waits.on(registry, "p");
    registry.wait(
            u"p", [](const int &) { throw std::runtime_error("tracker broke"); },
            [&](const std::exception &error) { failed.emplace_back(error.what()); });
    waits.on(registry, "p");
    // A waiter that waits again from its resolve gets the next update only.
    std::function<void(const int &)> again = [&](const int &value) {
        waits.values.push_back(value * 100);
        registry.wait(
                u"p", [&](const int &next) { waits.values.push_back(next * 1000); }, [](const std::exception &) {});
    };
    registry.wait(u"p", again, [](const std::exception &) {});
    registry.deliver(u"p", 1);
    EXPECT_EQ(waits.values, (std::vector<int>{1, 1, 100}));
    EXPECT_EQ(failed, std::vector<std::string>{"tracker broke"});
    registry.deliver(u"p", 2);
    EXPECT_EQ(waits.values, (std::vector<int>{1, 1, 100, 2000}));
}

TEST_F(UpdateRegistryTest, BeyondTenEntriesTheLeastRecentlyTouchedIsGone) {
    std::vector<Waits> waits(12);
    for (int i = 0; i < 12; ++i) {
        clock.advance(1);
        waits[i].on(registry, "poll-" + std::to_string(100 + i));
        EXPECT_LE(registry.size(), 10u);
        if (i == 10) {
            EXPECT_EQ(waits[0].errors, std::vector<std::string>{"poll is gone"});
            EXPECT_TRUE(waits[1].errors.empty());
        }
    }
    EXPECT_EQ(waits[1].errors, std::vector<std::string>{"poll is gone"});
    // Touching an entry keeps it: poll-102 is refreshed, so poll-103 goes next.
    clock.advance(1);
    registry.deliver(u"poll-102", 7);
    clock.advance(1);
    waits[0].on(registry, "poll-new");
    EXPECT_TRUE(waits[2].errors.empty());
    EXPECT_EQ(waits[3].errors, std::vector<std::string>{"poll is gone"});
}

TEST_F(UpdateRegistryTest, TheEntryJustTouchedIsNeverTheOneDroppedOnATie) {
    std::vector<Waits> waits(11);
    // All touched at the same instant; the newcomer sorts first.
    for (int i = 0; i < 10; ++i) {
        waits[i].on(registry, "b-" + std::to_string(i));
    }
    waits[10].on(registry, "a");
    EXPECT_TRUE(waits[10].errors.empty());
    EXPECT_EQ(waits[0].errors, std::vector<std::string>{"poll is gone"});
}

TEST(PollReading, AnswersAreReadUntilTheFirstProblem) {
    const auto poll = [](const std::string &status, const std::string &choices) {
        return utf8_to_utf16(R"({"data":[{"id":"p1","broadcaster_id":"1001","broadcaster_name":"S","title":"Q?",
            "choices":)" +
                choices + R"(,"channel_points_voting_enabled":true,"channel_points_per_vote":5,
            "status":")" +
                status + R"(","duration":60,"started_at":"t0","ended_at":null}]})");
    };
    const std::string choices = R"([{"id":"c1","title":"A","votes":3,"channel_points_votes":1}])";
    const std::pair<const char *, PollStatus> statuses[] = {{"ACTIVE", PollStatus::Active},
            {"COMPLETED", PollStatus::Completed}, {"TERMINATED", PollStatus::Terminated},
            {"ARCHIVED", PollStatus::Archived}, {"MODERATED", PollStatus::Moderated}, {"GONE", PollStatus::Invalid}};
    for (const auto &[text, status] : statuses) {
        const PollInfo info = read_poll_answer(poll(text, choices));
        EXPECT_EQ(info.status, status) << text;
        EXPECT_EQ(info.started_at, u"t0");
        EXPECT_EQ(info.ended_at, u"") << "null while running";
        ASSERT_EQ(info.choices.size(), 1u);
        EXPECT_EQ(info.choices[0].votes, 3);
        EXPECT_TRUE(info.channel_points_voting_enabled);
        EXPECT_EQ(info.channel_points_per_vote, 5);
    }
    const PollInfo no_array = read_poll_answer(poll("COMPLETED", R"({"id":"c1"})"));
    EXPECT_EQ(no_array.id, u"p1");
    EXPECT_EQ(no_array.title, u"Q?");
    EXPECT_TRUE(no_array.choices.empty());
    EXPECT_EQ(no_array.status, PollStatus::Active);
    EXPECT_EQ(read_poll_answer(u"not json").id, u"");
}

TEST(PollReading, EndEventsCarryTheirStatus) {
    const auto event = [](const std::string &status) {
        return Json(nlohmann::json::parse(R"({"event":{"id":"p1","broadcaster_user_id":"1001","title":"Q?",
            "choices":[{"id":"c1","title":"A","votes":3,"channel_points_votes":1,"bits_votes":0}],
            "channel_points_voting":{"is_enabled":true,"amount_per_vote":10},"status":")" +
                status + R"(",
            "started_at":"t0","ended_at":"t1"}})"));
    };
    const std::pair<const char *, PollStatus> cases[] = {{"completed", PollStatus::Completed},
            {"terminated", PollStatus::Terminated}, {"archived", PollStatus::Archived},
            {"moderated", PollStatus::Invalid}};
    for (const auto &[text, status] : cases) {
        Json payload = event(text);
        const PollInfo ended = read_poll_event(payload, true);
        EXPECT_EQ(ended.status, status) << text;
        EXPECT_EQ(ended.ended_at, u"t1");
        EXPECT_EQ(ended.channel_points_per_vote, 10);
    }
    Json progress = event("terminated");
    EXPECT_EQ(read_poll_event(progress, false).status, PollStatus::Active) << "progress never reads a status";
}

TEST(PredictionReading, AnswersAreTolerantAndEventsStrict) {
    const PredictionInfo answer = read_prediction_answer(utf8_to_utf16(R"({"data":[{"id":"x","broadcaster_id":"1001",
        "title":"Win?","winning_outcome_id":null,"outcomes":[{"id":"o1","title":"Yes","users":2,"channel_points":50,
        "color":"BLUE"}],"status":"FROZEN","created_at":"t0","ended_at":null,"locked_at":null}]})"));
    EXPECT_EQ(answer.title, u"Win?");
    EXPECT_EQ(answer.winning_outcome_id, u"");
    ASSERT_EQ(answer.outcomes.size(), 1u);
    EXPECT_EQ(answer.outcomes[0].channel_points, 50);
    EXPECT_EQ(answer.status, PredictionStatus::Active);
    EXPECT_EQ(answer.created_at, u"") << "reading stopped at the unknown status";

    const auto event = [](const std::string &extra) {
        return Json(nlohmann::json::parse(R"({"event":{"id":"x","broadcaster_user_id":"1001","title":"Win?",
            "outcomes":[{"id":"o1","title":"Yes","users":2,"channel_points":50,"color":"BLUE"}],
            "started_at":"t0",)" +
                extra + "}}"));
    };
    Json progress = event(R"("locks_at":"t5")");
    const PredictionInfo active = read_prediction_event(progress, PredictionEventKind::Progress);
    EXPECT_EQ(active.status, PredictionStatus::Active);
    EXPECT_EQ(active.locked_at, u"t5");
    EXPECT_EQ(active.created_at, u"t0");
    Json lock = event(R"("locked_at":"t6")");
    const PredictionInfo locked = read_prediction_event(lock, PredictionEventKind::Lock);
    EXPECT_EQ(locked.status, PredictionStatus::Locked);
    EXPECT_EQ(locked.locked_at, u"t6");
    Json end = event(R"("winning_outcome_id":"o1","status":"resolved","ended_at":"t7")");
    const PredictionInfo resolved = read_prediction_event(end, PredictionEventKind::End);
    EXPECT_EQ(resolved.status, PredictionStatus::Resolved);
    EXPECT_EQ(resolved.ended_at, u"t7");
    EXPECT_EQ(resolved.winning_outcome_id, u"") << "never taken from events";
    Json bogus = event(R"("status":"paused","ended_at":null)");
    try {
        read_prediction_event(bogus, PredictionEventKind::End);
        ADD_FAILURE() << "accepted an unknown state";
    } catch (const std::runtime_error &error) {
        EXPECT_STREQ(error.what(), "invalid prediction state: paused");
    }
    Json incomplete = event(R"("locked_at":"t6")");
    incomplete.value()["event"]["outcomes"][0].erase("color");
    EXPECT_THROW(read_prediction_event(incomplete, PredictionEventKind::Lock), JsonMissingKeyError);
}

class PollsAndPredictions : public EventTest {
protected:
    PollInfo create_poll() {
        PollDefinition definition;
        definition.title = u"Next level?";
        definition.choices = {u"Lava", u"Ice"};
        definition.duration = 60;
        definition.channel_points_voting_enabled = true;
        definition.channel_points_per_vote = 10;
        Outcome<PollInfo> created;
        api->create_poll(definition, created.resolve(), created.reject());
        platform->run_until_idle();
        return created.values.at(0);
    }
    PredictionInfo create_prediction() {
        PredictionDefinition definition{u"Boss down?", {u"Yes", u"No"}, 120};
        Outcome<PredictionInfo> created;
        api->create_prediction(definition, created.resolve(), created.reject());
        platform->run_until_idle();
        return created.values.at(0);
    }
    std::vector<std::string> types() const {
        return service.relayo.subscribed_types(service.relayo.newest_session_id());
    }
};

TEST_F(PollsAndPredictions, APollIsFollowedFromCreationToItsEndThroughNotifications) {
    const PollInfo poll = create_poll();
    EXPECT_EQ(poll.title, u"Next level?");
    ASSERT_EQ(poll.choices.size(), 2u);
    EXPECT_EQ(poll.status, PollStatus::Active);
    const RecordedRequest &post = *std::find_if(platform->requests().rbegin(), platform->requests().rend(),
            [](const RecordedRequest &r) { return r.url == "https://api.glimra.com/novra/polls"; });
    EXPECT_EQ(nlohmann::json::parse(post.body),
            nlohmann::json::parse(R"({"broadcaster_id":"1001","title":"Next level?","duration":60,
                "bits_voting_enabled":false,"bits_per_vote":0,"channel_points_voting_enabled":true,
                "channel_points_per_vote":10,"choices":[{"title":"Lava"},{"title":"Ice"}]})"));
    const auto registered = types();
    EXPECT_EQ(std::count(registered.begin(), registered.end(), "channel.poll.progress"), 1);
    EXPECT_EQ(std::count(registered.begin(), registered.end(), "channel.poll.end"), 1);

    // A tracker: waits again each time an update arrives.
    std::vector<PollInfo> updates;
    std::function<void(const PollInfo &)> track = [&](const PollInfo &update) {
        updates.push_back(update);
        api->wait_for_poll_update(poll.id, track, [](const std::exception &) {});
    };
    api->wait_for_poll_update(poll.id, track, [](const std::exception &) {});
    service.polls.vote(GlimraSDK::utf16_to_utf8(poll.id), 0, 3);
    service.polls.vote(GlimraSDK::utf16_to_utf8(poll.id), 1, 5, 2);
    platform->run_until_idle();
    ASSERT_EQ(updates.size(), 2u);
    EXPECT_EQ(updates[1].choices[1].votes, 5);
    EXPECT_EQ(updates[1].choices[1].channel_points_votes, 2);
    EXPECT_EQ(updates[1].status, PollStatus::Active);
    EXPECT_TRUE(platform->logged(0, "[RL] got poll update for " + GlimraSDK::utf16_to_utf8(poll.id)));

    Outcome<PollInfo> ended;
    api->end_poll({poll.broadcaster_id, poll.id, true}, ended.resolve(), ended.reject());
    platform->run_until_idle();
    ASSERT_EQ(ended.values.size(), 1u);
    EXPECT_EQ(ended.values[0].status, PollStatus::Terminated);
    EXPECT_EQ(nlohmann::json::parse(platform->requests().back().body)["status"], "TERMINATED");
    ASSERT_EQ(updates.size(), 3u);
    EXPECT_EQ(updates[2].status, PollStatus::Terminated);
    EXPECT_EQ(updates[2].ended_at, u"2026-12-13T12:05:00Z");

    Outcome<bool> unsubscribed;
    api->unsubscribe_from_poll(
            u"anything", [&] { unsubscribed.values.push_back(true); }, unsubscribed.reject());
    platform->run_until_idle();
    EXPECT_EQ(unsubscribed.values.size(), 1u);
    const auto left = types();
    EXPECT_EQ(std::count(left.begin(), left.end(), "channel.poll.progress"), 0);
    EXPECT_EQ(std::count(left.begin(), left.end(), "channel.poll.end"), 0);
    EXPECT_THROW(api->unsubscribe_from_poll(
                         u"again", [] {}, [](const std::exception &) {}),
            std::runtime_error);
}

TEST_F(PollsAndPredictions, ArchivingSendsArchived) {
    const PollInfo poll = create_poll();
    Outcome<PollInfo> ended;
    api->end_poll({poll.broadcaster_id, poll.id, false}, ended.resolve(), ended.reject());
    platform->run_until_idle();
    EXPECT_EQ(nlohmann::json::parse(platform->requests().back().body),
            (nlohmann::json{{"broadcaster_id", "1001"}, {"id", GlimraSDK::utf16_to_utf8(poll.id)},
                    {"status", "ARCHIVED"}}));
    ASSERT_EQ(ended.values.size(), 1u);
    EXPECT_EQ(ended.values[0].status, PollStatus::Archived);
}

TEST_F(PollsAndPredictions, APredictionIsFollowedThroughProgressLockAndResolution) {
    const PredictionInfo prediction = create_prediction();
    const RecordedRequest &post = *std::find_if(platform->requests().begin(), platform->requests().end(),
            [](const RecordedRequest &r) { return r.url == "https://api.glimra.com/novra/predictions"; });
    EXPECT_EQ(nlohmann::json::parse(post.body),
            nlohmann::json::parse(R"({"broadcaster_id":"1001","title":"Boss down?","prediction_window":120,
                "outcomes":[{"title":"Yes"},{"title":"No"}]})"));
    const std::string id = GlimraSDK::utf16_to_utf8(prediction.id);
    std::vector<PredictionInfo> updates;
    std::function<void(const PredictionInfo &)> track = [&](const PredictionInfo &update) {
        updates.push_back(update);
        api->wait_for_prediction_update(prediction.id, track, [](const std::exception &) {});
    };
    api->wait_for_prediction_update(prediction.id, track, [](const std::exception &) {});
    service.polls.predict(id, 0, 4, 400);
    platform->run_until_idle();
    Outcome<PredictionInfo> locked, resolved;
    api->end_prediction({prediction.broadcaster_id, prediction.id, PredictionStatus::Locked, u""}, locked.resolve(),
            locked.reject());
    platform->run_until_idle();
    const std::u16string winner = prediction.outcomes.at(0).id;
    api->end_prediction({prediction.broadcaster_id, prediction.id, PredictionStatus::Resolved, winner},
            resolved.resolve(), resolved.reject());
    platform->run_until_idle();

    ASSERT_EQ(updates.size(), 3u);
    EXPECT_EQ(updates[0].status, PredictionStatus::Active);
    EXPECT_EQ(updates[0].outcomes[0].channel_points, 400);
    EXPECT_EQ(updates[1].status, PredictionStatus::Locked);
    EXPECT_EQ(updates[2].status, PredictionStatus::Resolved);
    EXPECT_EQ(updates[2].winning_outcome_id, u"");
    ASSERT_EQ(resolved.values.size(), 1u);
    EXPECT_EQ(resolved.values[0].winning_outcome_id, winner);
    EXPECT_EQ(resolved.values[0].status, PredictionStatus::Resolved);

    api->unsubscribe_from_prediction(
            u"", [] {}, [](const std::exception &) {});
    platform->run_until_idle();
    for (const auto &type : types()) {
        EXPECT_EQ(type.rfind("channel.prediction.", 0), std::string::npos) << type;
    }
}

TEST_F(PollsAndPredictions, EndingAPredictionSendsItsStatusAndRefusesActive) {
    const PredictionInfo prediction = create_prediction();
    const size_t sent = platform->requests().size();
    EXPECT_THROW(
            try {
                api->end_prediction(
                        {prediction.broadcaster_id, prediction.id, PredictionStatus::Active, u""},
                        [](const PredictionInfo &) { ADD_FAILURE(); }, [](const std::exception &) { ADD_FAILURE(); });
            } catch (const std::runtime_error &error) {
                EXPECT_STREQ(error.what(), "Passing PredictionStatus::Active for EndPrediction() is invalid!");
                throw;
            },
            std::runtime_error);
    platform->run_until_idle();
    EXPECT_EQ(platform->requests().size(), sent);

    Outcome<PredictionInfo> canceled;
    api->end_prediction({prediction.broadcaster_id, prediction.id, PredictionStatus::Canceled, u""}, canceled.resolve(),
            canceled.reject());
    platform->run_until_idle();
    EXPECT_EQ(nlohmann::json::parse(platform->requests().back().body),
            (nlohmann::json{{"broadcaster_id", "1001"}, {"id", GlimraSDK::utf16_to_utf8(prediction.id)},
                    {"status", "CANCELED"}, {"winning_outcome_id", ""}}));
    ASSERT_EQ(canceled.values.size(), 1u);
    EXPECT_EQ(canceled.values[0].status, PredictionStatus::Canceled);
}

TEST_F(PollsAndPredictions, ABadPredictionNotificationDeliversNothing) {
    create_prediction();
    const std::string id = service.polls.predictions.begin()->first;
    Outcome<PredictionInfo> waits;
    api->wait_for_prediction_update(GlimraSDK::utf8_to_utf16(id), waits.resolve(), waits.reject());
    const nlohmann::json event = {{"id", id}, {"broadcaster_user_id", "1001"}, {"title", "t"},
            {"outcomes", nlohmann::json::array()}, {"started_at", "t0"}, {"status", "paused"}, {"ended_at", nullptr}};
    emit("channel.prediction.end", event);
    EXPECT_TRUE(platform->logged(2,
            "[RL] Dropping an Relayo notification that couldn't be read: invalid prediction state: paused"));
    nlohmann::json odd = nlohmann::json::parse(notification("channel.prediction.lock", event, "odd"));
    odd["payload"]["subscription"]["type"] = "channel.prediction.begin";
    relayo().send_raw(relayo().newest_connection(), odd.dump());
    platform->run_until_idle();
    EXPECT_TRUE(platform->logged(2, "[RL] Dropping an Relayo notification that couldn't be read: bad key"));
    EXPECT_EQ(waits.calls(), 0u);
}

TEST_F(PollsAndPredictions, AResolveThatThrowsIsNotSentAgain) {
    PollDefinition definition;
    definition.title = u"Q";
    definition.choices = {u"A", u"B"};
    definition.duration = 60;
    std::vector<std::string> errors;
    api->create_poll(
            definition, [](const PollInfo &) { throw std::runtime_error("script failed"); },
            [&](const std::exception &error) { errors.emplace_back(error.what()); });
    platform->advance(5000);
    EXPECT_EQ(service.polls.polls.size(), 1u);
    EXPECT_EQ(errors, std::vector<std::string>{"script failed"});
}

} // namespace
} // namespace GlimraTest
