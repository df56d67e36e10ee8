/*
 * Gives scripts direct control over tasks, polls and predictions that a core operation would
 * otherwise drive. The bound methods hand their arguments straight to GlimraTask, GlimraPoll and
 * GlimraPrediction and keep no state, so the order and number of completions are up to the test. A
 * pair of free functions creates the singleton and later frees it.
 */
#include "testing/task_probe.h"

#include <godot_cpp/classes/engine.hpp>
#include <godot_cpp/core/class_db.hpp>
#include <godot_cpp/core/memory.hpp>

namespace godot {

void GlimraTaskProbe::_bind_methods() {
	ClassDB::bind_method(D_METHOD("create_task", "operation"), &GlimraTaskProbe::create_task);
	ClassDB::bind_method(D_METHOD("resolve_task", "task", "result"), &GlimraTaskProbe::resolve_task);
	ClassDB::bind_method(D_METHOD("reject_task", "task", "error"), &GlimraTaskProbe::reject_task);
	ClassDB::bind_method(D_METHOD("track_poll", "info"), &GlimraTaskProbe::track_poll);
	ClassDB::bind_method(D_METHOD("track_prediction", "info"), &GlimraTaskProbe::track_prediction);
}

Ref<GlimraTask> GlimraTaskProbe::create_task(const String &p_operation) {
	return GlimraTask::create(p_operation);
}

void GlimraTaskProbe::resolve_task(const Ref<GlimraTask> &p_task, const Variant &p_result) {
	p_task->resolve(p_result);
}

void GlimraTaskProbe::reject_task(const Ref<GlimraTask> &p_task, const String &p_error) {
	p_task->reject(p_error);
}

Ref<GlimraPoll> GlimraTaskProbe::track_poll(const Ref<GlimraPollInfo> &p_info) {
	return GlimraPoll::create(p_info);
}

Ref<GlimraPrediction> GlimraTaskProbe::track_prediction(const Ref<GlimraPredictionInfo> &p_info) {
	return GlimraPrediction::create(p_info);
}

} // namespace godot

namespace GlimraGodot {

void register_task_probe() {
	GDREGISTER_INTERNAL_CLASS(godot::GlimraTaskProbe);
	// The class is registered first, because an instance can be created only once ClassDB knows
	// its class.
	godot::Engine::get_singleton()->register_singleton("GlimraTaskProbe", memnew(godot::GlimraTaskProbe));
}

void unregister_task_probe() {
	godot::Engine *engine = godot::Engine::get_singleton();
	// The pointer is fetched before the name disappears; Engine does not free it, so memdelete has
	// to follow.
	godot::Object *probe = engine->get_singleton("GlimraTaskProbe");
	engine->unregister_singleton("GlimraTaskProbe");
	memdelete(probe);
}

} // namespace GlimraGodot
