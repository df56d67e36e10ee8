/*
 * Covers the methods of the Glimra singleton that return a GlimraTask. A table of these methods
 * drives the registry checks and the calls made without a client ID, so both walk the same list.
 * The LoggedInGame tests then run calls against a simulated service and look at the records,
 * events and errors that come back. A rule running through them is that a task may be completed as
 * soon as the call returns, while its completed signal waits for the next frame.
 */
#include "simulated_game.h"

#include "service_call.h"

#include <godot_cpp/variant/array.hpp>
#include <standin/class_records.hpp>

#include <algorithm>
#include <functional>
#include <stdexcept>
#include <string>
#include <tuple>
#include <vector>

namespace {

using godot::Array;
using godot::Glimra;
using godot::GlimraTask;
using godot::Object;
using godot::PackedStringArray;
using godot::Ref;
using godot::String;
using godot::Variant;
using GlimraTest::class_of;
using GlimraTest::field;
using GlimraTest::SimulatedGame;
using GlimraTest::text;

// Compared with the task's error as a whole, so a change of wording in the library has to be
// repeated here.
const std::string missing_id_message = "No Glimra Client ID is set. Set glimra/auth/client_id in Project Settings or call Glimra.set_client_id() first.";

// One argument as the registry should describe it, with a value that lets the method be called by
// name. Records use a nil Variant as their example.
struct Argument {
	const char *name;
	Variant::Type type;
	const char *class_name; // the record class, enum or typed-array element; empty otherwise
	Variant example;
};

struct ServiceMethod {
	const char *name;
	std::vector<Argument> arguments;
	const char *result_class; // empty: resolves nil
};

// Shared by the event methods in the table. It must stay above service_methods, because objects at
// namespace scope in one source file are initialised from top to bottom.
const Argument desc_argument{ "event_stream_desc", Variant::OBJECT, "GlimraEventStreamDesc", Variant() };

// The order is part of the expectation: entries are matched by position with the bound methods,
// counting from get_auth_state. A new method must be inserted at the place where it is bound, or
// every later entry fails.
const std::vector<ServiceMethod> service_methods = {
	{ "get_auth_state", {}, "GlimraAuthState" },
	{ "log_out", {}, "" },
	{ "get_my_user_info", {}, "GlimraUserInfo" },
	{ "get_user_info_by_id", { { "id", Variant::STRING, "", "1" } }, "GlimraUserInfo" },
	{ "get_user_info_by_login_name", { { "login", Variant::STRING, "", "a" } }, "GlimraUserInfo" },
	{ "get_my_stream_info", {}, "GlimraStreamInfo" },
	{ "query_streams", { { "stream_query", Variant::OBJECT, "GlimraStreamQuery", Variant() } }, "GlimraStreamQueryResult" },
	{ "create_clip", { { "has_delay", Variant::BOOL, "", false } }, "GlimraClipInfo" },
	{ "create_stream_marker", { { "description", Variant::STRING, "", "" } }, "GlimraStreamMarkerInfo" },
	{ "create_poll", { { "poll_definition", Variant::OBJECT, "GlimraPollDefinition", Variant() } }, "GlimraPollInfo" },
	{ "wait_for_poll_update", { { "poll", Variant::STRING, "", "p" } }, "GlimraPollInfo" },
	{ "end_poll", { { "end_poll_request", Variant::OBJECT, "GlimraEndPollRequest", Variant() } }, "GlimraPollInfo" },
	{ "unsubscribe_from_poll", { { "id", Variant::STRING, "", "p" } }, "" },
	{ "create_prediction", { { "prediction_definition", Variant::OBJECT, "GlimraPredictionDefinition", Variant() } }, "GlimraPredictionInfo" },
	{ "wait_for_prediction_update", { { "prediction", Variant::STRING, "", "p" } }, "GlimraPredictionInfo" },
	{ "end_prediction", { { "end_prediction_request", Variant::OBJECT, "GlimraEndPredictionRequest", Variant() } }, "GlimraPredictionInfo" },
	{ "unsubscribe_from_prediction", { { "id", Variant::STRING, "", "p" } }, "" },
	{ "modify_channel_information", { { "modify_channel_info_request", Variant::OBJECT, "GlimraModifyChannelInfoRequest", Variant() } }, "" },
	{ "get_bits_leaderboard", { { "bits_leaderboard_request", Variant::OBJECT, "GlimraBitsLeaderboardRequest", Variant() } }, "GlimraBitsLeaderboard" },
	{ "fulfill_drop_entitlements", { { "entitlement_ids", Variant::PACKED_STRING_ARRAY, "", PackedStringArray() } }, "" },
	{ "replace_custom_rewards", { { "rewards", Variant::ARRAY, "GlimraCustomRewardDefinition", Array() } }, "" },
	{ "resolve_custom_reward", { { "custom_reward_resolve_request", Variant::OBJECT, "GlimraCustomRewardResolveRequest", Variant() } }, "" },
	{ "subscribe_to_event_stream", { { "kind", Variant::INT, "Glimra.EventStreamKind", 0 } }, "GlimraEventStreamDesc" },
	{ "wait_for_channel_subscribe_event", { desc_argument }, "GlimraChannelSubscribeEvent" },
	{ "wait_for_channel_follow_event", { desc_argument }, "GlimraChannelFollowEvent" },
	{ "wait_for_channel_cheer_event", { desc_argument }, "GlimraChannelCheerEvent" },
	{ "wait_for_custom_reward_event", { desc_argument }, "GlimraCustomRewardEvent" },
	{ "wait_for_crowd_surge_event", { desc_argument }, "GlimraCrowdSurgeEvent" },
	{ "wait_for_channel_raid_event", { desc_argument }, "GlimraChannelRaidEvent" },
	{ "close_event_stream", { desc_argument }, "" },
	{ "prepare_shutdown", {}, "" },
};

// Gives one value per argument in declaration order, and an empty list for a method without
// arguments.
std::vector<Variant> examples_of(const ServiceMethod &p_method) {
	std::vector<Variant> examples;
	for (const Argument &argument : p_method.arguments) {
		examples.push_back(argument.example);
	}
	return examples;
}

TEST(ServiceMethods, AreBoundInOrderAfterTheLifecycleWithTheirArgumentsAndTaskResults) {
	BootedEngine game;
	ASSERT_TRUE(game.booted);
	const standin::ClassRecord *glimra = standin::find_class("Glimra");
	ASSERT_NE(glimra, nullptr);
	const auto first = std::find_if(glimra->methods.begin(), glimra->methods.end(),
			[](const godot::MethodBind *p_method) { return p_method->get_name() == godot::StringName("get_auth_state"); });
	// Also covers a failed search: first is then end(), the distance is 0 and the test stops
	// before indexing. Methods bound after the last table entry are allowed, since only a minimum
	// is required.
	ASSERT_GE(glimra->methods.end() - first, std::ptrdiff_t(service_methods.size()));
	for (size_t i = 0; i < service_methods.size(); i++) {
		const ServiceMethod &expected = service_methods[i];
		SCOPED_TRACE(expected.name);
		const godot::MethodBind *method = first[i];
		EXPECT_EQ(utf8(method->get_name()), expected.name);
		EXPECT_FALSE(method->is_static());
		// Index -1 asks a MethodBind for its return value instead of an argument.
		EXPECT_EQ(method->get_argument_info(-1).type, Variant::OBJECT);
		EXPECT_EQ(utf8(method->get_argument_info(-1).class_name), "GlimraTask");
		// Fatal, because the loop below uses the same index for the names in the registry and for
		// the table.
		ASSERT_EQ(method->get_argument_count(), int(expected.arguments.size()));
		for (size_t a = 0; a < expected.arguments.size(); a++) {
			EXPECT_EQ(utf8(method->get_argument_names()[a]), expected.arguments[a].name);
			const godot::PropertyInfo info = method->get_argument_info(int(a));
			EXPECT_EQ(info.type, expected.arguments[a].type);
			// A typed array carries its element class in the hint string, while records and enums
			// carry theirs in class_name.
			const std::string class_name = info.type == Variant::ARRAY ? utf8(info.hint_string) : utf8(info.class_name);
			EXPECT_EQ(class_name, expected.arguments[a].class_name);
		}
	}
}

TEST(ServiceMethods, TheEnumsFollowTheLogLevelsInTheirOrderWithFixedValues) {
	BootedEngine game;
	ASSERT_TRUE(game.booted);
	// Each constant's value is its position in its list, so LOG_LEVEL_DEBUG is 0 and
	// LOG_LEVEL_ERROR is 3. Inserting a name in the middle changes the expected value of those
	// after it.
	const std::vector<std::pair<std::string, std::vector<std::string>>> enums = {
		{ "LogLevel", { "LOG_LEVEL_DEBUG", "LOG_LEVEL_INFO", "LOG_LEVEL_WARNING", "LOG_LEVEL_ERROR" } },
		{ "ConnectionState", { "CONNECTION_STATE_DISCONNECTED", "CONNECTION_STATE_CONNECTING", "CONNECTION_STATE_CONNECTED", "CONNECTION_STATE_RECONNECTING" } },
		{ "AuthStatus", { "AUTH_STATUS_LOGGED_OUT", "AUTH_STATUS_LOADING", "AUTH_STATUS_WAITING_FOR_CODE", "AUTH_STATUS_LOGGED_IN" } },
		{ "CrowdSurgeContributionType", { "CROWD_SURGE_CONTRIBUTION_TYPE_BITS", "CROWD_SURGE_CONTRIBUTION_TYPE_SUBSCRIPTION", "CROWD_SURGE_CONTRIBUTION_TYPE_OTHER" } },
		{ "CustomRewardRedemptionState", { "CUSTOM_REWARD_REDEMPTION_STATE_UNKNOWN", "CUSTOM_REWARD_REDEMPTION_STATE_UNFULFILLED", "CUSTOM_REWARD_REDEMPTION_STATE_FULFILLED", "CUSTOM_REWARD_REDEMPTION_STATE_CANCELED" } },
		{ "DropFulfillmentStatus", { "DROP_FULFILLMENT_STATUS_UNKNOWN", "DROP_FULFILLMENT_STATUS_CLAIMED", "DROP_FULFILLMENT_STATUS_FULFILLED" } },
		{ "EventStreamKind", { "EVENT_STREAM_KIND_SUBSCRIPTION", "EVENT_STREAM_KIND_FOLLOWER", "EVENT_STREAM_KIND_CHEER", "EVENT_STREAM_KIND_CUSTOM_REWARD_REDEMPTION", "EVENT_STREAM_KIND_CROWD_SURGE", "EVENT_STREAM_KIND_CHANNEL_RAID" } },
		{ "PredictionStatus", { "PREDICTION_STATUS_ACTIVE", "PREDICTION_STATUS_LOCKED", "PREDICTION_STATUS_RESOLVED", "PREDICTION_STATUS_CANCELED" } },
		{ "PollStatus", { "POLL_STATUS_ACTIVE", "POLL_STATUS_COMPLETED", "POLL_STATUS_TERMINATED", "POLL_STATUS_ARCHIVED", "POLL_STATUS_MODERATED", "POLL_STATUS_INVALID" } },
		{ "OAuthScope", { "OAUTH_SCOPE_CHANNEL_MANAGE_POLLS", "OAUTH_SCOPE_CHANNEL_MANAGE_PREDICTIONS", "OAUTH_SCOPE_CHANNEL_MANAGE_BROADCAST", "OAUTH_SCOPE_CHANNEL_MANAGE_REDEMPTIONS", "OAUTH_SCOPE_CHANNEL_READ_CROWD_SURGE", "OAUTH_SCOPE_CLIPS_EDIT", "OAUTH_SCOPE_USER_READ_SUBSCRIPTIONS", "OAUTH_SCOPE_BITS_READ" } },
	};
	std::vector<std::tuple<std::string, std::string, int64_t>> expected;
	for (const auto &[name, constants] : enums) {
		for (size_t value = 0; value < constants.size(); value++) {
			expected.emplace_back(name, constants[value], int64_t(value));
		}
	}
	std::vector<std::tuple<std::string, std::string, int64_t>> bound;
	for (const standin::ConstantRecord &constant : standin::find_class("Glimra")->constants) {
		bound.emplace_back(utf8(constant.enum_name), utf8(constant.name), constant.value);
	}
	// Comparing the flat lists as a whole catches a missing, extra, renamed or reordered constant
	// as well as a wrong value.
	EXPECT_EQ(bound, expected);
}

// Also names each task: without a Client ID every call fails at once with the reason.
TEST(ServiceMethods, WithoutAClientIdEveryTaskIsNamedAfterItsMethodAndFailsAtOnceButIsAnnouncedNextFrame) {
	BootedEngine game;
	ASSERT_TRUE(game.booted);
	for (const ServiceMethod &method : service_methods) {
		SCOPED_TRACE(method.name);
		std::string call_error;
		const Ref<GlimraTask> task = standin::call_by_name(game.singleton(), method.name, examples_of(method), &call_error);
		EXPECT_EQ(call_error, "");
		ASSERT_TRUE(task.is_valid());
		EXPECT_EQ(utf8(task->get_operation()), method.name);
		// The failure is already stored when the call returns; only the signal is still
		// outstanding.
		EXPECT_TRUE(task->is_completed());
		// The listener is attached after the task has completed and before the next frame, as a
		// script awaiting the returned task would do. It must not resume until that frame has run.
		standin::Await completed(godot::Signal(task.ptr(), "completed"));
		EXPECT_FALSE(completed.resumed());
		game.engine.frame();
		ASSERT_TRUE(completed.resumed());
		// A failed task still emits completed, with a single nil as the argument. The reason is
		// found in get_error() only.
		EXPECT_EQ(completed.arguments(), std::vector<Variant>{ Variant() });
		EXPECT_EQ(utf8(task->get_error()), missing_id_message);
	}
}

TEST(ServiceMethods, AfterShutdownOrAFailedStartTheTaskSaysWhy) {
	BootedEngine game;
	ASSERT_TRUE(game.booted);
	// A lone surrogate is not valid Unicode text, so a client ID is set but the library cannot
	// start with it. The error therefore differs from the one for a missing ID.
	standin::call_by_name(game.singleton(), "set_client_id", { "id-" + String::chr(0xD800) });
	const Ref<GlimraTask> not_started = standin::call_by_name(game.singleton(), "get_my_user_info");
	EXPECT_EQ(utf8(not_started->get_error()), "The Glimra library could not be started.");
	standin::call_by_name(game.singleton(), "shutdown");
	// After shutdown() the reason changes, even though the start had failed before: having shut
	// down takes precedence.
	const Ref<GlimraTask> shut_down = standin::call_by_name(game.singleton(), "get_auth_state");
	EXPECT_EQ(utf8(shut_down->get_error()), "The Glimra library has shut down.");
}

TEST(ServiceMethods, AnEmptyRejectionBecomesUnknownError) {
	BootedEngine game;
	ASSERT_TRUE(game.booted);
	const Ref<GlimraTask> task = GlimraTask::create("log_out");
	// Rejects a hand-made task directly, without a service call, because an exception with an
	// empty message would otherwise leave the error text empty.
	GlimraGodot::reject_into(task)(std::runtime_error(""));
	EXPECT_EQ(utf8(task->get_error()), "unknown error");
}

// A logged-in streamer whose channel the simulated service knows.
class LoggedInGame : public ::testing::Test {
protected:
	LoggedInGame() {
		service.register_client(GlimraTest::game_client_id);
		service.add_user({ { "id", "1001" }, { "login", "streamer" }, { "display_name", "Streamer" } });
		service.add_user({ { "id", "2002" }, { "login", "viewer" }, { "display_name", "Viewer" } });
		// The data the tests draw on: a live channel for the stream and clip calls, one entry for
		// the leaderboard and one entitlement to fulfil.
		service.rest.set_live("1001", true);
		service.rest.add_leaderboard_entry("2002", "Viewer", 300);
		service.rest.add_entitlement("ent-1", "1001", "game-1");
	}

	// Must be declared before game, whose initialiser uses it. Members are destroyed in reverse
	// order, so the service also outlives the game.
	GlimraTest::SimulatedGlimraService service;
	SimulatedGame game{ service, service.issue_token_answer("1001", { "clips:edit", "bits:read", "channel:manage:broadcast", "channel:manage:redemptions", "channel:manage:polls" }) };
};

// One call of each argument shape, resolved by the simulated service.
TEST_F(LoggedInGame, EachArgumentShapeResolvesWithItsRecordFromTheService) {
	ASSERT_TRUE(game.booted);
	Variant query = standin::instantiate("GlimraStreamQuery");
	static_cast<Object *>(query)->set("user_ids", PackedStringArray({ "1001" }));
	Variant poll = standin::instantiate("GlimraPollDefinition");
	static_cast<Object *>(poll)->set("title", "Next map?");
	static_cast<Object *>(poll)->set("choices", PackedStringArray({ "Dust", "Nuke" }));
	static_cast<Object *>(poll)->set("duration", 60);

	// The check is a function returning void, which lets it use ASSERT. A fatal failure ends only
	// that check, and the loop continues with the next case.
	struct Case {
		const char *method;
		std::vector<Variant> arguments;
		const char *result_class;
		std::function<void(const Variant &)> check;
	};
	// The cases share one login and run in order, so log_out has to stay last; the calls before it
	// are made as the logged-in streamer.
	const std::vector<Case> cases = {
		{ "get_auth_state", {}, "GlimraAuthState", [](const Variant &p_state) {
			 EXPECT_EQ(field(p_state, "status"), Variant(int64_t(Glimra::AUTH_STATUS_LOGGED_IN)));
			 EXPECT_TRUE(PackedStringArray(field(p_state, "scopes")).has("clips:edit"));
		 } },
		{ "get_user_info_by_login_name", { "viewer" }, "GlimraUserInfo", [](const Variant &p_user) {
			 EXPECT_EQ(text(field(p_user, "channel_id")), "2002");
			 EXPECT_EQ(text(field(p_user, "display_name")), "Viewer");
		 } },
		{ "get_my_stream_info", {}, "GlimraStreamInfo", [](const Variant &p_stream) {
			 EXPECT_EQ(text(field(p_stream, "id")), "stream-1001");
			 EXPECT_EQ(text(field(p_stream, "game_name")), "Just Chatting");
		 } },
		{ "query_streams", { query }, "GlimraStreamQueryResult", [](const Variant &p_result) {
			 const Array streams = field(p_result, "streams");
			 ASSERT_EQ(streams.size(), 1);
			 EXPECT_EQ(text(field(streams[0], "user_id")), "1001");
		 } },
		{ "create_clip", { true }, "GlimraClipInfo", [this](const Variant &p_clip) {
			 EXPECT_EQ(text(field(p_clip, "embed_url")), "https://clips.glimra.com/embed?clip=" + text(field(p_clip, "id")));
			 // The record says nothing about the delay argument, so it is checked on the service's
			 // side. The size is asserted first because the next line reads element 0.
			 ASSERT_EQ(service.rest.clips.size(), 1u);
			 EXPECT_TRUE(service.rest.clips[0].has_delay);
		 } },
		{ "create_poll", { poll }, "GlimraPollInfo", [](const Variant &p_poll) {
			 EXPECT_EQ(text(field(p_poll, "title")), "Next map?");
			 EXPECT_EQ(Array(field(p_poll, "choices")).size(), 2);
		 } },
		{ "get_bits_leaderboard", { Variant() }, "GlimraBitsLeaderboard", [](const Variant &p_board) {
			 ASSERT_EQ(Array(field(p_board, "data")).size(), 1);
		 } },
		{ "fulfill_drop_entitlements", { PackedStringArray({ "ent-1" }) }, "", [this](const Variant &) {
			 // The call resolves with nil, so its effect is visible only in the service's own
			 // data.
			 EXPECT_EQ(service.rest.entitlements[0].at("fulfillment_status"), "FULFILLED");
		 } },
		{ "subscribe_to_event_stream", { Glimra::EVENT_STREAM_KIND_FOLLOWER }, "GlimraEventStreamDesc", [](const Variant &p_desc) {
			 EXPECT_EQ(field(p_desc, "kind"), Variant(int64_t(Glimra::EVENT_STREAM_KIND_FOLLOWER)));
		 } },
		{ "log_out", {}, "", [this](const Variant &) {
			 // Reads the result without running a frame, which works because get_auth_state is
			 // answered inside the call.
			 EXPECT_EQ(field(game.glimra()->get_auth_state()->get_result(), "status"), Variant(int64_t(Glimra::AUTH_STATUS_LOGGED_OUT)));
		 } },
	};
	for (const Case &each : cases) {
		SCOPED_TRACE(each.method);
		const Variant result = game.await(game.start(each.method, each.arguments));
		// For a call that resolves with nil, the expected class name is the empty string.
		EXPECT_EQ(class_of(result), each.result_class);
		each.check(result);
	}
}

TEST_F(LoggedInGame, AnEventWaitResolvesWithTheEventAndAClosedStreamIsAnError) {
	ASSERT_TRUE(game.booted);
	const Variant desc = game.await(game.start("subscribe_to_event_stream", { Glimra::EVENT_STREAM_KIND_CHEER }));
	const auto cheers_registered = [&] {
		const std::vector<std::string> types = service.relayo.subscribed_types(service.relayo.newest_session_id());
		return std::find(types.begin(), types.end(), "channel.cheer") != types.end();
	};
	// Holding the descriptor is not enough for this test: the notification below needs a
	// channel.cheer registration in the newest session. Frames run until it appears, for at most
	// 100 frames.
	ASSERT_GE(game.frames_until(cheers_registered, 100), 0);
	// The wait is started but not awaited yet, so it is already pending when the service sends the
	// event.
	const Ref<GlimraTask> cheer = game.start("wait_for_channel_cheer_event", { desc });
	service.relayo.notify("channel.cheer",
			{ { "is_anonymous", false }, { "user_id", "2002" }, { "user_login", "viewer" }, { "user_name", "Viewer" },
					{ "broadcaster_user_id", "1001" }, { "broadcaster_user_login", "streamer" }, { "broadcaster_user_name", "Streamer" },
					{ "message", "Cheer100 gg" }, { "bits", 100 } },
			{ { "broadcaster_user_id", "1001" } });
	const Variant event = game.await(cheer);
	EXPECT_EQ(class_of(event), "GlimraChannelCheerEvent");
	// The names differ on the two sides: what the service sends as user_name is read from the
	// record as user_display_name.
	EXPECT_EQ(text(field(event, "user_display_name")), "Viewer");
	EXPECT_EQ(field(event, "bits"), Variant(int64_t(100)));

	EXPECT_EQ(game.await(game.start("close_event_stream", { desc })), Variant());
	// The descriptor itself is unchanged by closing, so using it again is possible but ends in an
	// error instead of a wait that never finishes.
	EXPECT_EQ(game.await_error(game.start("wait_for_channel_cheer_event", { desc })), "stream is closed (or key is just invalid)");
}

TEST_F(LoggedInGame, TheServicesRefusalAndACoreThatThrowsBothFailTheTask) {
	ASSERT_TRUE(game.booted);
	// The fixture sets the channel live; taking it offline is what makes the service refuse the
	// clip with a 404.
	service.rest.set_live("1001", false);
	EXPECT_EQ(game.await_error(game.start("create_clip", { false })), "404 Not Found: channel is offline");

	// Refused by the core inside the call: still announced from the next frame only.
	const Ref<GlimraTask> unknown_kind = game.start("subscribe_to_event_stream", { 9 });
	// The named kinds run from 0 to 5, so 9 is refused. The error can be read straight after the
	// call, without running a frame.
	EXPECT_EQ(utf8(unknown_kind->get_error()), "unknown event stream kind 9");
	// A nil request reaches the core as a default one. Its status is Active, which cannot end a
	// prediction, so the core refuses it.
	const Ref<GlimraTask> active_end = game.start("end_prediction", { Variant() });
	EXPECT_EQ(utf8(active_end->get_error()), "Passing PredictionStatus::Active for EndPrediction() is invalid!");
	standin::Await announced(godot::Signal(active_end.ptr(), "completed"));
	// Although the error is already set, nothing may be announced yet. Otherwise a script that
	// connects after the call returns would miss the signal.
	EXPECT_FALSE(announced.resumed());
	game.engine.frame();
	EXPECT_TRUE(announced.resumed());
}

TEST_F(LoggedInGame, AnAnswerInsideTheCallIsAnnouncedFromTheNextFrame) {
	ASSERT_TRUE(game.booted);
	const Ref<GlimraTask> state = game.start("get_auth_state");
	// The same rule for a success: the result is there at once, and the signal follows with the
	// next frame.
	EXPECT_TRUE(state->is_completed());
	standin::Await announced(godot::Signal(state.ptr(), "completed"));
	EXPECT_FALSE(announced.resumed());
	game.engine.frame();
	ASSERT_TRUE(announced.resumed());
	// On success the signal's first argument is the result record itself, where a failed task
	// passes nil.
	EXPECT_EQ(class_of(announced.arguments()[0]), "GlimraAuthState");
}

} // namespace
