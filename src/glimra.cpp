#include "glimra.h"

#include <godot_cpp/core/class_db.hpp>

namespace godot {

Glimra *Glimra::live_instance = nullptr;

void Glimra::_bind_methods() {
}

Glimra *Glimra::get_live_instance() {
	return live_instance;
}

void Glimra::queue_completed_task(const Ref<GlimraTask> &p_task) {
	completed_tasks.push_back(p_task);
}

// Tasks still waiting for their announcement are dropped unannounced.
void Glimra::shutdown() {
	if (shut_down) {
		return;
	}
	shut_down = true;
	completed_tasks.clear();
}

// The library starts here once the core is wired in.
void Glimra::on_main_loop_startup() {
}

void Glimra::on_main_loop_shutdown() {
	shutdown();
}

// Tasks finished while announcing wait for the next frame, so each frame announces a closed batch.
void Glimra::pump_frame() {
	if (completed_tasks.empty()) {
		return;
	}
	std::vector<Ref<GlimraTask>> finished;
	finished.swap(completed_tasks);
	for (const Ref<GlimraTask> &task : finished) {
		task->emit_completed();
	}
}

Glimra::Glimra() {
	live_instance = this;
}

Glimra::~Glimra() {
	if (live_instance == this) {
		live_instance = nullptr;
	}
	shutdown();
}

} // namespace godot
