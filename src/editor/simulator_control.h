#pragma once

#include <functional>
#include <map>

#include <godot_cpp/classes/node.hpp>
#include <godot_cpp/core/class_db.hpp>
#include <godot_cpp/variant/dictionary.hpp>
#include <godot_cpp/variant/packed_byte_array.hpp>
#include <godot_cpp/variant/packed_string_array.hpp>
#include <godot_cpp/variant/string.hpp>

namespace godot {

class HTTPRequest;

// What glimra-sim's control endpoint answered; `reached` is false when nothing answered at all.
struct SimulatorReply {
	bool reached = false;
	int64_t status = 0;
	Dictionary answer;

	bool is_success() const { return reached && status >= 200 && status < 300; }
	// glimra-sim's own words: its "result" or its "error".
	String text() const;
};

// Sends commands to glimra-sim's control endpoint without blocking the editor: each is an HTTPRequest
// that the engine polls, answered through its handler on the main thread.
class GlimraSimulatorControl : public Node {
	GDCLASS(GlimraSimulatorControl, Node)

public:
	using Handler = std::function<void(const SimulatorReply &)>;

private:
	struct Pending {
		HTTPRequest *request = nullptr;
		Handler handler;
	};
	std::map<int64_t, Pending> pending;
	int64_t next_id = 0;

	void _on_request_completed(int64_t p_result, int64_t p_response_code, const PackedStringArray &p_headers, const PackedByteArray &p_body, int64_t p_id);
	void _finish(int64_t p_id, const SimulatorReply &p_reply);

protected:
	static void _bind_methods();

public:
	void send(int64_t p_port, const String &p_command, const Dictionary &p_body, const Handler &p_handler);
	// Forgets every unanswered command: their handlers are never called.
	void cancel_all();
};

} // namespace godot
