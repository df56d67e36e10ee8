/*
 * Plays whole sessions against a simulated service: device code login, saved credentials, channel
 * calls and the event session. The first test talks to the core API directly, with TaskedCall
 * turning its callbacks into finished tasks, and then starts a second game from the credentials
 * the first one left. The second test goes through calls on the singleton, as a script would. The
 * fixture's service holds the users, request counts and rewards, and keeps them from one game to
 * the next.
 */
#include "simulated_game.h"

#include <glimra_sdk.h>

#include <godot_cpp/classes/file_access.hpp>
#include <godot_cpp/classes/project_settings.hpp>
#include <godot_cpp/variant/signal.hpp>
#include <standin/scripting.hpp>
#include <standin/user_files.hpp>

#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace {

using godot::GlimraTask;
using godot::Ref;
using godot::Variant;

using GlimraTest::credential_file;
using Game = GlimraTest::SimulatedGame;

// The length is passed along, so the conversion does not depend on a terminator. A using
// declaration in the second test hides this function there in favour of GlimraTest::text.
std::string text(const std::u16string &p_text) {
	return utf8(godot::String::utf16(p_text.data(), int64_t(p_text.size())));
}

// How a service method finishes its task: the core's answer, through the task's announcement.
template <class T>
struct TaskedCall {
	Ref<GlimraTask> task = GlimraTask::create("call");
	std::optional<T> value;
	std::string error;

	// The callback captures this, so the TaskedCall must neither move nor be destroyed before the
	// answer comes. The value is stored before the task resolves, so whoever sees the task
	// completed can already read it.
	GlimraSDK::Resolve<T> resolve() {
		return [this](const T &p_value) {
			value = p_value;
			task->resolve(true);
		};
	}
	GlimraSDK::Reject reject() {
		// The message is copied into a string because the exception is only borrowed for the
		// length of the call.
		return [this](const std::exception &p_error) {
			error = p_error.what();
			task->reject(godot::String::utf8(p_error.what()));
		};
	}
};

class EndToEnd : public ::testing::Test {
protected:
	// Client and user have to be known to the service before a game starts: the tests approve
	// their device codes for user 1001.
	EndToEnd() {
		service.register_client(GlimraTest::game_client_id);
		service.add_user({ { "id", "1001" }, { "login", "streamer" }, { "display_name", "Streamer" } });
	}

	// Declared first: it outlives every engine that reaches it.
	GlimraTest::SimulatedGlimraService service;
};

TEST_F(EndToEnd, ADeviceCodeLoginResolvesTheOwnUserAndIsKeptForTheNextRun) {
	// Lives outside the block so that the credentials survive the end of the first game and can be
	// handed to the second.
	std::optional<std::string> saved_login;
	{
		Game game(service);
		ASSERT_TRUE(game.booted);
		ASSERT_TRUE(game.glimra()->is_initialized());
		std::shared_ptr<GlimraSDK::GlimraSDKApi> api = game.glimra()->acquire_api(GlimraTask::create("get_authentication_info"));
		ASSERT_NE(api, nullptr);

		TaskedCall<GlimraSDK::AuthenticationInfo> login;
		api->get_authentication_info(u"user:read", login.resolve(), login.reject());
		TaskedCall<GlimraSDK::UserInfo> me;
		// Asked for before anyone has approved the login, so this request has to wait rather than
		// fail.
		api->get_my_user_info(me.resolve(), me.reject());
		// Both awaits are set up before the first frame runs, so that neither completion signal
		// can be missed.
		standin::Await login_announced(godot::Signal(login.task.ptr(), "completed"));
		standin::Await me_announced(godot::Signal(me.task.ptr(), "completed"));

		// The answer arrives inside a frame's pump and is announced by the end of that frame.
		ASSERT_GE(game.frames_until([&] { return login.task->is_completed(); }, 10), 1);
		EXPECT_TRUE(login_announced.resumed());
		ASSERT_TRUE(login.value.has_value()) << login.error;
		EXPECT_EQ(text(login.value->user_code), "CODE1");
		EXPECT_EQ(text(login.value->uri), "https://auth.glimra.com/activate");
		ASSERT_NE(service.newest_device_code(), nullptr);
		EXPECT_EQ(service.newest_device_code()->client_id, GlimraTest::game_client_id);
		EXPECT_EQ(service.newest_device_code()->scopes, "user:read");

		// Nobody has approved yet: polls are answered "pending" and the own user waits.
		EXPECT_GE(game.frames_until([&] { return service.count_requests("POST", "/oauth2/token") >= 2; }, 200), 0);
		// At least two token polls have gone out by now, so the user request has outlasted real
		// pending answers and not just a quiet moment.
		EXPECT_FALSE(me.task->is_completed());
		EXPECT_EQ(service.count_requests("GET", "/novra/users"), 0u);

		service.approve_device_code("1001");
		// A bound of 0 accepts a condition that already holds. The login above asks for at least
		// 1, which shows that its answer does not come before a frame has run.
		ASSERT_GE(game.frames_until([&] { return me_announced.resumed(); }, 200), 0);
		ASSERT_TRUE(me.value.has_value()) << me.error;
		EXPECT_EQ(text(me.value->channel_id), "1001");
		EXPECT_EQ(text(me.value->login_name), "streamer");
		EXPECT_EQ(text(me.value->display_name), "Streamer");
		// The count goes from 0 before the approval to exactly 1 after it, so the waiting request
		// leads to a single lookup.
		EXPECT_EQ(service.count_requests("GET", "/novra/users"), 1u);

		saved_login = standin::user_file(credential_file);
		ASSERT_TRUE(saved_login.has_value());
		// Only the start of the token is compared, as the rest is up to the service.
		EXPECT_NE(saved_login->find("\"access_token\":\"access-"), std::string::npos);
		// The equality is exact: any permission beyond reading and writing by the owner fails the
		// test.
		EXPECT_EQ(standin::user_file_permissions(credential_file), uint64_t(godot::FileAccess::UNIX_READ_OWNER | godot::FileAccess::UNIX_WRITE_OWNER));

		// With the user known, the event session connects to Relayo and registers for its session.
		EXPECT_GE(game.frames_until([&] { return !service.relayo.subscribed_types(service.relayo.newest_session_id()).empty(); }, 50), 0);
		EXPECT_TRUE(game.engine.output_of(standin::OutputKind::ERROR).empty());
	}

	// The service keeps counting across games, so the first game's total is noted here. Finding it
	// unchanged at the end shows that the second run did not ask for a new device code.
	const size_t device_code_requests = service.count_requests("POST", "/oauth2/device");
	Game next_run(service, saved_login);
	ASSERT_TRUE(next_run.booted);
	std::shared_ptr<GlimraSDK::GlimraSDKApi> api = next_run.glimra()->acquire_api(GlimraTask::create("get_my_user_info"));
	ASSERT_NE(api, nullptr);
	TaskedCall<GlimraSDK::UserInfo> me;
	api->get_my_user_info(me.resolve(), me.reject());
	ASSERT_GE(next_run.frames_until([&] { return me.task->is_completed(); }, 20), 0);
	ASSERT_TRUE(me.value.has_value()) << me.error;
	EXPECT_EQ(text(me.value->login_name), "streamer");
	TaskedCall<GlimraSDK::AuthState> state;
	api->get_auth_state(state.resolve(), state.reject());
	// No frame runs between the call and this check, so the state has to be delivered during the
	// call itself.
	ASSERT_TRUE(state.value.has_value());
	EXPECT_EQ(state.value->status, GlimraSDK::AuthStatus::LoggedIn);
	EXPECT_EQ(service.count_requests("POST", "/oauth2/device"), device_code_requests);
	EXPECT_TRUE(next_run.engine.output_of(standin::OutputKind::ERROR).empty());
}

// What a game does in its first session, only through script calls on the singleton.
TEST_F(EndToEnd, AScriptLogsInAndUsesTheChannelThroughTheSingleton) {
	using GlimraTest::field;
	using GlimraTest::text;
	service.rest.set_live("1001", true, { { "title", "Speedrun" }, { "viewer_count", 42 } });
	service.rest.add_leaderboard_entry("2002", "Cheerer", 500);
	Game game(service);
	ASSERT_TRUE(game.booted);

	// Constants and a plain string are mixed on purpose of coverage: both must reach the service
	// as scope names, joined by spaces in the order given.
	godot::Array scopes;
	scopes.push_back(godot::Glimra::OAUTH_SCOPE_CLIPS_EDIT);
	scopes.push_back("bits:read");
	scopes.push_back(godot::Glimra::OAUTH_SCOPE_CHANNEL_MANAGE_BROADCAST);
	scopes.push_back(godot::Glimra::OAUTH_SCOPE_CHANNEL_MANAGE_REDEMPTIONS);
	const Variant login = game.await(game.start("get_authentication_info", { scopes }));
	EXPECT_EQ(text(field(login, "user_code")), "CODE1");
	EXPECT_EQ(text(field(login, "uri")), "https://auth.glimra.com/activate");
	EXPECT_EQ(service.newest_device_code()->scopes, "clips:edit bits:read channel:manage:broadcast channel:manage:redemptions");

	// The task is started before the approval and awaited after it. Awaiting it first would leave
	// it waiting for an approval that comes only on the next line.
	Ref<GlimraTask> me_task = game.start("get_my_user_info");
	service.approve_device_code("1001");
	const Variant me = game.await(me_task);
	EXPECT_EQ(text(field(me, "login_name")), "streamer");
	EXPECT_EQ(text(field(me, "display_name")), "Streamer");

	Variant query = standin::instantiate("GlimraStreamQuery");
	godot::PackedStringArray logins;
	logins.push_back("streamer");
	static_cast<godot::Object *>(query)->set("user_logins", logins);
	const godot::Array streams = field(game.await(game.start("query_streams", { query })), "streams");
	ASSERT_EQ(streams.size(), 1);
	EXPECT_EQ(text(field(streams[0], "title")), "Speedrun");
	EXPECT_EQ(int64_t(field(streams[0], "viewer_count")), 42);

	const Variant clip = game.await(game.start("create_clip", { false }));
	// The service picks the clip's id, so the expected address is built from the id in the same
	// answer.
	EXPECT_EQ(text(field(clip, "url")), "https://clips.glimra.com/" + text(field(clip, "id")));
	EXPECT_EQ(int64_t(field(clip, "duration")), 30);
	const Variant marker = game.await(game.start("create_stream_marker", { "boss down" }));
	EXPECT_EQ(text(field(marker, "description")), "boss down");
	EXPECT_EQ(int64_t(field(marker, "position_seconds")), 600);

	// A null Variant stands in for the optional query object.
	const godot::Array leaders = field(game.await(game.start("get_bits_leaderboard", { Variant() })), "data");
	ASSERT_EQ(leaders.size(), 1);
	EXPECT_EQ(text(field(leaders[0], "user_name")), "Cheerer");
	EXPECT_EQ(int64_t(field(leaders[0], "score")), 500);
	EXPECT_EQ(int64_t(field(leaders[0], "rank")), 1);

	Variant reward = standin::instantiate("GlimraCustomRewardDefinition");
	static_cast<godot::Object *>(reward)->set("title", "Hydrate");
	static_cast<godot::Object *>(reward)->set("cost", 100);
	godot::Array rewards;
	rewards.push_back(reward);
	// Success without a result is announced as null.
	EXPECT_EQ(game.await(game.start("replace_custom_rewards", { rewards })), Variant());
	ASSERT_EQ(service.rest.rewards.size(), 1u);
	EXPECT_EQ(service.rest.rewards[0].definition.at("title"), "Hydrate");

	// The redemption needs the id the service gave the reward, so the rewards must have been
	// replaced before this point.
	service.rest.add_redemption("redemption-1", "1001", service.rest.rewards[0].id);
	Variant resolve = standin::instantiate("GlimraCustomRewardResolveRequest");
	// A plain pointer into the object that the Variant holds, so resolve has to stay alive while
	// the fields are set.
	godot::Object *request = resolve;
	request->set("redemption_id", "redemption-1");
	request->set("custom_reward_id", service.rest.rewards[0].id.c_str());
	request->set("broadcaster_id", "1001");
	request->set("resolution", godot::Glimra::CUSTOM_REWARD_REDEMPTION_STATE_FULFILLED);
	EXPECT_EQ(game.await(game.start("resolve_custom_reward", { resolve })), Variant());
	// The enum value set on the request has to arrive at the service as its text form.
	EXPECT_EQ(service.rest.redemptions.at("redemption-1").at("status"), "FULFILLED");
	EXPECT_TRUE(game.engine.output_of(standin::OutputKind::ERROR).empty());
}

} // namespace
