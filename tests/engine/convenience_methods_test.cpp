#include "simulated_game.h"

#include <godot_cpp/variant/array.hpp>
#include <godot_cpp/variant/string_name.hpp>
#include <standin/class_records.hpp>

#include <string>
#include <vector>

namespace {

using godot::Array;
using godot::Glimra;
using godot::GlimraTask;
using godot::Object;
using godot::Ref;
using godot::String;
using godot::Variant;
using GlimraTest::field;
using GlimraTest::SimulatedGame;
using GlimraTest::text;

const std::string zero_scopes_message = "Requesting zero scopes is not supported. Pass at least one Glimra.OAuthScope.";

// Turns a braced list into an engine Array, so that numbers, texts, nulls and nested arrays can be
// mixed in one argument.
Array array_of(const std::vector<Variant> &p_values) {
	Array array;
	for (const Variant &value : p_values) {
		array.push_back(value);
	}
	return array;
}

TEST(ScopeFunctions, BuildTheLoginScopesFromEnumValuesAndTexts) {
	BootedEngine game;
	ASSERT_TRUE(game.booted);
	Glimra *glimra = game.singleton();
	struct Case {
		std::vector<Variant> scopes;
		const char *expected;
	};
	// Texts are trimmed and duplicates dropped, so the enum value and the padded text of the first
	// case give one bits:read. Unknown numbers (99, -1), the float, nulls and nested arrays are
	// skipped. Order and letter case are kept, which is why Bits:Read passes through as written.
	const Case cases[] = {
		{ { Glimra::OAUTH_SCOPE_BITS_READ, "  bits:read ", "clips:edit", 99, 1.5 }, "bits:read clips:edit" },
		{ { godot::StringName("user:read:subscriptions"), Glimra::OAUTH_SCOPE_CHANNEL_MANAGE_POLLS, "Bits:Read", -1 }, "user:read:subscriptions channel:manage:polls Bits:Read" },
		{ { "", " ", Variant(), Array() }, "" },
		{ {}, "" },
	};
	for (const Case &each : cases) {
		EXPECT_EQ(text(standin::call_by_name(glimra, "build_oauth_scopes", { array_of(each.scopes) })), each.expected);
	}
	// Numbers that name no scope, here 8 and -1, give an empty text and not an error.
	const std::vector<std::pair<int64_t, const char *>> names = {
		{ 0, "channel:manage:polls" }, { 4, "channel:read:crowd_surge" }, { 7, "bits:read" }, { 8, "" }, { -1, "" }
	};
	for (const auto &[scope, name] : names) {
		EXPECT_EQ(text(standin::call_by_name(glimra, "oauth_scope_to_string", { scope })), name);
	}
	// Being static, both functions can be called without the singleton. The argument's class name
	// must carry the enum, or the binding would present the scope as a plain integer.
	const standin::ClassRecord *record = standin::find_class("Glimra");
	EXPECT_TRUE(record->find_method("build_oauth_scopes")->is_static());
	EXPECT_TRUE(record->find_method("oauth_scope_to_string")->is_static());
	EXPECT_EQ(utf8(record->find_method("oauth_scope_to_string")->get_argument_info(0).class_name), "Glimra.OAuthScope");
}

// Gives each test a service that knows the game's client and one user, 1001. Tests choose whether
// the game starts logged in by passing saved_login() or leaving it out.
class ConvenienceMethods : public ::testing::Test {
protected:
	ConvenienceMethods() {
		service.register_client(GlimraTest::game_client_id);
		service.add_user({ { "id", "1001" }, { "login", "streamer" }, { "display_name", "Streamer" } });
	}

	// The answer belongs to user 1001, so calls about the own account act on that channel.
	std::string saved_login() { return service.issue_token_answer("1001", { "user:read:subscriptions", "channel:manage:redemptions" }); }

	// Lives in the fixture so that it outlasts the games, which are locals of the test bodies and
	// work against it.
	GlimraTest::SimulatedGlimraService service;
};

TEST_F(ConvenienceMethods, AuthenticationInfoIsSharedForAQuarterSecondFailedOrNot) {
	SimulatedGame game(service);
	ASSERT_TRUE(game.booted);
	// The shared task is found by the scope text built from the array: the enum value here and the
	// padded text below both become clips:edit, so at 249 ms the same task comes back.
	const Ref<GlimraTask> first = game.start("get_authentication_info", { array_of({ Glimra::OAUTH_SCOPE_CLIPS_EDIT }) });
	game.engine.advance_msec(249);
	EXPECT_EQ(game.start("get_authentication_info", { array_of({ " clips:edit" }) }), first);
	EXPECT_NE(game.start("get_authentication_info", { array_of({ "bits:read" }) }), first);
	EXPECT_NE(game.start("get_authentication_info", { array_of({ "clips:edit" }) }), first) << "the cache holds the newest call only";
	game.engine.advance_msec(1);

	// With no scopes the task carries its error at once, and that failed task is shared as well.
	// The number 42 names no scope, so its list also comes down to an empty text and matches.
	const Ref<GlimraTask> none = game.start("get_authentication_info", { Array() });
	EXPECT_EQ(utf8(none->get_error()), zero_scopes_message);
	EXPECT_EQ(game.start("get_authentication_info", { array_of({ 42 }) }), none);
	// Exactly 250 ms is already too old, so the same failing call now makes a new task with the
	// same message.
	game.engine.advance_msec(250);
	const Ref<GlimraTask> later = game.start("get_authentication_info", { Array() });
	EXPECT_NE(later, none);
	EXPECT_EQ(utf8(later->get_error()), zero_scopes_message);

	// A new Client ID is another application: its login is not the one shared.
	const Ref<GlimraTask> before = game.start("get_authentication_info", { array_of({ "clips:edit" }) });
	// No time passes between the two calls, so setting the Client ID is what ends the sharing.
	game.call("set_client_id", { GlimraTest::game_client_id });
	EXPECT_NE(game.start("get_authentication_info", { array_of({ "clips:edit" }) }), before);
}

// The inner block ends the first game before the second one boots. The first has no login and
// receives a code to show the player; the second has a saved login, so there is nothing to
// authorize and the result is null.
TEST_F(ConvenienceMethods, AuthenticationInfoGivesTheCodeOrNullWhenLoggedIn) {
	{
		SimulatedGame game(service);
		ASSERT_TRUE(game.booted);
		const Variant info = game.await(game.start("get_authentication_info", { array_of({ Glimra::OAUTH_SCOPE_BITS_READ }) }));
		EXPECT_EQ(utf8(static_cast<Object *>(info)->get_class()), "GlimraAuthenticationInfo");
		EXPECT_EQ(text(field(info, "user_code")), "CODE1");
	}
	SimulatedGame logged_in(service, saved_login());
	ASSERT_TRUE(logged_in.booted);
	EXPECT_EQ(logged_in.await(logged_in.start("get_authentication_info", { array_of({ Glimra::OAUTH_SCOPE_BITS_READ }) })), Variant());
}

TEST_F(ConvenienceMethods, WithoutAClientIdTheClientIdMessageWinsOverNoScopes) {
	BootedEngine game;
	ASSERT_TRUE(game.booted);
	// The empty array alone would also fail, so the message shows that the Client ID is checked
	// before the scopes.
	const Ref<GlimraTask> task = standin::call_by_name(game.singleton(), "get_authentication_info", { Array() });
	EXPECT_EQ(utf8(task->get_error()), "No Glimra Client ID is set. Set glimra/auth/client_id in Project Settings or call Glimra.set_client_id() first.");
	// Here the order is the other way round: the missing event is reported although no Client ID
	// is set. The task bears the name of the operation that the method wraps.
	const Ref<GlimraTask> no_event = standin::call_by_name(game.singleton(), "resolve_custom_reward_event", { Variant(), 2 });
	EXPECT_EQ(utf8(no_event->get_operation()), "resolve_custom_reward");
	EXPECT_EQ(utf8(no_event->get_error()), "No custom reward event given.");
}

// Sharing goes by broadcaster, so 3003 and 4004 get separate tasks. Not being subscribed is a
// result and not an error.
TEST_F(ConvenienceMethods, SubscriptionChecksAreSharedForFifteenSecondsUnlessTheyFailed) {
	service.rest.add_subscription("3003", "1001", "2000");
	SimulatedGame game(service, saved_login());
	ASSERT_TRUE(game.booted);
	const Ref<GlimraTask> first = game.start("check_user_subscription", { "3003" });
	const Variant result = game.await(first);
	EXPECT_EQ(field(result, "is_subscribed"), Variant(true));
	EXPECT_EQ(text(field(result, "tier")), "2000");
	EXPECT_EQ(game.start("check_user_subscription", { "3003" }), first);
	const Ref<GlimraTask> other = game.start("check_user_subscription", { "4004" });
	EXPECT_NE(other, first);
	EXPECT_EQ(field(game.await(other), "is_subscribed"), Variant(false));

	// After 15000 ms the old task is no longer handed out.
	game.engine.advance_msec(15000);
	const Ref<GlimraTask> renewed = game.start("check_user_subscription", { "3003" });
	EXPECT_NE(renewed, first);
	game.await(renewed);
	// Three requests for four calls: 3003, 4004 and the renewed 3003. The repeated call in between
	// was answered by the shared task.
	EXPECT_EQ(service.count_requests("GET", "/novra/subscriptions/user"), 3u);

	service.inject_fault("/novra/subscriptions/user", 400, R"({"status":400,"error":"Bad Request","message":"broadcaster_id is invalid"})");
	const Ref<GlimraTask> failed = game.start("check_user_subscription", { "5005" });
	EXPECT_EQ(game.await_error(failed), "400 Bad Request: broadcaster_id is invalid");
	// A failed check is not kept, unlike failed authentication info, so asking again at once makes
	// a new task that can succeed.
	const Ref<GlimraTask> retried = game.start("check_user_subscription", { "5005" });
	EXPECT_NE(retried, failed);
	EXPECT_EQ(field(game.await(retried), "is_subscribed"), Variant(false));
}

// Neither the clock is advanced nor a task awaited before the repeat, so only shutdown can explain
// the new tasks. The test compares identity and leaves open how those later tasks end.
TEST_F(ConvenienceMethods, ShutdownForgetsBothCaches) {
	SimulatedGame game(service, saved_login());
	ASSERT_TRUE(game.booted);
	Ref<GlimraTask> check = game.start("check_user_subscription", { "3003" });
	Ref<GlimraTask> login = game.start("get_authentication_info", { array_of({ "bits:read" }) });
	game.call("shutdown");
	EXPECT_NE(game.start("check_user_subscription", { "3003" }), check);
	EXPECT_NE(game.start("get_authentication_info", { array_of({ "bits:read" }) }), login);
}

TEST_F(ConvenienceMethods, StreamByIdIsNullForAnOfflineChannel) {
	SimulatedGame game(service, saved_login());
	ASSERT_TRUE(game.booted);
	// An offline channel gives null here, whereas the core call for the own stream resolves with
	// an empty id.
	EXPECT_EQ(game.await(game.start("get_stream_info_by_id", { "1001" })), Variant());
	service.rest.set_live("1001", true, { { "title", "Back again" } });
	const Variant stream = game.await(game.start("get_stream_info_by_id", { "1001" }));
	EXPECT_EQ(text(field(stream, "title")), "Back again");
	EXPECT_NE(service.received().back().url.find("user_id=1001"), std::string::npos);
}

TEST_F(ConvenienceMethods, DropEntitlementsAskForClaimedOnesByDefaultAndAnEmptyListIsStillFulfilled) {
	service.rest.add_entitlement("ent-1", "1001", "game-1");
	service.rest.add_entitlement("ent-2", "1001", "game-2", "FULFILLED");
	SimulatedGame game(service, saved_login());
	ASSERT_TRUE(game.booted);
	// Called without arguments, this leaves out ent-2, which is already fulfilled.
	const Array claimed = field(game.await(game.start("get_drop_entitlements")), "entitlements");
	ASSERT_EQ(claimed.size(), 1);
	EXPECT_EQ(text(field(claimed[0], "id")), "ent-1");
	EXPECT_EQ(field(claimed[0], "fulfillment_status"), Variant(int64_t(Glimra::DROP_FULFILLMENT_STATUS_CLAIMED)));
	// The unknown status lifts the filter: ent-2 is fulfilled and would be missing under the
	// default, so only the game id narrows this list.
	const Array any = field(game.await(game.start("get_drop_entitlements", { "game-2", Glimra::DROP_FULFILLMENT_STATUS_UNKNOWN })), "entitlements");
	ASSERT_EQ(any.size(), 1);
	EXPECT_EQ(text(field(any[0], "id")), "ent-2");

	// An entitlement without an id and a null are both skipped, which leaves an empty list to
	// fulfil.
	Variant unnamed = standin::instantiate("GlimraDropEntitlement");
	const Ref<GlimraTask> nothing = game.start("fulfill_drop_entitlement_list", { array_of({ unnamed, Variant() }) });
	EXPECT_EQ(utf8(nothing->get_operation()), "fulfill_drop_entitlements");
	// The library answers an empty list itself, without asking the service.
	EXPECT_EQ(game.await(nothing), Variant());
	EXPECT_EQ(service.count_requests("PATCH", "/novra/entitlements/drops"), 0u);

	// The array from the earlier query goes back as it is; the method takes the ids from its
	// objects. The first record on the service is ent-1.
	game.await(game.start("fulfill_drop_entitlement_list", { claimed }));
	EXPECT_EQ(service.rest.entitlements[0].at("fulfillment_status"), "FULFILLED");
}

TEST_F(ConvenienceMethods, ARedemptionIsResolvedFromItsEvent) {
	SimulatedGame game(service, saved_login());
	ASSERT_TRUE(game.booted);
	const std::string reward = service.rest.add_reward("1001", { { "title", "Hydrate" }, { "cost", 100 } });
	service.rest.add_redemption("redemption-7", "1001", reward);
	// The event is built by hand with just the three ids needed to find the redemption: its own,
	// the reward's and the broadcaster's. The reward id comes from the service, so it matches the
	// stored redemption.
	Variant event = standin::instantiate("GlimraCustomRewardEvent");
	static_cast<Object *>(event)->set("redemption_id", "redemption-7");
	static_cast<Object *>(event)->set("custom_reward_id", reward.c_str());
	static_cast<Object *>(event)->set("broadcaster_id", "1001");
	const Ref<GlimraTask> task = game.start("resolve_custom_reward_event", { event, Glimra::CUSTOM_REWARD_REDEMPTION_STATE_CANCELED });
	EXPECT_EQ(utf8(task->get_operation()), "resolve_custom_reward");
	EXPECT_EQ(game.await(task), Variant());
	// Reads the service's record, because the task's null result says only that the call
	// succeeded.
	EXPECT_EQ(service.rest.redemptions.at("redemption-7").at("status"), "CANCELED");
}

} // namespace
