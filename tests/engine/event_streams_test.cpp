/*
 * Opens event streams the way a script does, lets the simulated Relayo send notifications, and
 * checks what waiting and polling hand back. A table pairs each kind's raw notification with the
 * record expected from it, and separate tests cover shared subscriptions, closing, bursts, unknown
 * kinds and shutdown. The order within a test matters: the stream is opened, its registration is
 * confirmed, and only then is the notification sent. The game, the service and the log helpers
 * come from the LiveChannel fixture.
 */
#include "live_channel.h"
#include "sample_events.h"

#include "generated/glimra_records.gen.h"
#include "glimra_event_stream.h"

#include <standin/class_records.hpp>

#include <string>
#include <vector>

namespace {

using godot::Glimra;
using godot::GlimraTask;
using godot::Ref;
using godot::Variant;
using GlimraTest::as_json;
using GlimraTest::call_on;
using GlimraTest::class_of;
using GlimraTest::field;
using GlimraTest::follow_event;
using GlimraTest::text;
using nlohmann::json;

using EventStreams = GlimraTest::LiveChannel;

// The condition passed to notify for subscriptions that name the channel as broadcaster_user_id.
// Raids name it as to_broadcaster_user_id and bring their own. It must stay above kind_cases,
// which copies it during static initialization.
const json own_channel = { { "broadcaster_user_id", "1001" } };

// The amount appears in both the text and the number, so cheer(100) carries "Cheer100 gg" and bits
// 100. The polling test tells its events apart by that number.
json cheer(int64_t p_bits) {
	return { { "is_anonymous", false }, { "user_id", "2002" }, { "user_login", "viewer" }, { "user_name", "Viewer" },
		{ "broadcaster_user_id", "1001" }, { "broadcaster_user_login", "streamer" }, { "broadcaster_user_name", "Streamer" },
		{ "message", "Cheer" + std::to_string(p_bits) + " gg" }, { "bits", p_bits } };
}

// One row drives one pass of the first test. Rows are filled by position, so a change in the order
// of these fields has to be repeated in every row.
struct KindCase {
	const char *factory;
	int64_t kind;
	const char *type; // of the notification
	json event;
	json match;
	const char *wait_operation;
	const char *record_class;
	// Compared as a whole, so a field that is missing, added or renamed fails the row.
	json record; // every field, as to_dictionary() gives it
	// A row may leave this out and then gets 1. The raid row sets 2.
	size_t subscriptions = 1; // registrations of the type the kind takes
};

// The rows also pin down how a notification turns into a record. Names change, as user_name
// becomes user_display_name for a follow. Fields absent from the notification get defaults: the
// subscribe event has no months and reports 0, and the crowd surge has no ended_at and reports an
// empty string. Contribution types turn from text into numbers: bits gives 0, subscription 1 and
// other 2.
const std::vector<KindCase> kind_cases = {
	{ "subscribe_to_channel_subscribe_events", Glimra::EVENT_STREAM_KIND_SUBSCRIPTION, "channel.subscribe",
			{ { "user_id", "5" }, { "user_login", "sub" }, { "user_name", "Sub" }, { "broadcaster_user_id", "1001" },
					{ "broadcaster_user_login", "streamer" }, { "broadcaster_user_name", "Streamer" }, { "tier", "2000" }, { "is_gift", true } },
			own_channel, "wait_for_channel_subscribe_event", "GlimraChannelSubscribeEvent",
			{ { "user_id", "5" }, { "user_login", "sub" }, { "user_display_name", "Sub" }, { "tier", "2000" }, { "is_gift", true },
					{ "cumulative_months", 0 }, { "streak_months", 0 }, { "duration_months", 0 } } },
	{ "subscribe_to_channel_follow_events", Glimra::EVENT_STREAM_KIND_FOLLOWER, "channel.follow", follow_event("7"), own_channel,
			"wait_for_channel_follow_event", "GlimraChannelFollowEvent",
			{ { "user_id", "7" }, { "user_display_name", "Fan 7" }, { "followed_at", "2026-12-13T12:00:00Z" } } },
	{ "subscribe_to_channel_cheer_events", Glimra::EVENT_STREAM_KIND_CHEER, "channel.cheer", cheer(100), own_channel,
			"wait_for_channel_cheer_event", "GlimraChannelCheerEvent",
			{ { "is_anonymous", false }, { "user_id", "2002" }, { "user_display_name", "Viewer" }, { "message", "Cheer100 gg" }, { "bits", 100 } } },
	{ "subscribe_to_custom_reward_events", Glimra::EVENT_STREAM_KIND_CUSTOM_REWARD_REDEMPTION, "channel.channel_points_custom_reward_redemption.add",
			{ { "id", "r1" }, { "broadcaster_user_id", "1001" }, { "broadcaster_user_login", "streamer" }, { "broadcaster_user_name", "Streamer" },
					{ "user_id", "9" }, { "user_login", "v" }, { "user_name", "Viewer" }, { "user_input", "typed" }, { "status", "unfulfilled" },
					{ "reward", { { "id", "w" }, { "title", "Hydrate" }, { "cost", 50 }, { "prompt", "Drink" } } }, { "redeemed_at", "t" } },
			own_channel, "wait_for_custom_reward_event", "GlimraCustomRewardEvent",
			{ { "redemption_id", "r1" }, { "broadcaster_id", "1001" }, { "redeemer_id", "9" }, { "broadcaster_name", "Streamer" },
					{ "redeemer_name", "Viewer" }, { "user_input", "" }, { "status", Glimra::CUSTOM_REWARD_REDEMPTION_STATE_UNFULFILLED },
					{ "custom_reward_id", "w" }, { "custom_reward_title", "Hydrate" }, { "custom_reward_cost", 50 },
					{ "custom_reward_prompt", "Drink" }, { "redeemed_at", "t" } } },
	{ "subscribe_to_crowd_surge_events", Glimra::EVENT_STREAM_KIND_CROWD_SURGE, "channel.crowd_surge.progress",
			{ { "id", "s1" }, { "broadcaster_user_id", "1001" }, { "broadcaster_user_login", "streamer" }, { "broadcaster_user_name", "Streamer" },
					{ "level", 2 }, { "total", 700 }, { "progress", 200 }, { "goal", 500 },
					{ "top_contributions", { { { "user_id", "1" }, { "user_login", "a" }, { "user_name", "A" }, { "type", "bits" }, { "total", 300 } }, { { "user_id", "2" }, { "user_login", "b" }, { "user_name", "B" }, { "type", "subscription" }, { "total", 200 } } } },
					{ "last_contribution", { { "user_id", "3" }, { "user_login", "c" }, { "user_name", "C" }, { "type", "other" }, { "total", 5 } } },
					{ "started_at", "t0" }, { "expires_at", "t1" } },
			own_channel, "wait_for_crowd_surge_event", "GlimraCrowdSurgeEvent",
			{ { "crowd_surge_id", "s1" }, { "broadcaster_id", "1001" }, { "broadcaster_name", "Streamer" }, { "level", 2 },
					{ "total_points", 700 }, { "progress", 200 }, { "goal", 500 }, { "started_at", "t0" }, { "expires_at", "t1" },
					{ "ended_at", "" }, { "cooldown_ends_at", "" },
					{ "top_contributions", { { { "user_id", "1" }, { "user_name", "A" }, { "type", 0 }, { "total", 300 } }, { { "user_id", "2" }, { "user_name", "B" }, { "type", 1 }, { "total", 200 } } } },
					{ "last_contribution", { { "user_id", "3" }, { "user_name", "C" }, { "type", 2 }, { "total", 5 } } } } },
	{ "subscribe_to_channel_raid_events", Glimra::EVENT_STREAM_KIND_CHANNEL_RAID, "channel.raid",
			{ { "from_broadcaster_user_id", "3003" }, { "from_broadcaster_user_login", "friend" }, { "from_broadcaster_user_name", "Friend" },
					{ "to_broadcaster_user_id", "1001" }, { "to_broadcaster_user_login", "streamer" }, { "to_broadcaster_user_name", "Streamer" },
					{ "viewers", 12 } },
			{ { "to_broadcaster_user_id", "1001" } }, "wait_for_channel_raid_event", "GlimraChannelRaidEvent",
			{ { "from_broadcaster_id", "3003" }, { "from_broadcaster_name", "Friend" }, { "to_broadcaster_id", "1001" },
					{ "to_broadcaster_name", "Streamer" }, { "viewers", 12 } },
			2 },
};

// All kinds run in one game, one after another, so a row also shows that the streams before it do
// not disturb it.
TEST_F(EventStreams, EachKindsEventReachesAWaitingStreamAsItsRecordWithEveryField) {
	ASSERT_TRUE(game.booted);
	for (const KindCase &each : kind_cases) {
		SCOPED_TRACE(each.factory);
		const Ref<GlimraTask> opening = game.start(each.factory);
		// The kind's own factory names the task after itself, and the wait below is named after
		// the kind too, although the script calls the generic wait_for_event.
		EXPECT_EQ(utf8(opening->get_operation()), each.factory);
		const Variant stream = game.await(opening);
		ASSERT_EQ(class_of(stream), "GlimraEventStream");
		EXPECT_EQ(field(stream, "kind"), Variant(each.kind));
		// A notification reaches the stream only through a registered subscription, so notifying
		// before this holds would lose the event.
		ASSERT_TRUE(registered(each.type, each.subscriptions));

		// The wait starts before the notification goes out, so this covers a stream that is
		// already waiting. Events that arrive with no wait open are covered by the test with two
		// streams.
		const Ref<GlimraTask> wait = call_on(stream, "wait_for_event");
		EXPECT_EQ(utf8(wait->get_operation()), each.wait_operation);
		service.relayo.notify(each.type, each.event, each.match);
		const Variant event = game.await(wait);
		EXPECT_EQ(class_of(event), each.record_class);
		EXPECT_EQ(as_json(event), each.record);
	}
	EXPECT_EQ(warnings(), std::vector<std::string>());
}

TEST_F(EventStreams, SubscribeToEventsTakesTheKindAndRefusesOnesTheCoreDoesNotKnow) {
	ASSERT_TRUE(game.booted);
	const godot::MethodBind *method = standin::find_class("Glimra")->find_method("subscribe_to_events");
	ASSERT_NE(method, nullptr);
	EXPECT_EQ(utf8(method->get_argument_names()[0]), "kind");
	// Argument 0 is the first parameter and -1 is the return value. Both must carry their class
	// names, or scripts would see a plain integer and an untyped object.
	EXPECT_EQ(utf8(method->get_argument_info(0).class_name), "Glimra.EventStreamKind");
	EXPECT_EQ(utf8(method->get_argument_info(-1).class_name), "GlimraTask");

	const Variant raids = game.await(game.start("subscribe_to_events", { Glimra::EVENT_STREAM_KIND_CHANNEL_RAID }));
	EXPECT_EQ(field(raids, "kind"), Variant(int64_t(Glimra::EVENT_STREAM_KIND_CHANNEL_RAID)));
	EXPECT_EQ(text(raids.stringify()), "GlimraEventStream(kind=5)");
	// The call itself goes through even for an unknown kind. The refusal arrives as the error of
	// the returned task.
	EXPECT_EQ(game.await_error(game.start("subscribe_to_events", { 9 })), "unknown event stream kind 9");
}

// Polling keeps one wait: a second wait started in the same frame would swallow the first cheer.
TEST_F(EventStreams, TwoStreamsOfOneKindBothReceiveEachEventAndPollingHandsItOutOnce) {
	ASSERT_TRUE(game.booted);
	const Variant waited = game.await(game.start("subscribe_to_channel_cheer_events"));
	const Variant polled = game.await(game.start("subscribe_to_events", { Glimra::EVENT_STREAM_KIND_CHEER }));
	ASSERT_TRUE(registered("channel.cheer"));
	const Ref<GlimraTask> first = call_on(waited, "wait_for_event");
	// Three polls with nothing to read must each return null at once and leave only a single wait
	// open between them.
	for (int call = 0; call < 3; call++) {
		EXPECT_EQ(call_on(polled, "try_get_next_event"), Variant());
	}
	// Both cheers are sent before the next frame, so the streams have to keep them apart and in
	// order.
	service.relayo.notify("channel.cheer", cheer(1), own_channel);
	service.relayo.notify("channel.cheer", cheer(2), own_channel);

	std::vector<int64_t> polled_bits;
	// One poll per frame, for more frames than there are events. A cheer handed out twice would
	// show up as a third entry, and a lost one as a gap.
	for (int frame = 0; frame < 30; frame++) {
		game.frame();
		const Variant event = call_on(polled, "try_get_next_event");
		if (event.get_type() != Variant::NIL) {
			polled_bits.push_back(field(event, "bits"));
		}
	}
	EXPECT_EQ(polled_bits, (std::vector<int64_t>{ 1, 2 }));
	// Read without awaiting: the frames run by the loop above must already have finished this
	// wait.
	EXPECT_EQ(field(first->get_result(), "bits"), Variant(int64_t(1)));
	// This wait begins well after the second cheer was sent, so the stream must have kept the
	// event until someone asked for it.
	EXPECT_EQ(field(game.await(call_on(waited, "wait_for_event")), "bits"), Variant(int64_t(2)));
	EXPECT_EQ(warnings(), std::vector<std::string>());
}

// Closing twice, or dropping the last reference, releases the subscription once: the other stream
// of the kind keeps it registered and keeps receiving.
TEST_F(EventStreams, AStreamReleasesItsSubscriptionExactlyOnce) {
	ASSERT_TRUE(game.booted);
	// Both ways of letting go run in the same game, so the second pass also shows that the first
	// left the subscription usable.
	for (const bool by_dropping : { false, true }) {
		SCOPED_TRACE(by_dropping ? "last reference dropped" : "closed twice");
		const Variant kept = game.await(game.start("subscribe_to_channel_follow_events"));
		Variant gone = game.await(game.start("subscribe_to_channel_follow_events"));
		ASSERT_TRUE(registered("channel.follow"));
		// The log carries over from pass to pass, so the count is taken afresh and compared by
		// difference. The rc=1 in the message is the stream that is still open.
		const size_t released = logged("[RL] Unsubscribing from channel.follow (rc=1)");
		if (by_dropping) {
			// This is the only reference the test holds, so clearing it has to release the stream
			// without a call to close.
			gone = Variant();
		} else {
			call_on(gone, "close");
			// The second close must do nothing. If it released again, the count below would rise
			// by 2 and the other stream would lose its subscription.
			call_on(gone, "close");
			EXPECT_EQ(call_on(gone, "is_closed"), Variant(true));
			EXPECT_EQ(text(gone.stringify()), "GlimraEventStream(kind=1, closed)");
			EXPECT_EQ(game.await_error(call_on(gone, "wait_for_event")), "The event stream is closed.");
			EXPECT_EQ(call_on(gone, "try_get_next_event"), Variant());
		}
		// In the dropping pass no frame has run since the reference went away, so the release must
		// happen right there.
		EXPECT_EQ(logged("[RL] Unsubscribing from channel.follow (rc=1)"), released + 1);

		const Ref<GlimraTask> next = call_on(kept, "wait_for_event");
		service.relayo.notify("channel.follow", follow_event("8"), own_channel);
		EXPECT_EQ(text(field(game.await(next), "user_id")), "8");
		// Closing the remaining stream ends the pass with none open, so the next pass opens its
		// two streams from the same starting point.
		call_on(kept, "close");
	}
	EXPECT_EQ(warnings(), std::vector<std::string>());
}

// A burst that arrives in one frame is read one message after another, not one call deeper each.
TEST_F(EventStreams, AFollowBehindABurstOfKeepalivesInOneFrameArrives) {
	ASSERT_TRUE(game.booted);
	const Variant stream = game.await(game.start("subscribe_to_channel_follow_events"));
	ASSERT_TRUE(registered("channel.follow"));
	const Ref<GlimraTask> next = call_on(stream, "wait_for_event");
	// The text is built once and sent many times. The payload is spelled json::object() because
	// empty braces would produce null instead of an empty object.
	const std::string keepalive = json{ { "metadata", { { "message_id", "k" }, { "message_type", "session_keepalive" } } }, { "payload", json::object() } }.dump();
	// The engine's peer queues up to 2048 messages for one poll.
	for (int i = 0; i < 2000; i++) {
		// With the follow sent afterwards this makes 2001 messages, which stays below the 2048 the
		// peer can queue. A larger burst would test the queue limit instead of the reading.
		service.relayo.send_raw(service.relayo.newest_connection(), keepalive);
	}
	service.relayo.notify("channel.follow", follow_event("9"), own_channel);
	// The follow is last in line, so it can arrive only once the 2000 keepalives before it have
	// been read.
	EXPECT_EQ(text(field(game.await(next, 5), "user_id")), "9");
	EXPECT_EQ(game.engine.output_of(standin::OutputKind::ERROR), std::vector<std::string>());
	EXPECT_EQ(warnings(), std::vector<std::string>());
}

TEST_F(EventStreams, AStreamOfAnUnknownKindFailsEachWaitAndPollsQuietly) {
	ASSERT_TRUE(game.booted);
	Ref<godot::GlimraEventStreamDesc> desc;
	desc.instantiate();
	desc->set_kind(Glimra::EventStreamKind(9));
	// Creating the stream from a description bypasses subscribe_to_events, which would refuse kind
	// 9 before any stream existed.
	Variant stream = godot::GlimraEventStream::create(desc);
	EXPECT_EQ(text(stream.stringify()), "GlimraEventStream(kind=9)");
	EXPECT_EQ(game.await_error(call_on(stream, "wait_for_event")), "Unknown event stream kind.");
	// Polling has no task to report an error through, so it returns null each time, and the check
	// at the end shows that it logs no warning either.
	for (int frame = 0; frame < 3; frame++) {
		EXPECT_EQ(call_on(stream, "try_get_next_event"), Variant());
		game.frame();
	}
	stream = Variant();
	// A frame after the drop gives late cleanup a chance to run before the warnings are checked.
	game.frame();
	EXPECT_EQ(warnings(), std::vector<std::string>());
}

TEST_F(EventStreams, ClosingAfterShutdownOnlyMarksTheStreamClosed) {
	ASSERT_TRUE(game.booted);
	Variant raids = game.await(game.start("subscribe_to_channel_raid_events"));
	ASSERT_TRUE(registered("channel.raid"));
	// The poll finds nothing and leaves its wait open, so the shutdown meets a stream that is
	// still in use.
	call_on(raids, "try_get_next_event");
	game.call("shutdown");
	// The stream outlives the core it was subscribed through. Closing it now must change only its
	// own state, which the next two checks read back.
	call_on(raids, "close");
	EXPECT_EQ(call_on(raids, "is_closed"), Variant(true));
	EXPECT_EQ(text(raids.stringify()), "GlimraEventStream(kind=5, closed)");
	raids = Variant();
	game.frame();
	// This was the only raid stream, so an ordinary close would have released the last reference
	// and logged rc=0. A count of 0 shows that neither closing nor dropping the stream got that
	// far after the shutdown.
	EXPECT_EQ(logged("[RL] Unsubscribing from channel.raid (rc=0)"), 0u);
	EXPECT_EQ(warnings(), std::vector<std::string>());
	EXPECT_TRUE(game.engine.output_of(standin::OutputKind::ERROR).empty());
}

} // namespace
