#pragma once

#include "glimra_task.h"

#include <godot_cpp/classes/object.hpp>
#include <godot_cpp/classes/ref.hpp>

#include <vector>

namespace godot {

// The engine singleton. Engine-side code reaches the newest instance through get_live_instance().
class Glimra : public Object {
	GDCLASS(Glimra, Object)

	static Glimra *live_instance;

	bool shut_down = false;
	std::vector<Ref<GlimraTask>> completed_tasks;

protected:
	static void _bind_methods();

public:
	static Glimra *get_live_instance();

	void queue_completed_task(const Ref<GlimraTask> &p_task);
	void shutdown();

	void on_main_loop_startup();
	void on_main_loop_shutdown();
	void pump_frame();

	Glimra();
	~Glimra();
};

} // namespace godot
