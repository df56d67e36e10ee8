/*
 * Follows polls and predictions through the objects a script holds, from creation to their end.
 * The tests create a tracker through the running game, change the poll or prediction on the
 * simulated service, and run frames until the change reaches the tracker as signals, finished
 * tasks and new info. SignalLog records the signals in order, and the fixture's helpers create
 * trackers and wait for tasks. A task or signal connection has to be taken before the change it
 * should observe. The last test builds trackers straight from infos, including after shutdown.
 */
#include "live_channel.h"

#include "generated/glimra_records.gen.h"
#include "glimra_poll.h"
#include "glimra_prediction.h"

#include <godot_cpp/variant/packed_string_array.hpp>

#include <functional>
#include <string>
#include <vector>

namespace {

using godot::Glimra;
using godot::GlimraTask;
using godot::Object;
using godot::PackedStringArray;
using godot::Ref;
using godot::Variant;
using GlimraTest::call_on;
using GlimraTest::field;
using GlimraTest::text;

// What a script connected to a tracker's signals saw, in order, with what its handler could ask.
struct SignalLog {
	// Entries have the form "signal:status", so "ended:1" is the signal `ended` carrying an info
	// whose status is 1.
	std::vector<std::string> seen;
	// For each `updated`: whether wait_for_update() already handed out a pending task for the next one.
	std::vector<bool> next_update_pending;

	// The handlers keep a pointer to this log and to the tracker, so the log must stay in place,
	// uncopied, for as long as the tracker can emit.
	void connect(const Variant &p_tracker, const std::vector<const char *> &p_signals) {
		Object *tracker = p_tracker;
		for (const char *name : p_signals) {
			const std::string signal = name;
			tracker->connect(name, standin::function_callable([this, signal, tracker](const std::vector<Variant> &p_args) {
				seen.push_back(signal + ":" + std::to_string(int64_t(field(p_args[0], "status"))));
				if (signal == "updated") {
					// Asked from inside the handler on purpose: the task must already be a new one
					// for the following update, not the one that this update is completing.
					const Ref<GlimraTask> next = call_on(tracker, "wait_for_update");
					// False once the tracker has ended, because wait_for_update then returns a
					// task that is already complete.
					next_update_pending.push_back(next.is_valid() && !next->is_completed());
				}
			}));
		}
	}

	// Compares whole entries, so the status has to be part of the text asked for.
	size_t count(const std::string &p_entry) const { return size_t(std::count(seen.begin(), seen.end(), p_entry)); }
};

class Trackers : public GlimraTest::LiveChannel {
protected:
	Variant new_poll() {
		Variant definition = standin::instantiate("GlimraPollDefinition");
		static_cast<Object *>(definition)->set("title", "Best engine?");
		static_cast<Object *>(definition)->set("choices", PackedStringArray({ "Godot", "Other" }));
		static_cast<Object *>(definition)->set("duration", 60);
		// Started and awaited separately, so that the operation name can be read from the task
		// itself.
		const Ref<GlimraTask> creating = game.start("new_poll", { definition });
		EXPECT_EQ(utf8(creating->get_operation()), "new_poll");
		const Variant poll = game.await(creating);
		// By the time the create task resolves, the notifications must already be registered;
		// otherwise a vote cast right afterwards could be missed.
		EXPECT_TRUE(registered("channel.poll.progress") && registered("channel.poll.end"));
		return poll;
	}

	Variant new_prediction() {
		Variant definition = standin::instantiate("GlimraPredictionDefinition");
		static_cast<Object *>(definition)->set("title", "Boss on the first try?");
		static_cast<Object *>(definition)->set("outcomes", PackedStringArray({ "Yes", "No" }));
		static_cast<Object *>(definition)->set("duration", 120);
		const Ref<GlimraTask> creating = game.start("new_prediction", { definition });
		EXPECT_EQ(utf8(creating->get_operation()), "new_prediction");
		const Variant prediction = game.await(creating);
		// A prediction has a lock stage between progress and end, hence three notifications where
		// a poll has two.
		EXPECT_TRUE(registered("channel.prediction.progress") && registered("channel.prediction.lock") && registered("channel.prediction.end"));
		return prediction;
	}

	static std::string id_of(const Variant &p_tracker) {
		return text(field(field(p_tracker, "info"), "id"));
	}

	// Frames until p_task has completed; the frames it took, or -1.
	int frames_until_done(const Ref<GlimraTask> &p_task) {
		// Gives up after 100 frames, so a task that never completes shows as -1 and not as a hang.
		return game.frames_until([&] { return p_task->is_completed(); }, 100);
	}
};

TEST_F(Trackers, APollIsFollowedThroughItsVotesToItsEnd) {
	ASSERT_TRUE(game.booted);
	const Variant poll = new_poll();
	ASSERT_EQ(utf8(static_cast<Object *>(poll)->get_class()), "GlimraPoll");
	EXPECT_EQ(call_on(poll, "is_active"), Variant(true));
	EXPECT_EQ(text(poll.stringify()), "GlimraPoll(Best engine?)");
	SignalLog signals;
	signals.connect(poll, { "updated", "ended" });
	const std::string id = id_of(poll);

	for (int64_t votes = 1; votes <= 3; votes++) {
		SCOPED_TRACE(votes);
		// Taken before the vote, and awaited before the next round, so that the three votes give
		// three separate updates.
		const Ref<GlimraTask> update = call_on(poll, "wait_for_update");
		EXPECT_EQ(utf8(update->get_operation()), "poll_update");
		service.polls.vote(id, 0, 1);
		const Variant info = game.await(update);
		// One vote goes to choice 0 per round, so its count equals the loop variable.
		EXPECT_EQ(field(Variant(godot::Array(field(info, "choices"))[0]), "votes"), Variant(votes));
		// The task's result and the tracker's own info must agree as soon as the task is done.
		EXPECT_EQ(field(poll, "info"), info);
	}
	// Both tasks are taken while the poll is active. Its end counts as an update too, so one
	// completion resolves the pair with the same info.
	const Ref<GlimraTask> last_update = call_on(poll, "wait_for_update");
	const Ref<GlimraTask> ended = call_on(poll, "get_poll_ended");
	EXPECT_EQ(utf8(ended->get_operation()), "poll_ended");
	service.polls.complete_poll(id);
	const Variant final_info = game.await(ended);
	EXPECT_EQ(last_update->get_result(), final_info);
	EXPECT_EQ(field(final_info, "status"), Variant(int64_t(Glimra::POLL_STATUS_COMPLETED)));

	// Three votes with status 0, then the completion with status 1, where `updated` comes before
	// `ended`.
	EXPECT_EQ(signals.seen, (std::vector<std::string>{ "updated:0", "updated:0", "updated:0", "updated:1", "ended:1" }));
	// The last entry is false because the tracker has no further update to wait for once the poll
	// is complete.
	EXPECT_EQ(signals.next_update_pending, (std::vector<bool>{ true, true, true, false }));
	EXPECT_EQ(call_on(poll, "is_active"), Variant(false));
	EXPECT_EQ(call_on(poll, "is_closed"), Variant(true));
	EXPECT_EQ(text(poll.stringify()), "GlimraPoll(Best engine?, closed)");
	// Exactly one line: ending the poll releases its subscription once, without a call to close.
	EXPECT_EQ(logged("[RL] Unsubscribing from channel.poll.progress (rc=0)"), 1u);
	EXPECT_EQ(warnings(), std::vector<std::string>());
}

// The answer is applied first, so a script awaiting the task finds the tracker ended; the end
// notification that follows finds it closed.
TEST_F(Trackers, FinishingAPollAppliesTheAnswerBeforeItsTaskResolves) {
	ASSERT_TRUE(game.booted);
	for (const char *method : { "finish_poll", "delete_poll" }) {
		SCOPED_TRACE(method);
		const Variant poll = new_poll();
		SignalLog signals;
		signals.connect(poll, { "updated", "ended" });
		const Ref<GlimraTask> finishing = call_on(poll, method);
		// For these two methods the operation carries the method's own name.
		EXPECT_EQ(utf8(finishing->get_operation()), method);
		// Stops at the first frame on which the task is done, so the signals checked next are
		// those that came no later than its completion. A result of -1 fails here.
		ASSERT_GE(frames_until_done(finishing), 0);
		// The two methods end a poll differently: finishing leaves it TERMINATED, deleting leaves
		// it ARCHIVED.
		const int64_t status = std::string(method) == "finish_poll" ? Glimra::POLL_STATUS_TERMINATED : Glimra::POLL_STATUS_ARCHIVED;
		const std::vector<std::string> expected = { "updated:" + std::to_string(status), "ended:" + std::to_string(status) };
		EXPECT_EQ(signals.seen, expected);
		EXPECT_EQ(field(finishing->get_result(), "status"), Variant(status));
		// Asked after the end, get_poll_ended hands out a task that already has the final info.
		EXPECT_EQ(Ref<GlimraTask>(call_on(poll, "get_poll_ended"))->get_result(), finishing->get_result());
		// Time for the end notification to come in; a closed tracker must not repeat `updated` or
		// `ended` for it.
		run_frames(10);
		EXPECT_EQ(signals.seen, expected);
	}
	EXPECT_EQ(warnings(), std::vector<std::string>());
}

struct CloseCase {
	const char *kind;
	// Names of the tracker methods that each return a pending task; they are called by name so
	// that one loop serves both kinds.
	std::vector<const char *> task_getters;
	const char *message;
	const char *unsubscribed;
};

TEST_F(Trackers, ClosingFailsThePendingTasksQuietlyAndALateUpdateChangesNothing) {
	ASSERT_TRUE(game.booted);
	const std::vector<CloseCase> cases = {
		{ "poll", { "wait_for_update", "get_poll_ended" }, "The poll is no longer tracked.", "[RL] Unsubscribing from channel.poll.progress (rc=0)" },
		{ "prediction", { "wait_for_update", "get_prediction_locked", "get_prediction_ended" }, "The prediction is no longer tracked.",
				"[RL] Unsubscribing from channel.prediction.progress (rc=0)" },
	};
	for (const CloseCase &each : cases) {
		SCOPED_TRACE(each.kind);
		const bool is_poll = std::string(each.kind) == "poll";
		const Variant tracker = is_poll ? new_poll() : new_prediction();
		SignalLog signals;
		signals.connect(tracker, { "updated", "ended" });
		// Collected before the close, while they are still pending; each must fail with the
		// message of its kind.
		std::vector<Ref<GlimraTask>> tasks;
		for (const char *getter : each.task_getters) {
			tasks.push_back(call_on(tracker, getter));
		}
		// Kept for comparison after the late update below.
		const Variant info = field(tracker, "info");
		call_on(tracker, "close");
		// The second close must do nothing: the unsubscribe line is still counted once. The two
		// kinds log different lines, so the rounds do not add to each other's count.
		call_on(tracker, "close");
		EXPECT_EQ(call_on(tracker, "is_closed"), Variant(true));
		for (const Ref<GlimraTask> &task : tasks) {
			EXPECT_EQ(utf8(task->get_error()), each.message) << utf8(task->get_operation());
		}
		EXPECT_EQ(logged(each.unsubscribed), 1u);

		// The core's wait is still queued; the update it brings is dropped.
		if (is_poll) {
			service.polls.vote(id_of(tracker), 1, 5);
		} else {
			service.polls.predict(id_of(tracker), 1, 2, 500);
		}
		run_frames(10);
		// Closing is not an end of the poll or prediction, so neither the close nor the late
		// update may emit anything.
		EXPECT_TRUE(signals.seen.empty());
		EXPECT_EQ(field(tracker, "info"), info);
	}
	// The last round's task references have been released by now; one more frame gives a warning
	// about their errors the chance to appear before the check.
	game.frame();
	EXPECT_EQ(warnings(), std::vector<std::string>());
}

// Locked by the script, the prediction is seen locked twice: in the answer and in the lock notification.
TEST_F(Trackers, APredictionLockedTwiceEmitsLockedOnceAndEndsWhenResolved) {
	ASSERT_TRUE(game.booted);
	const Variant prediction = new_prediction();
	EXPECT_EQ(text(prediction.stringify()), "GlimraPrediction(Boss on the first try?)");
	SignalLog signals;
	signals.connect(prediction, { "updated", "locked", "ended" });
	const std::string id = id_of(prediction);

	const Ref<GlimraTask> progress = call_on(prediction, "wait_for_update");
	service.polls.predict(id, 0, 3, 300);
	EXPECT_EQ(field(game.await(progress), "status"), Variant(int64_t(Glimra::PREDICTION_STATUS_ACTIVE)));

	// Requested before the lock, so it shows that a waiting task is resolved and not just one
	// asked for afterwards.
	const Ref<GlimraTask> locked = call_on(prediction, "get_prediction_locked");
	const Ref<GlimraTask> locking = call_on(prediction, "lock");
	EXPECT_EQ(utf8(locking->get_operation()), "lock_prediction");
	EXPECT_EQ(field(game.await(locking), "status"), Variant(int64_t(Glimra::PREDICTION_STATUS_LOCKED)));
	// Lets the lock notification follow the answer to the script's own request.
	run_frames(10);
	// "updated:0" comes from the prediction made by viewers and "updated:1", "locked:1" from the
	// answer. The notification adds a second "updated:1" but no second "locked:1".
	EXPECT_EQ(signals.seen, (std::vector<std::string>{ "updated:0", "updated:1", "locked:1", "updated:1" }));
	EXPECT_EQ(field(locked->get_result(), "status"), Variant(int64_t(Glimra::PREDICTION_STATUS_LOCKED)));

	// A nil outcome fails at once, with no frame run in between, and leaves the prediction open
	// for the valid resolve that follows.
	const Ref<GlimraTask> no_winner = call_on(prediction, "resolve", { Variant() });
	EXPECT_EQ(utf8(no_winner->get_operation()), "resolve_prediction");
	EXPECT_EQ(utf8(no_winner->get_error()), "No winning outcome given.");
	// Taken from the tracker's current info, so its id is one that the service knows.
	const Variant winner = godot::Array(field(field(prediction, "info"), "outcomes"))[0];
	const Ref<GlimraTask> resolving = call_on(prediction, "resolve", { winner });
	EXPECT_EQ(utf8(resolving->get_operation()), "resolve_prediction");
	const Variant resolved = game.await(resolving);
	EXPECT_EQ(field(resolved, "status"), Variant(int64_t(Glimra::PREDICTION_STATUS_RESOLVED)));
	EXPECT_EQ(field(resolved, "winning_outcome_id"), field(winner, "id"));
	run_frames(10);
	EXPECT_EQ(signals.count("locked:1"), 1u);
	EXPECT_EQ(signals.count("ended:2"), 1u);
	EXPECT_EQ(signals.seen.back(), "ended:2");
	// The end notification arrives after the answer has closed the tracker, so the resolved status
	// is announced once, unlike the lock, whose update came twice.
	EXPECT_EQ(signals.count("updated:2"), 1u);
	EXPECT_EQ(call_on(prediction, "is_closed"), Variant(true));
	EXPECT_EQ(text(prediction.stringify()), "GlimraPrediction(Boss on the first try?, closed)");
	EXPECT_EQ(warnings(), std::vector<std::string>());
}

TEST_F(Trackers, APredictionEndingWithoutALockNeverEmitsLocked) {
	ASSERT_TRUE(game.booted);
	for (const char *ending : { "resolve_by_id", "cancel" }) {
		SCOPED_TRACE(ending);
		const Variant prediction = new_prediction();
		SignalLog signals;
		signals.connect(prediction, { "updated", "locked", "ended" });
		// Left pending on purpose: no lock will ever come to resolve it.
		const Ref<GlimraTask> locked = call_on(prediction, "get_prediction_locked");
		const bool resolving = std::string(ending) == "resolve_by_id";
		// resolve_by_id takes the id of an outcome, here the second one, while cancel takes no
		// argument.
		const std::vector<Variant> arguments = resolving ? std::vector<Variant>{ field(godot::Array(field(field(prediction, "info"), "outcomes"))[1], "id") } : std::vector<Variant>{};
		const Ref<GlimraTask> ended = call_on(prediction, ending, arguments);
		EXPECT_EQ(utf8(ended->get_operation()), resolving ? "resolve_prediction" : "cancel_prediction");
		const int64_t status = resolving ? Glimra::PREDICTION_STATUS_RESOLVED : Glimra::PREDICTION_STATUS_CANCELED;
		EXPECT_EQ(field(game.await(ended), "status"), Variant(status));
		run_frames(10);
		// The prediction goes straight to its final status, with no "locked" entry in between.
		EXPECT_EQ(signals.seen, (std::vector<std::string>{ "updated:" + std::to_string(status), "ended:" + std::to_string(status) }));
		// The task waiting for the lock fails when the tracker closes, so a script awaiting it is
		// not left hanging.
		EXPECT_EQ(utf8(locked->get_error()), "The prediction is no longer tracked.");
	}
	EXPECT_EQ(warnings(), std::vector<std::string>());
}

// The engine-side create, as the factories use it, with infos the service could have answered.
TEST_F(Trackers, CreatingATrackerForAnEndedPollOrWithoutTheLibraryFinishesAtOnce) {
	ASSERT_TRUE(game.booted);
	GlimraSDK::PollInfo completed;
	completed.title = u"Best engine?";
	// Already over when the tracker is made, so both tasks are complete with the given info and no
	// frame has to run.
	completed.status = GlimraSDK::PollStatus::Completed;
	const Ref<godot::GlimraPoll> ended = godot::GlimraPoll::create(GlimraGodot::to_script(completed));
	EXPECT_EQ(ended->get_poll_ended()->get_result(), Variant(ended->get_info()));
	EXPECT_EQ(ended->wait_for_update()->get_result(), Variant(ended->get_info()));
	EXPECT_TRUE(ended->is_closed());
	EXPECT_EQ(text(Variant(ended).stringify()), "GlimraPoll(Best engine?, closed)");

	GlimraSDK::PredictionInfo locked;
	locked.id = u"prediction-9";
	locked.status = GlimraSDK::PredictionStatus::Locked;
	GlimraSDK::PollInfo active;
	active.id = u"poll-9";
	// Everything below runs without the library. The infos are filled in by hand, so no answer
	// from the service is needed to create the trackers.
	game.call("shutdown");
	const Ref<godot::GlimraPrediction> prediction = godot::GlimraPrediction::create(GlimraGodot::to_script(locked));
	// The given info already says locked, so this task succeeds even without the library. An
	// update or an end would still have to arrive from it, so those two fail.
	EXPECT_EQ(prediction->get_prediction_locked()->get_result(), Variant(prediction->get_info()));
	EXPECT_EQ(utf8(prediction->wait_for_update()->get_error()), "The Glimra library is not running.");
	EXPECT_EQ(utf8(prediction->get_prediction_ended()->get_error()), "The Glimra library is not running.");
	EXPECT_TRUE(prediction->is_closed());
	const Ref<godot::GlimraPoll> poll = godot::GlimraPoll::create(GlimraGodot::to_script(active));
	EXPECT_EQ(utf8(poll->wait_for_update()->get_error()), "The Glimra library is not running.");
	EXPECT_EQ(utf8(poll->get_poll_ended()->get_error()), "The Glimra library is not running.");
	EXPECT_TRUE(poll->is_closed());
	// An action on the poll fails with a different text than the waiting tasks, so the two
	// messages are not interchangeable.
	EXPECT_EQ(utf8(Ref<GlimraTask>(call_on(Variant(poll), "finish_poll"))->get_error()), "The Glimra library has shut down.");
}

} // namespace
