#include "engine_fixture.h"
#include "simulated_service_network.h"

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

const char *const client_id = "e2e-client";
const char *const credential_file = "glimra-glimrasdk-authorization.json";
constexpr uint64_t frame_msec = 100;

std::string text(const std::u16string &p_text) {
	return utf8(godot::String::utf16(p_text.data(), int64_t(p_text.size())));
}

// A game whose project names the Client ID, on a network where the simulated service answers.
// Each frame moves the engine clock on by frame_msec.
class Game {
public:
	explicit Game(GlimraTest::SimulatedGlimraService &p_service, const std::optional<std::string> &p_saved_login = std::nullopt) :
			network(p_service) {
		godot::ProjectSettings::get_singleton()->set_setting("glimra/auth/client_id", client_id);
		if (p_saved_login) {
			standin::set_user_file(credential_file, *p_saved_login);
		}
		booted = engine.boot(glimrasdk_library_init);
	}

	standin::SimulatedEngine engine;
	GlimraTest::SimulatedServiceNetwork network;
	bool booted = false;

	godot::Glimra *glimra() const {
		return godot::Object::cast_to<godot::Glimra>(godot::Engine::get_singleton()->get_singleton("Glimra"));
	}

	void frame() {
		engine.advance_msec(frame_msec);
		network.run_due();
		engine.frame();
	}

	// Frames until p_done holds; how many it took, or -1 after p_limit frames.
	int frames_until(const std::function<bool()> &p_done, int p_limit) {
		for (int frames = 0; frames < p_limit; frames++) {
			if (p_done()) {
				return frames;
			}
			frame();
		}
		return p_done() ? p_limit : -1;
	}
};

// How a service method finishes its task: the core's answer, through the task's announcement.
template <class T>
struct TaskedCall {
	Ref<GlimraTask> task = GlimraTask::create("call");
	std::optional<T> value;
	std::string error;

	GlimraSDK::Resolve<T> resolve() {
		return [this](const T &p_value) {
			value = p_value;
			task->resolve(true);
		};
	}
	GlimraSDK::Reject reject() {
		return [this](const std::exception &p_error) {
			error = p_error.what();
			task->reject(godot::String::utf8(p_error.what()));
		};
	}
};

class EndToEnd : public ::testing::Test {
protected:
	EndToEnd() {
		service.register_client(client_id);
		service.add_user({ { "id", "1001" }, { "login", "streamer" }, { "display_name", "Streamer" } });
	}

	// Declared first: it outlives every engine that reaches it.
	GlimraTest::SimulatedGlimraService service;
};

TEST_F(EndToEnd, ADeviceCodeLoginResolvesTheOwnUserAndIsKeptForTheNextRun) {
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
		api->get_my_user_info(me.resolve(), me.reject());
		standin::Await login_announced(godot::Signal(login.task.ptr(), "completed"));
		standin::Await me_announced(godot::Signal(me.task.ptr(), "completed"));

		// The answer arrives inside a frame's pump and is announced by the end of that frame.
		ASSERT_GE(game.frames_until([&] { return login.task->is_completed(); }, 10), 1);
		EXPECT_TRUE(login_announced.resumed());
		ASSERT_TRUE(login.value.has_value()) << login.error;
		EXPECT_EQ(text(login.value->user_code), "CODE1");
		EXPECT_EQ(text(login.value->uri), "https://auth.glimra.com/activate");
		ASSERT_NE(service.newest_device_code(), nullptr);
		EXPECT_EQ(service.newest_device_code()->client_id, client_id);
		EXPECT_EQ(service.newest_device_code()->scopes, "user:read");

		// Nobody has approved yet: polls are answered "pending" and the own user waits.
		EXPECT_GE(game.frames_until([&] { return service.count_requests("POST", "/oauth2/token") >= 2; }, 200), 0);
		EXPECT_FALSE(me.task->is_completed());
		EXPECT_EQ(service.count_requests("GET", "/novra/users"), 0u);

		service.approve_device_code("1001");
		ASSERT_GE(game.frames_until([&] { return me_announced.resumed(); }, 200), 0);
		ASSERT_TRUE(me.value.has_value()) << me.error;
		EXPECT_EQ(text(me.value->channel_id), "1001");
		EXPECT_EQ(text(me.value->login_name), "streamer");
		EXPECT_EQ(text(me.value->display_name), "Streamer");
		EXPECT_EQ(service.count_requests("GET", "/novra/users"), 1u);

		saved_login = standin::user_file(credential_file);
		ASSERT_TRUE(saved_login.has_value());
		EXPECT_NE(saved_login->find("\"access_token\":\"access-"), std::string::npos);
		EXPECT_EQ(standin::user_file_permissions(credential_file), uint64_t(godot::FileAccess::UNIX_READ_OWNER | godot::FileAccess::UNIX_WRITE_OWNER));

		// With the user known, the event session connects to Relayo and registers for its session.
		EXPECT_GE(game.frames_until([&] { return !service.relayo.subscribed_types(service.relayo.newest_session_id()).empty(); }, 50), 0);
		EXPECT_TRUE(game.engine.output_of(standin::OutputKind::ERROR).empty());
	}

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
	ASSERT_TRUE(state.value.has_value());
	EXPECT_EQ(state.value->status, GlimraSDK::AuthStatus::LoggedIn);
	EXPECT_EQ(service.count_requests("POST", "/oauth2/device"), device_code_requests);
	EXPECT_TRUE(next_run.engine.output_of(standin::OutputKind::ERROR).empty());
}

} // namespace
