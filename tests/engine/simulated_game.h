#pragma once

#include "engine_fixture.h"
#include "simulated_service_network.h"

#include <godot_cpp/classes/project_settings.hpp>
#include <godot_cpp/variant/signal.hpp>
#include <standin/scripting.hpp>
#include <standin/user_files.hpp>

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace GlimraTest {

inline const char *const game_client_id = "e2e-client";
inline const char *const credential_file = "glimra-glimrasdk-authorization.json";

// A game whose project names the Client ID, on a network where the simulated service answers.
// Each frame moves the engine clock on by frame_msec.
class SimulatedGame {
public:
	static constexpr uint64_t frame_msec = 100;

	explicit SimulatedGame(SimulatedGlimraService &p_service, const std::optional<std::string> &p_saved_login = std::nullopt) :
			network(p_service) {
		godot::ProjectSettings::get_singleton()->set_setting("glimra/auth/client_id", game_client_id);
		if (p_saved_login) {
			standin::set_user_file(credential_file, *p_saved_login);
		}
		booted = engine.boot(glimrasdk_library_init);
	}

	standin::SimulatedEngine engine;
	SimulatedServiceNetwork network;
	bool booted = false;

	godot::Glimra *glimra() const { return glimra_singleton(); }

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

	// A call as a script makes it on the singleton.
	godot::Variant call(const char *p_method, const std::vector<godot::Variant> &p_args = {}) const { return call_on(glimra(), p_method, p_args); }

	godot::Ref<godot::GlimraTask> start(const char *p_method, const std::vector<godot::Variant> &p_args = {}) {
		godot::Ref<godot::GlimraTask> task = call(p_method, p_args);
		EXPECT_TRUE(task.is_valid()) << p_method;
		return task;
	}

	// `await task.completed`: frames until the signal came; the task's result. Fails on an error.
	godot::Variant await(const godot::Ref<godot::GlimraTask> &p_task, int p_frame_limit = 300) {
		standin::Await completed(godot::Signal(p_task.ptr(), "completed"));
		EXPECT_GE(frames_until([&] { return completed.resumed(); }, p_frame_limit), 0) << utf8(p_task->to_string());
		EXPECT_EQ(utf8(p_task->get_error()), "") << utf8(p_task->get_operation());
		return p_task->get_result();
	}

	// The error a task failed with, once its signal came.
	std::string await_error(const godot::Ref<godot::GlimraTask> &p_task, int p_frame_limit = 300) {
		standin::Await completed(godot::Signal(p_task.ptr(), "completed"));
		EXPECT_GE(frames_until([&] { return completed.resumed(); }, p_frame_limit), 0) << utf8(p_task->to_string());
		return utf8(p_task->get_error());
	}
};

// A property of a record as a script reads it.
inline godot::Variant field(const godot::Variant &p_record, const char *p_property) {
	godot::Object *object = p_record;
	EXPECT_NE(object, nullptr) << p_property;
	return object ? object->get(p_property) : godot::Variant();
}

inline std::string text(const godot::Variant &p_value) {
	return utf8(godot::String(p_value));
}

// The engine class of an object a script got, or "" for anything else.
inline std::string class_of(const godot::Variant &p_value) {
	const godot::Object *object = p_value;
	return object ? utf8(object->get_class()) : std::string();
}

} // namespace GlimraTest
