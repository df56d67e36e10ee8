/*
 * Lets scripts run single platform operations on a GodotPAL that this object creates for itself.
 * Each network method makes a GlimraTask, starts the operation with callbacks that capture the
 * task, and returns it; a callback later resolves or rejects it. Nothing but the test's own pump
 * calls moves this layer forward from here. The clock and contacted-URL methods instead forward to
 * functions of the whole extension, so what a test does there reaches beyond the probe.
 */
#include "testing/network_probe.h"

#include "glimra.h"
#include "platform/engine_clock.h"
#include "platform/godot_pal.h"
#include "string_conversion.h"
#include "testing/contacted_urls.h"
#include "testing/engine_tests.h"

#include <godot_cpp/classes/engine.hpp>
#include <godot_cpp/core/class_db.hpp>
#include <godot_cpp/core/error_macros.hpp>
#include <godot_cpp/core/memory.hpp>
#include <godot_cpp/variant/dictionary.hpp>

#include <cmath>

namespace godot {

namespace {

// The callback keeps its own reference, so the task stays alive while the operation is pending
// even if the script drops it. The message is copied into a Godot string during the call, because
// the exception is only borrowed.
GlimraSDK::PAL::FailureCallback rejecting(const Ref<GlimraTask> &p_task) {
	return [p_task](const std::exception &p_error) { p_task->reject(String::utf8(p_error.what())); };
}

} // namespace

void GlimraNetworkProbe::_bind_methods() {
	ClassDB::bind_method(D_METHOD("http_request", "verb", "url", "body"), &GlimraNetworkProbe::http_request);
	ClassDB::bind_method(D_METHOD("websocket_open", "url"), &GlimraNetworkProbe::websocket_open);
	ClassDB::bind_method(D_METHOD("websocket_send", "socket_id", "message"), &GlimraNetworkProbe::websocket_send);
	ClassDB::bind_method(D_METHOD("websocket_receive", "socket_id", "timeout_seconds"), &GlimraNetworkProbe::websocket_receive);
	ClassDB::bind_method(D_METHOD("websocket_close", "socket_id"), &GlimraNetworkProbe::websocket_close);
	ClassDB::bind_method(D_METHOD("pump"), &GlimraNetworkProbe::pump);
	ClassDB::bind_method(D_METHOD("use_manual_clock"), &GlimraNetworkProbe::use_manual_clock);
	ClassDB::bind_method(D_METHOD("advance_clock", "seconds"), &GlimraNetworkProbe::advance_clock);
	ClassDB::bind_method(D_METHOD("use_real_clock"), &GlimraNetworkProbe::use_real_clock);
	ClassDB::bind_method(D_METHOD("take_contacted_urls"), &GlimraNetworkProbe::take_contacted_urls);
#ifdef GLIMRA_ENGINE_TESTS
	ClassDB::bind_method(D_METHOD("run_engine_tests", "arguments"), &GlimraNetworkProbe::run_engine_tests);
#endif
}

Ref<GlimraTask> GlimraNetworkProbe::http_request(int p_verb, const String &p_url, const String &p_body) {
	Ref<GlimraTask> task = GlimraTask::create("http_request");
	// Scripts choose the verb, by its number in RequestVerb, the URL and the body; the other
	// request values are fixed.
	pal->web_request(
			static_cast<GlimraSDK::RequestVerb>(p_verb), GlimraGodot::to_core_string(p_url),
			u"application/json", u"probe-client-id", u"", GlimraGodot::to_core_string(p_body),
			[task](const GlimraSDK::WebRequestResult &p_result) {
				// A plain Dictionary lets a test read the status and the body text without a
				// record class.
				Dictionary response;
				response["status"] = p_result.status;
				response["body"] = GlimraGodot::to_godot_string(GlimraSDK::text_of(p_result.body));
				task->resolve(response);
			},
			rejecting(task));
	return task;
}

Ref<GlimraTask> GlimraNetworkProbe::websocket_open(const String &p_url) {
	Ref<GlimraTask> task = GlimraTask::create("websocket_open");
	// The task resolves with the socket id, which the send, receive and close methods expect as
	// their first argument.
	pal->websocket_open(
			GlimraGodot::to_core_string(p_url), u"", [task](uint32_t p_socket_id) { task->resolve(p_socket_id); },
			rejecting(task));
	return task;
}

Ref<GlimraTask> GlimraNetworkProbe::websocket_send(int p_socket_id, const String &p_message) {
	Ref<GlimraTask> task = GlimraTask::create("websocket_send");
	// Sending yields no value, so the task resolves with nil and its completion is the whole
	// answer.
	pal->websocket_send(
			static_cast<uint32_t>(p_socket_id), GlimraGodot::to_core_string(p_message),
			[task]() { task->resolve(Variant()); }, rejecting(task));
	return task;
}

Ref<GlimraTask> GlimraNetworkProbe::websocket_receive(int p_socket_id, int p_timeout_seconds) {
	Ref<GlimraTask> task = GlimraTask::create("websocket_receive");
	// The message arrives as a view that owns no text, so it is converted inside the callback and
	// not captured for later.
	pal->websocket_receive(
			static_cast<uint32_t>(p_socket_id), p_timeout_seconds,
			[task](std::u16string_view p_message) { task->resolve(GlimraGodot::to_godot_string(p_message)); },
			rejecting(task));
	return task;
}

Ref<GlimraTask> GlimraNetworkProbe::websocket_close(int p_socket_id) {
	Ref<GlimraTask> task = GlimraTask::create("websocket_close");
	pal->websocket_close(
			static_cast<uint32_t>(p_socket_id), [task]() { task->resolve(Variant()); }, rejecting(task));
	return task;
}

void GlimraNetworkProbe::pump() {
	pal->pump();
}

void GlimraNetworkProbe::use_manual_clock() {
	// The namespace is needed: the bare name would find this method and call it without end. The
	// same holds for the other forwarding methods below.
	GlimraGodot::use_manual_clock();
}

void GlimraNetworkProbe::advance_clock(double p_seconds) {
	ERR_FAIL_COND_MSG(!GlimraGodot::is_clock_manual(), "advance_clock needs use_manual_clock first.");
	// Written as a negated comparison so that NaN is refused along with negative values; 0 passes.
	ERR_FAIL_COND_MSG(!(p_seconds >= 0), "The clock does not run backwards.");
	// Rounds to whole milliseconds: 0.25 seconds advances the clock by 250, while 0.0004 gives
	// 0.4, which rounds to 0.
	GlimraGodot::advance_manual_clock(std::llround(p_seconds * 1000));
}

void GlimraNetworkProbe::use_real_clock() {
	GlimraGodot::use_real_clock();
}

PackedStringArray GlimraNetworkProbe::take_contacted_urls() {
	return GlimraGodot::take_contacted_urls();
}

#ifdef GLIMRA_ENGINE_TESTS
int GlimraNetworkProbe::run_engine_tests(const PackedStringArray &p_arguments) {
	return GlimraGodot::run_engine_tests(p_arguments);
}
#endif

// Passes Glimra's own log functions, so this layer needs no logging of its own.
GlimraNetworkProbe::GlimraNetworkProbe() :
		pal(std::make_shared<GlimraGodot::GodotPAL>(&godot::Glimra::emit_log_message, &godot::Glimra::has_log_message_listener)) {
}

GlimraNetworkProbe::~GlimraNetworkProbe() {
	// The layer is held by shared pointer, so letting go of it would not end it while another
	// holder remained; it is shut down explicitly.
	pal->shut_down();
}

} // namespace godot

namespace GlimraGodot {

void register_network_probe() {
	GDREGISTER_INTERNAL_CLASS(godot::GlimraNetworkProbe);
	// Engine stores only the pointer and does not take ownership, so the matching unregister
	// function has to free the object.
	godot::Engine::get_singleton()->register_singleton("GlimraNetworkProbe", memnew(godot::GlimraNetworkProbe));
}

void unregister_network_probe() {
	godot::Engine *engine = godot::Engine::get_singleton();
	// Looked up while the name is still registered, and deleted only after the name is gone.
	godot::Object *probe = engine->get_singleton("GlimraNetworkProbe");
	engine->unregister_singleton("GlimraNetworkProbe");
	memdelete(probe);
}

} // namespace GlimraGodot
