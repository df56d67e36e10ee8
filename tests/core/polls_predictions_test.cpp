/*
 * Checks how poll and prediction updates get from JSON text to the callers waiting for them. The
 * registry tests use UpdateRegistry alone, where deliver() hands a value to the waiters of an id
 * or keeps it for the next one, and the number of entries is limited. The reading tests paste
 * variants into JSON templates and compare the records that the readers return. The last group
 * runs the whole core against the fake service, where ending a poll or prediction shows up twice:
 * as the answer to the call and as an update for a waiter.
 */
#include "event_fixture.h"

#include "events/poll_prediction_readers.h"
#include "events/update_registry.h"
#include "record_text.h"

namespace GlimraTest {
namespace {

using namespace GlimraSDK;
using Registry = UpdateRegistry<int>;

struct Waits {
    std::vector<int> values;
    std::vector<std::string> errors;
    // The callbacks capture this, so a Waits object must stay at its address for as long as one of
    // its waits is open.
    void on(Registry &registry, const std::string &id) {
        registry.wait(
                utf8_to_utf16(id), [this](const int &value) { values.push_back(value); },
                [this](const std::exception &error) { errors.emplace_back(error.what()); });
    }
};

class UpdateRegistryTest : public ::testing::Test {
protected:
    // Declared ahead of the registry, so it is built first and destroyed last. Tests advance it to
    // put touches in an order; without that they all fall on the same instant.
    FakePlatform clock;
    Registry registry;
};

TEST_F(UpdateRegistryTest, AnUnclaimedUpdateIsKeptOnceAndReplacedByANewerOne) {
    Waits waits;
    registry.deliver(u"p", 1);
    // Nobody waits yet, so 2 takes the place of 1: an id keeps one unclaimed value, not a queue.
    registry.deliver(u"p", 2);
    waits.on(registry, "p");
    // The wait before this one used up the 2, so this one stays open until 3 is delivered.
    waits.on(registry, "p");
    EXPECT_EQ(waits.values, std::vector<int>{2});
    registry.deliver(u"p", 3);
    EXPECT_EQ(waits.values, (std::vector<int>{2, 3}));
}

TEST_F(UpdateRegistryTest, EveryWaiterGetsTheUpdateAndAThrowingOneOnlyFailsItself) {
    Waits waits;
    std::vector<std::string> failed;
    waits.on(registry, "p");
    // The throwing waiter stands between two plain ones, so the test covers those served before it
    // as well as those served after it. Its exception goes to its own reject callback.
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
    // The plain waiters add 1 and 1 and the repeating one adds 1 * 100. The wait it opens during
    // the delivery does not see the value being delivered, or 1000 would follow.
    EXPECT_EQ(waits.values, (std::vector<int>{1, 1, 100}));
    EXPECT_EQ(failed, std::vector<std::string>{"tracker broke"});
    registry.deliver(u"p", 2);
    // A wait is good for one update. Only the one opened during the last delivery is left, and it
    // adds 2 * 1000.
    EXPECT_EQ(waits.values, (std::vector<int>{1, 1, 100, 2000}));
}

TEST_F(UpdateRegistryTest, BeyondTenEntriesTheLeastRecentlyTouchedIsGone) {
    // Sized once and never grown, because growing the vector would move the objects whose
    // addresses the open waits hold.
    std::vector<Waits> waits(12);
    for (int i = 0; i < 12; ++i) {
        clock.advance(1);
        waits[i].on(registry, "poll-" + std::to_string(100 + i));
        EXPECT_LE(registry.size(), 10u);
        // The eleventh entry, poll-110, pushes out poll-100, which was touched longest ago. Its
        // waiter is rejected rather than left waiting for an update that could no longer reach it.
        if (i == 10) {
            EXPECT_EQ(waits[0].errors, std::vector<std::string>{"poll is gone"});
            EXPECT_TRUE(waits[1].errors.empty());
        }
    }
    // The twelfth entry pushed out poll-101, so ten remain, poll-102 to poll-111.
    EXPECT_EQ(waits[1].errors, std::vector<std::string>{"poll is gone"});
    // Touching an entry keeps it: poll-102 is refreshed, so poll-103 goes next.
    clock.advance(1);
    // Delivering settles the waiter but keeps the entry, now with a newer touch. If it removed the
    // entry, nine would be left and poll-new would fit without pushing out poll-103.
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
    // Going by time and then by id alone, the registry would pick "a" itself and refuse the caller
    // who just arrived. The entry being touched is exempt, so b-0 goes.
    waits[10].on(registry, "a");
    EXPECT_TRUE(waits[10].errors.empty());
    EXPECT_EQ(waits[0].errors, std::vector<std::string>{"poll is gone"});
}

// The choices and the end time are pasted in as raw JSON, so the caller brings the brackets, the
// quotes or null, while the status is quoted here. For example, R"("t1")" as ended_at gives
// "ended_at":"t1".
std::u16string poll_answer(const std::string &status, const std::string &choices, const std::string &ended_at) {
    return utf8_to_utf16(R"({"data":[{"id":"p1","broadcaster_id":"1001","broadcaster_name":"S","title":"Q?",
        "choices":)" +
            choices + R"(,"channel_points_voting_enabled":true,"channel_points_per_vote":5,"status":")" + status +
            R"(","duration":60,"started_at":"t0","ended_at":)" + ended_at + "}]}");
}

// Has to match two_choices_read, which is the expected result for this text and for the choices
// written out in poll_event().
const std::string two_choices = R"([{"id":"c1","title":"A","votes":3,"channel_points_votes":1},
    {"id":"c2","title":"B","votes":8,"channel_points_votes":2}])";
const std::vector<PollChoiceInfo> two_choices_read = {{u"c1", u"A", 3, 1}, {u"c2", u"B", 8, 2}};

TEST(PollReading, AnswersAreReadWhole) {
    EXPECT_EQ(describe(read_poll_answer(poll_answer("COMPLETED", two_choices, R"("t1")"))),
            describe(PollInfo{u"p1", u"1001", u"Q?", two_choices_read, true, 5, PollStatus::Completed, u"t0", u"t1"}));
}

TEST(PollReading, AnswersAreReadUntilTheFirstProblem) {
    // A running poll's null end time is the last field and stops nothing that matters.
    EXPECT_EQ(describe(read_poll_answer(poll_answer("ACTIVE", two_choices, "null"))),
            describe(PollInfo{u"p1", u"1001", u"Q?", two_choices_read, true, 5, PollStatus::Active, u"t0", u""}));
    // An object where the array of choices belongs stops the reading there. The id, broadcaster
    // and title came before it and are kept; the rest has default values, so the status is Active
    // although the answer says COMPLETED.
    EXPECT_EQ(describe(read_poll_answer(poll_answer("COMPLETED", R"({"id":"c1"})", R"("t1")"))),
            describe(PollInfo{u"p1", u"1001", u"Q?", {}, false, 0, PollStatus::Active, u"", u""}));
    // Text that is no JSON gives a default record, not an exception.
    EXPECT_EQ(describe(read_poll_answer(u"not json")), describe(PollInfo{}));
}

TEST(PollReading, EveryAnswerStatusMaps) {
    // The match is case-sensitive, and a word outside the known ones becomes Invalid without
    // ending the reading or throwing.
    const std::pair<const char *, PollStatus> statuses[] = {
            {"ACTIVE", PollStatus::Active},
            {"COMPLETED", PollStatus::Completed},
            {"TERMINATED", PollStatus::Terminated},
            {"ARCHIVED", PollStatus::Archived},
            {"MODERATED", PollStatus::Moderated},
            {"INVALID", PollStatus::Invalid},
            {"GONE", PollStatus::Invalid},
            {"completed", PollStatus::Invalid},
    };
    for (const auto &[text, status] : statuses) {
        EXPECT_EQ(read_poll_answer(poll_answer(text, two_choices, R"("t1")")).status, status) << text;
    }
}

// Both parameters are whole members or nothing: status_member ends with a comma and
// ended_at_member begins with one. A progress event leaves out both. The subscription type stays
// the same either way, since read_poll_event() is told the kind by its second argument.
Json poll_event(const std::string &status_member, const std::string &ended_at_member) {
    return Json(nlohmann::json::parse(R"({"subscription":{"type":"channel.poll.end"},"event":{"id":"p1",
        "broadcaster_user_id":"1001","broadcaster_user_login":"s","broadcaster_user_name":"S","title":"Q?",
        "choices":[{"id":"c1","title":"A","votes":3,"channel_points_votes":1,"bits_votes":0},
                   {"id":"c2","title":"B","votes":8,"channel_points_votes":2,"bits_votes":0}],
        "bits_voting":{"is_enabled":false,"amount_per_vote":0},
        "channel_points_voting":{"is_enabled":true,"amount_per_vote":10},)" +
            status_member + R"("started_at":"t0")" + ended_at_member + "}}"));
}

TEST(PollReading, ProgressAndEndEventsAreReadWhole) {
    Json progress = poll_event("", "");
    EXPECT_EQ(describe(read_poll_event(progress, false)),
            describe(PollInfo{u"p1", u"1001", u"Q?", two_choices_read, true, 10, PollStatus::Active, u"t0", u""}));
    Json end = poll_event(R"("status":"completed",)", R"(,"ended_at":"t1")");
    EXPECT_EQ(describe(read_poll_event(end, true)),
            describe(PollInfo{u"p1", u"1001", u"Q?", two_choices_read, true, 10, PollStatus::Completed, u"t0", u"t1"}));
}

TEST(PollReading, EveryEndEventStatusMapsAndProgressNeverReadsOne) {
    // End events use lower-case words, and fewer of them: "moderated" is Invalid here, while an
    // answer's "MODERATED" has a value of its own.
    const std::pair<const char *, PollStatus> statuses[] = {
            {"completed", PollStatus::Completed},
            {"terminated", PollStatus::Terminated},
            {"archived", PollStatus::Archived},
            {"moderated", PollStatus::Invalid},
            {"active", PollStatus::Invalid},
            {"COMPLETED", PollStatus::Invalid},
    };
    for (const auto &[text, status] : statuses) {
        Json end = poll_event(R"("status":")" + std::string(text) + R"(",)", R"(,"ended_at":"t1")");
        EXPECT_EQ(read_poll_event(end, true).status, status) << text;
        // Read as progress, the same event comes out Active whatever its status member says.
        EXPECT_EQ(read_poll_event(end, false).status, PollStatus::Active) << text;
    }
}

// The times parameter holds the ended_at and locked_at members together, without a comma at either
// end. They follow the status in the text, which lets tests see whether reading went on past it.
std::u16string prediction_answer(const std::string &status, const std::string &times) {
    return utf8_to_utf16(R"({"data":[{"id":"x","broadcaster_id":"1001","broadcaster_name":"S","title":"Win?",
        "winning_outcome_id":"o2","outcomes":[{"id":"o1","title":"Yes","users":2,"channel_points":50,"color":"BLUE"},
        {"id":"o2","title":"No","users":3,"channel_points":70,"color":"PINK"}],"prediction_window":60,
        "status":")" +
            status + R"(","created_at":"t0",)" + times + "}]}");
}

// The same outcomes as in prediction_answer(), so two_outcomes_read is the expected list for
// answers and events alike.
const std::string prediction_outcomes = R"([{"id":"o1","title":"Yes","users":2,"channel_points":50,"color":"BLUE"},
    {"id":"o2","title":"No","users":3,"channel_points":70,"color":"PINK"}])";
const std::vector<PredictionOutcome> two_outcomes_read = {{u"o1", u"Yes", 2, 50, u"BLUE"},
        {u"o2", u"No", 3, 70, u"PINK"}};

TEST(PredictionReading, AnswersAreReadWholeAndStopAtAnUnknownStatus) {
    EXPECT_EQ(describe(read_prediction_answer(prediction_answer("RESOLVED", R"("ended_at":"t2","locked_at":"t1")"))),
            describe(PredictionInfo{u"x", u"1001", u"Win?", u"o2", two_outcomes_read, PredictionStatus::Resolved, u"t0",
                    u"t2", u"t1"}));
    EXPECT_EQ(describe(read_prediction_answer(prediction_answer("ACTIVE", R"("ended_at":null,"locked_at":null)"))),
            describe(PredictionInfo{u"x", u"1001", u"Win?", u"o2", two_outcomes_read, PredictionStatus::Active, u"t0",
                    u"", u""}));
    // Unlike a poll's, an unknown prediction status ends the reading. The creation time t0 is lost
    // along with the later times, and the Active in the record is only the default.
    EXPECT_EQ(describe(read_prediction_answer(prediction_answer("FROZEN", R"("ended_at":"t2","locked_at":"t1")"))),
            describe(PredictionInfo{u"x", u"1001", u"Win?", u"o2", two_outcomes_read, PredictionStatus::Active, u"",
                    u"", u""}));
}

TEST(PredictionReading, EveryAnswerStatusMaps) {
    const std::pair<const char *, PredictionStatus> statuses[] = {
            {"ACTIVE", PredictionStatus::Active},
            {"LOCKED", PredictionStatus::Locked},
            {"RESOLVED", PredictionStatus::Resolved},
            {"CANCELED", PredictionStatus::Canceled},
    };
    for (const auto &[text, status] : statuses) {
        const PredictionInfo read =
                read_prediction_answer(prediction_answer(text, R"("ended_at":"t2","locked_at":"t1")"));
        EXPECT_EQ(read.status, status) << text;
        // The status check alone cannot tell a recognised ACTIVE from the default Active. Since
        // locked_at is read after the status, finding t1 proves that the word was accepted.
        EXPECT_EQ(read.locked_at, u"t1") << text << " reads on after the status";
    }
}

// The members are pasted behind started_at and must not end with a comma. No subscription part is
// needed, because the reader is given the kind as an argument.
Json prediction_event(const std::string &members) {
    return Json(nlohmann::json::parse(R"({"event":{"id":"x","broadcaster_user_id":"1001",
        "broadcaster_user_login":"s","broadcaster_user_name":"S","title":"Win?","outcomes":)" +
            prediction_outcomes + R"(,"started_at":"t0",)" + members + "}}"));
}

TEST(PredictionReading, EventsOfEachKindAreReadWhole) {
    struct Case {
        const char *name;
        PredictionEventKind kind;
        std::string members;
        PredictionInfo expected;
    };
    // The planned lock time of a progress event (locks_at, t5) and the actual one of a lock event
    // (locked_at, t6) land in the same field of the record, while an end event fills ended_at.
    // Progress and lock events carry no status, so theirs follows from the kind.
    const Case cases[] = {
            {"progress", PredictionEventKind::Progress, R"("locks_at":"t5")",
                    {u"x", u"1001", u"Win?", u"", two_outcomes_read, PredictionStatus::Active, u"t0", u"", u"t5"}},
            {"progress without a lock time", PredictionEventKind::Progress, R"("locks_at":null)",
                    {u"x", u"1001", u"Win?", u"", two_outcomes_read, PredictionStatus::Active, u"t0", u"", u""}},
            {"lock", PredictionEventKind::Lock, R"("locked_at":"t6")",
                    {u"x", u"1001", u"Win?", u"", two_outcomes_read, PredictionStatus::Locked, u"t0", u"", u"t6"}},
            {"resolved", PredictionEventKind::End, R"("winning_outcome_id":"o1","status":"resolved","ended_at":"t7")",
                    {u"x", u"1001", u"Win?", u"", two_outcomes_read, PredictionStatus::Resolved, u"t0", u"t7", u""}},
            {"canceled", PredictionEventKind::End, R"("winning_outcome_id":null,"status":"canceled","ended_at":"t8")",
                    {u"x", u"1001", u"Win?", u"", two_outcomes_read, PredictionStatus::Canceled, u"t0", u"t8", u""}},
            {"canceled without an end time", PredictionEventKind::End, R"("status":"canceled","ended_at":null)",
                    {u"x", u"1001", u"Win?", u"", two_outcomes_read, PredictionStatus::Canceled, u"t0", u"", u""}},
    };
    for (const Case &c : cases) {
        Json event = prediction_event(c.members);
        EXPECT_EQ(describe(read_prediction_event(event, c.kind)), describe(c.expected)) << c.name;
    }
}

// Events are read more strictly than answers: an answer with an unknown status is cut short, an
// end event throws. Even the upper-case words that answers use are refused here.
TEST(PredictionReading, AnEndEventWithAnyOtherStatusIsRefused) {
    for (const char *status : {"paused", "RESOLVED", "CANCELED", "active", "locked", ""}) {
        Json bogus = prediction_event(R"("status":")" + std::string(status) + R"(","ended_at":null)");
        try {
            read_prediction_event(bogus, PredictionEventKind::End);
            ADD_FAILURE() << "accepted the state " << status;
        } catch (const std::runtime_error &error) {
            EXPECT_EQ(std::string(error.what()), "invalid prediction state: " + std::string(status));
        }
    }
    Json incomplete = prediction_event(R"("locked_at":"t6")");
    // One missing color in the first outcome is enough to refuse the event; no partly filled
    // record comes back.
    incomplete.value()["event"]["outcomes"][0].erase("color");
    EXPECT_THROW(read_prediction_event(incomplete, PredictionEventKind::Lock), JsonMissingKeyError);
}

class PollsAndPredictions : public EventTest {
protected:
    // Running until idle lets the answer and whatever the creation sets off finish before the test
    // goes on. If no poll was created, at(0) throws and the test stops here instead of working
    // with a record that does not exist.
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
    // The notification types registered for the newest session, used to see that creating
    // subscribes and unsubscribing removes.
    std::vector<std::string> types() const {
        return service.relayo.subscribed_types(service.relayo.newest_session_id());
    }
};

TEST_F(PollsAndPredictions, APollIsFollowedFromCreationToItsEndThroughNotifications) {
    const PollInfo poll = create_poll();
    EXPECT_EQ(poll.title, u"Next level?");
    ASSERT_EQ(poll.choices.size(), 2u);
    EXPECT_EQ(poll.status, PollStatus::Active);
    // Searches backwards from the newest request, since others may have followed the one that
    // created the poll.
    const RecordedRequest &post = *std::find_if(platform->requests().rbegin(), platform->requests().rend(),
            [](const RecordedRequest &r) { return r.url == "https://api.glimra.com/novra/polls"; });
    EXPECT_EQ(nlohmann::json::parse(post.body),
            nlohmann::json::parse(R"({"broadcaster_id":"1001","title":"Next level?","duration":60,
                "bits_voting_enabled":false,"bits_per_vote":0,"channel_points_voting_enabled":true,
                "channel_points_per_vote":10,"choices":[{"title":"Lava"},{"title":"Ice"}]})"));
    // The test never subscribes itself: creating the poll registered both types, once each.
    const auto registered = types();
    EXPECT_EQ(std::count(registered.begin(), registered.end(), "channel.poll.progress"), 1);
    EXPECT_EQ(std::count(registered.begin(), registered.end(), "channel.poll.end"), 1);

    // A tracker: waits again each time an update arrives.
    std::vector<PollInfo> updates;
    std::function<void(const PollInfo &)> track = [&](const PollInfo &update) {
        updates.push_back(update);
        // A wait ends with its first update, so the tracker has to register again each time. It
        // refers to itself by name, which needs the spelled-out std::function type; an auto
        // variable cannot be used in its own initializer.
        api->wait_for_poll_update(poll.id, track, [](const std::exception &) {});
    };
    api->wait_for_poll_update(poll.id, track, [](const std::exception &) {});
    service.polls.vote(GlimraSDK::utf16_to_utf8(poll.id), 0, 3);
    service.polls.vote(GlimraSDK::utf16_to_utf8(poll.id), 1, 5, 2);
    platform->run_until_idle();
    // One update per vote. The second one holds the 5 votes and 2 channel points votes given to
    // choice 1.
    ASSERT_EQ(updates.size(), 2u);
    EXPECT_EQ(updates[1].choices[1].votes, 5);
    EXPECT_EQ(updates[1].choices[1].channel_points_votes, 2);
    EXPECT_EQ(updates[1].status, PollStatus::Active);
    EXPECT_TRUE(platform->logged(0, "[RL] got poll update for " + GlimraSDK::utf16_to_utf8(poll.id)));

    Outcome<PollInfo> ended;
    // The last member picks how the poll ends: true terminates it, false archives it, as the next
    // test shows.
    api->end_poll({poll.broadcaster_id, poll.id, true}, ended.resolve(), ended.reject());
    platform->run_until_idle();
    ASSERT_EQ(ended.values.size(), 1u);
    EXPECT_EQ(ended.values[0].status, PollStatus::Terminated);
    EXPECT_EQ(nlohmann::json::parse(platform->requests().back().body)["status"], "TERMINATED");
    // The tracker hears of the end as well, in addition to the answer that end_poll() resolved
    // with.
    ASSERT_EQ(updates.size(), 3u);
    EXPECT_EQ(updates[2].status, PollStatus::Terminated);
    EXPECT_EQ(updates[2].ended_at, u"2026-12-13T12:05:00Z");

    Outcome<bool> unsubscribed;
    // The id is not the poll's, yet both poll subscriptions go away: unsubscribing works on the
    // notification types and not on a single poll.
    api->unsubscribe_from_poll(
            u"anything", [&] { unsubscribed.values.push_back(true); }, unsubscribed.reject());
    platform->run_until_idle();
    EXPECT_EQ(unsubscribed.values.size(), 1u);
    const auto left = types();
    EXPECT_EQ(std::count(left.begin(), left.end(), "channel.poll.progress"), 0);
    EXPECT_EQ(std::count(left.begin(), left.end(), "channel.poll.end"), 0);
    // With no subscription left, the call throws directly to its caller and does not use the
    // reject callback.
    EXPECT_THROW(api->unsubscribe_from_poll(
                         u"again", [] {}, [](const std::exception &) {}),
            std::runtime_error);
}

TEST_F(PollsAndPredictions, ArchivingSendsArchived) {
    const PollInfo poll = create_poll();
    Outcome<PollInfo> ended;
    api->end_poll({poll.broadcaster_id, poll.id, false}, ended.resolve(), ended.reject());
    platform->run_until_idle();
    // Comparing the whole body also shows that no further members are sent.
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
    // Puts 400 channel points on outcome 0, which the first update has to report.
    service.polls.predict(id, 0, 4, 400);
    platform->run_until_idle();
    Outcome<PredictionInfo> locked, resolved;
    // Locking goes through end_prediction() too, although it is not final: the same prediction is
    // resolved afterwards.
    api->end_prediction({prediction.broadcaster_id, prediction.id, PredictionStatus::Locked, u""}, locked.resolve(),
            locked.reject());
    platform->run_until_idle();
    // The service gives out the outcome ids, so the winner has to be taken from the created
    // prediction.
    const std::u16string winner = prediction.outcomes.at(0).id;
    api->end_prediction({prediction.broadcaster_id, prediction.id, PredictionStatus::Resolved, winner},
            resolved.resolve(), resolved.reject());
    platform->run_until_idle();

    // One update each for the progress, the lock and the resolution, in that order.
    ASSERT_EQ(updates.size(), 3u);
    EXPECT_EQ(updates[0].status, PredictionStatus::Active);
    EXPECT_EQ(updates[0].outcomes[0].channel_points, 400);
    EXPECT_EQ(updates[1].status, PredictionStatus::Locked);
    EXPECT_EQ(updates[2].status, PredictionStatus::Resolved);
    EXPECT_EQ(updates[2].winning_outcome_id, u"");
    ASSERT_EQ(resolved.values.size(), 1u);
    // The winner is expected in the answer to end_prediction() but not in the tracked update, so
    // code that needs it has to take it from here.
    EXPECT_EQ(resolved.values[0].winning_outcome_id, winner);
    EXPECT_EQ(resolved.values[0].status, PredictionStatus::Resolved);

    api->unsubscribe_from_prediction(
            u"", [] {}, [](const std::exception &) {});
    platform->run_until_idle();
    for (const auto &type : types()) {
        // With position 0, rfind() matches only at the start of the text, so npos means the type
        // lacks this prefix.
        EXPECT_EQ(type.rfind("channel.prediction.", 0), std::string::npos) << type;
    }
}

TEST_F(PollsAndPredictions, EndingAPredictionSendsItsStatusAndRefusesActive) {
    const PredictionInfo prediction = create_prediction();
    const size_t sent = platform->requests().size();
    // EXPECT_THROW checks only the type, so the inner try compares the message first and then
    // rethrows for the outer check.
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
    // The unchanged count, taken after running until idle, shows that Active is refused before
    // anything is sent.
    EXPECT_EQ(platform->requests().size(), sent);

    Outcome<PredictionInfo> canceled;
    api->end_prediction({prediction.broadcaster_id, prediction.id, PredictionStatus::Canceled, u""}, canceled.resolve(),
            canceled.reject());
    platform->run_until_idle();
    // The winning_outcome_id member is part of the body for a cancellation as well.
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
    // Waits on the same id that the bad notification names, so an update delivered by mistake
    // would be counted.
    api->wait_for_prediction_update(GlimraSDK::utf8_to_utf16(id), waits.resolve(), waits.reject());
    const nlohmann::json event = {{"id", id}, {"broadcaster_user_id", "1001"}, {"title", "t"},
            {"outcomes", nlohmann::json::array()}, {"started_at", "t0"}, {"status", "paused"}, {"ended_at", nullptr}};
    // The reader throws on "paused". The core turns that into a log line and drops the
    // notification, and the waiter is not told.
    emit("channel.prediction.end", event);
    EXPECT_TRUE(platform->logged(2,
            "[RL] Dropping an Relayo notification that couldn't be read: invalid prediction state: paused"));
    nlohmann::json odd = nlohmann::json::parse(notification("channel.prediction.lock", event, "odd"));
    // Changes only the type inside the payload of a finished lock notification. The type is one
    // that the core cannot look up, so this one is dropped for a different reason than the first.
    odd["payload"]["subscription"]["type"] = "channel.prediction.begin";
    relayo().send_raw(relayo().newest_connection(), odd.dump());
    platform->run_until_idle();
    EXPECT_TRUE(platform->logged(2, "[RL] Dropping an Relayo notification that couldn't be read: bad key"));
    // The wait is still open after both, ready for a notification that can be read.
    EXPECT_EQ(waits.calls(), 0u);
}

TEST_F(PollsAndPredictions, AResolveThatThrowsIsNotSentAgain) {
    PollDefinition definition;
    definition.title = u"Q";
    definition.choices = {u"A", u"B"};
    definition.duration = 60;
    std::vector<std::string> errors;
    // By the time this callback throws, the service has already created the poll, so sending the
    // request again would create a second one. This differs from a handler that throws inside the
    // request pipeline, which is retried.
    api->create_poll(
            definition, [](const PollInfo &) { throw std::runtime_error("script failed"); },
            [&](const std::exception &error) { errors.emplace_back(error.what()); });
    // Longer than the three retries a second apart that the pipeline allows, so a resend would
    // have shown up as a second poll by now.
    platform->advance(5000);
    EXPECT_EQ(service.polls.polls.size(), 1u);
    EXPECT_EQ(errors, std::vector<std::string>{"script failed"});
}

} // namespace
} // namespace GlimraTest
