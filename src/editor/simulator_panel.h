#pragma once

#include "simulator_process.h"

#include <godot_cpp/classes/v_box_container.hpp>
#include <godot_cpp/core/class_db.hpp>
#include <godot_cpp/variant/color.hpp>
#include <godot_cpp/variant/dictionary.hpp>
#include <godot_cpp/variant/string.hpp>

namespace godot {

class Button;
class GlimraSimulatorControl;
class GlimraSimulatorTriggerForm;
class Label;
class Timer;
struct SimulatorReply;

// The bottom panel that runs glimra-sim for the project, shows what it sees and makes it send events,
// so that a game in simulator mode can be tried without a shell.
class GlimraSimulatorPanel : public VBoxContainer {
	GDCLASS(GlimraSimulatorPanel, VBoxContainer)

	enum State {
		STOPPED,
		// Asking whether a glimra-sim already answers at the port.
		LOOKING,
		STARTING,
		// Started here and answering.
		RUNNING,
		// Started elsewhere: used, never stopped from here.
		USING_OTHER,
	};

	State state = STOPPED;
	int64_t port = 0;
	bool status_pending = false;
	SimulatorProcess process;

	Label *mode_label = nullptr;
	Button *start_button = nullptr;
	Button *stop_button = nullptr;
	Label *state_label = nullptr;
	Label *message_label = nullptr;
	Label *sessions_label = nullptr;
	Label *device_code_label = nullptr;
	Button *approve_button = nullptr;
	Button *drop_button = nullptr;
	Button *reconnect_button = nullptr;
	GlimraSimulatorTriggerForm *trigger_form = nullptr;
	GlimraSimulatorControl *control = nullptr;
	Timer *refresh_timer = nullptr;

	void _build_children();
	Button *_add_button(Node *p_parent, const String &p_name, const String &p_tooltip);
	void _set_state(State p_state, const String &p_text);
	void _show_message(const String &p_text, const Color &p_color);
	void _show_status(const Dictionary &p_answer);
	void _forget_status();
	String _address() const;

	void _on_settings_changed();
	void _start();
	void _on_looked(const SimulatorReply &p_reply);
	void _launch();
	void _stop();
	void _refresh();
	void _on_status(const SimulatorReply &p_reply);
	void _on_exited();
	void _request_kinds();
	void _send(const String &p_command, const Dictionary &p_body);
	void _approve();
	void _drop();
	void _reconnect();

protected:
	static void _bind_methods();
	void _notification(int p_what);

public:
	GlimraSimulatorPanel();

	// Stops the glimra-sim started here: the editor closes or the plug-in leaves.
	void stop_simulator();
};

} // namespace godot
