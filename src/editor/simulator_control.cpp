/*
 * Posts JSON commands to glimra-sim on the local machine and hands each answer to the handler
 * given with it. A command is filed in pending under a fresh id, which is also bound to the
 * completion signal, so several can be open at once and still find their own handler. Completion
 * and immediate failure both end in _finish, while cancel_all empties the map without calling a
 * handler.
 */
#include "simulator_control.h"

#include <godot_cpp/classes/http_client.hpp>
#include <godot_cpp/classes/http_request.hpp>
#include <godot_cpp/classes/json.hpp>
#include <godot_cpp/core/memory.hpp>
#include <godot_cpp/variant/callable_method_pointer.hpp>

namespace godot {

namespace {

// glimra-sim answers at once; a port that accepts and stays silent belongs to something else.
const double ANSWER_TIMEOUT_SECONDS = 5.0;

} // namespace

String SimulatorReply::text() const {
	return answer.get(is_success() ? "result" : "error", String());
}

void GlimraSimulatorControl::_bind_methods() {
}

void GlimraSimulatorControl::send(int64_t p_port, const String &p_command, const Dictionary &p_body, const Handler &p_handler) {
	const int64_t id = next_id++;
	HTTPRequest *request = memnew(HTTPRequest);
	request->set_timeout(ANSWER_TIMEOUT_SECONDS);
	// HTTPRequest works only inside the scene tree, so it is added before request() is called.
	add_child(request);
	request->connect("request_completed", callable_mp(this, &GlimraSimulatorControl::_on_request_completed).bind(id));
	pending[id] = Pending{ request, p_handler };
	const String url = "http://127.0.0.1:" + String::num_int64(p_port) + "/control/" + p_command;
	const PackedStringArray headers = { "Content-Type: application/json" };
	if (request->request(url, headers, HTTPClient::METHOD_POST, JSON::stringify(p_body)) != OK) {
		// Here the handler runs before send returns, with reached false, so callers must set their
		// own state before they call send.
		_finish(id, SimulatorReply());
	}
}

void GlimraSimulatorControl::_on_request_completed(int64_t p_result, int64_t p_response_code, const PackedStringArray &, const PackedByteArray &p_body, int64_t p_id) {
	SimulatorReply reply;
	reply.reached = p_result == HTTPRequest::RESULT_SUCCESS;
	reply.status = p_response_code;
	// JSON::parse_string would log an engine error for every answer that is not JSON.
	Ref<JSON> json;
	json.instantiate();
	if (json->parse(p_body.get_string_from_utf8()) == OK && json->get_data().get_type() == Variant::DICTIONARY) {
		reply.answer = json->get_data();
	}
	_finish(p_id, reply);
}

void GlimraSimulatorControl::_finish(int64_t p_id, const SimulatorReply &p_reply) {
	const auto found = pending.find(p_id);
	if (found == pending.end()) {
		return;
	}
	// The entry is copied and erased before the handler runs, because a handler may call send or
	// cancel_all, which change pending.
	const Pending done = found->second;
	pending.erase(found);
	done.request->queue_free();
	done.handler(p_reply);
}

void GlimraSimulatorControl::cancel_all() {
	for (const auto &[id, each] : pending) {
		each.request->cancel_request();
		each.request->queue_free();
	}
	pending.clear();
}

} // namespace godot
