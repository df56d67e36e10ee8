#pragma once

#include "simulated_game.h"

#include <godot_cpp/variant/array.hpp>
#include <godot_cpp/variant/dictionary.hpp>
#include <standin/scripting.hpp>

#include <nlohmann/json.hpp>

#include <algorithm>
#include <string>
#include <vector>

namespace GlimraTest {

// A call as a script makes it on any object.
// A value as plain JSON, records through their to_dictionary(), so a whole record compares at once.
inline nlohmann::json as_json(const godot::Variant &p_value) {
	switch (p_value.get_type()) {
		case godot::Variant::BOOL:
			return bool(p_value);
		case godot::Variant::INT:
			return int64_t(p_value);
		case godot::Variant::STRING:
			return text(p_value);
		case godot::Variant::OBJECT:
			return as_json(call_on(p_value, "to_dictionary"));
		case godot::Variant::ARRAY: {
			const godot::Array items = p_value;
			nlohmann::json result = nlohmann::json::array();
			for (int64_t i = 0; i < items.size(); i++) {
				result.push_back(as_json(items[i]));
			}
			return result;
		}
		case godot::Variant::DICTIONARY: {
			const godot::Dictionary entries = p_value;
			const godot::Array keys = entries.keys();
			nlohmann::json result = nlohmann::json::object();
			for (int64_t i = 0; i < keys.size(); i++) {
				result[text(keys[i])] = as_json(entries[keys[i]]);
			}
			return result;
		}
		default:
			return nullptr;
	}
}

// A streamer logged in with every scope these tests need, in a game that keeps the core's log lines.
class LiveChannel : public ::testing::Test {
protected:
	LiveChannel() {
		godot::Signal(game.glimra(), "log_message").connect(standin::function_callable([this](const std::vector<godot::Variant> &p_args) {
			log.push_back(text(p_args[1]));
		}));
	}

	static std::string streamer_login(SimulatedGlimraService &p_service) {
		p_service.register_client(game_client_id);
		p_service.add_user({ { "id", "1001" }, { "login", "streamer" }, { "display_name", "Streamer" } });
		return p_service.issue_token_answer("1001", { "channel:manage:polls", "channel:manage:predictions", "channel:read:crowd_surge" });
	}

	SimulatedGlimraService service;
	SimulatedGame game{ service, streamer_login(service) };
	std::vector<std::string> log;

	// Frames until the event session holds p_subscriptions registrations of p_type at the service.
	bool registered(const std::string &p_type, size_t p_subscriptions = 1, int p_frame_limit = 100) {
		const auto done = [&] {
			const std::vector<std::string> types = service.relayo.subscribed_types(service.relayo.newest_session_id());
			return size_t(std::count(types.begin(), types.end(), p_type)) >= p_subscriptions;
		};
		return game.frames_until(done, p_frame_limit) >= 0;
	}

	void run_frames(int p_count) {
		for (int i = 0; i < p_count; i++) {
			game.frame();
		}
	}

	size_t logged(const std::string &p_line) const {
		return size_t(std::count(log.begin(), log.end(), p_line));
	}

	std::vector<std::string> warnings() const { return game.engine.output_of(standin::OutputKind::WARNING); }
};

} // namespace GlimraTest
