/*
 * Declares a node that counts time down, with the scene tree step as a friend so that it can reach
 * the private members.
 */
#pragma once

#include <godot_cpp/classes/node.hpp>
#include <godot_cpp/core/class_db.hpp>

namespace standin::internal {
// Declared before the class because a friend declaration with a qualified name must refer to a
// function that is already known.
void process_scene_tree();
}

namespace godot {

class Timer : public Node {
	GDEXTENSION_CLASS(Timer, Node)

	double wait_time = 1.0;
	bool one_shot = false;
	bool autostart = false;
	bool paused = false;
	// Starts out negative, which no running countdown of a positive wait time begins with.
	double time_left = -1.0;

	friend void standin::internal::process_scene_tree();
	void _advance(double p_delta);

protected:
	void _dispatch_notification(int p_what, bool p_reversed) override;

public:
	enum TimerProcessCallback {
		TIMER_PROCESS_PHYSICS = 0,
		TIMER_PROCESS_IDLE = 1,
	};

	void set_wait_time(double p_time_sec);
	double get_wait_time() const;
	void set_one_shot(bool p_enable);
	bool is_one_shot() const;
	void set_autostart(bool p_enable);
	bool has_autostart() const;
	void start(double p_time_sec = -1);
	void stop();
	void set_paused(bool p_paused);
	bool is_paused() const;
	bool is_stopped() const;
	double get_time_left() const;
};

} // namespace godot

VARIANT_ENUM_CAST(Timer::TimerProcessCallback);
