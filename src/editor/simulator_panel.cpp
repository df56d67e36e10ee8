/*
 * Starts, watches and drives glimra-sim from a panel whose state decides which buttons work and
 * which answers count. Start first asks the port for a status: a valid one leads to USING_OTHER,
 * anything else to launching a process in STARTING, which becomes RUNNING at its first valid
 * status. A one-second timer then polls both the process and the status command. State changes go
 * through _set_state, where STOPPED also ends the timer and drops unanswered commands.
 */
#include "simulator_panel.h"

#include "editor_colors.h"
#include "project_settings.h"
#include "simulator_control.h"
#include "simulator_launch.h"
#include "simulator_trigger_form.h"

#include <godot_cpp/classes/button.hpp>
#include <godot_cpp/classes/file_access.hpp>
#include <godot_cpp/classes/h_box_container.hpp>
#include <godot_cpp/classes/label.hpp>
#include <godot_cpp/classes/project_settings.hpp>
#include <godot_cpp/classes/text_server.hpp>
#include <godot_cpp/classes/timer.hpp>
#include <godot_cpp/classes/v_separator.hpp>
#include <godot_cpp/core/memory.hpp>
#include <godot_cpp/variant/array.hpp>
#include <godot_cpp/variant/callable_method_pointer.hpp>

namespace godot {

namespace {

const char *const PORT_SETTING_PLACE = "Project Settings > Glimra > Debug > Simulator Port";

Label *add_label(Node *p_parent, const String &p_name) {
	Label *label = memnew(Label);
	label->set_name(p_name);
	label->set_autowrap_mode(TextServer::AUTOWRAP_WORD_SMART);
	p_parent->add_child(label);
	return label;
}

// An empty "sessions" array still counts as a status. Another web server that replies 200 without
// such an array is not taken for glimra-sim.
bool is_status(const SimulatorReply &p_reply) {
	return p_reply.is_success() && p_reply.answer.get("sessions", Variant()).get_type() == Variant::ARRAY;
}

// Linux says "Address already in use", Windows "Only one usage of each socket address".
bool says_port_busy(const String &p_line) {
	const String line = p_line.to_lower();
	return line.contains("in use") || line.contains("only one usage");
}

} // namespace

GlimraSimulatorPanel::GlimraSimulatorPanel() {
	set_name("GlimraSimulator");
}

void GlimraSimulatorPanel::_bind_methods() {
}

void GlimraSimulatorPanel::_notification(int p_what) {
	if (p_what == NOTIFICATION_READY) {
		_build_children();
	}
}

Button *GlimraSimulatorPanel::_add_button(Node *p_parent, const String &p_name, const String &p_tooltip) {
	Button *button = memnew(Button);
	button->set_name(p_name);
	button->set_text(p_name);
	button->set_tooltip_text(p_tooltip);
	p_parent->add_child(button);
	return button;
}

void GlimraSimulatorPanel::_build_children() {
	set_custom_minimum_size(Vector2(0, 180));
	mode_label = add_label(this, "Mode");
	mode_label->add_theme_color_override("font_color", FAILURE_COLOR);

	HBoxContainer *run_row = memnew(HBoxContainer);
	start_button = _add_button(run_row, "Start", "Start glimra-sim, the simulated Glimra service, for this project.");
	start_button->connect("pressed", callable_mp(this, &GlimraSimulatorPanel::_start));
	stop_button = _add_button(run_row, "Stop", "Stop the glimra-sim started here.");
	stop_button->connect("pressed", callable_mp(this, &GlimraSimulatorPanel::_stop));
	state_label = add_label(run_row, "State");
	state_label->set_h_size_flags(SIZE_EXPAND_FILL);
	add_child(run_row);
	message_label = add_label(this, "Message");

	HBoxContainer *columns = memnew(HBoxContainer);
	columns->set_v_size_flags(SIZE_EXPAND_FILL);
	VBoxContainer *seen = memnew(VBoxContainer);
	seen->set_h_size_flags(SIZE_EXPAND_FILL);
	sessions_label = add_label(seen, "Sessions");
	HBoxContainer *login_row = memnew(HBoxContainer);
	device_code_label = add_label(login_row, "DeviceCode");
	// A wrapping label beside a button needs the row's width, or it wraps after every letter.
	device_code_label->set_h_size_flags(SIZE_EXPAND_FILL);
	approve_button = _add_button(login_row, "Approve", "Log the waiting game in, as if the streamer had entered its code.");
	approve_button->connect("pressed", callable_mp(this, &GlimraSimulatorPanel::_approve));
	seen->add_child(login_row);
	HBoxContainer *connection_row = memnew(HBoxContainer);
	drop_button = _add_button(connection_row, "Drop", "Close every live-event connection; the game connects again on its own.");
	drop_button->connect("pressed", callable_mp(this, &GlimraSimulatorPanel::_drop));
	reconnect_button = _add_button(connection_row, "Reconnect", "Ask the newest live-event session to move to a new connection.");
	reconnect_button->connect("pressed", callable_mp(this, &GlimraSimulatorPanel::_reconnect));
	seen->add_child(connection_row);
	columns->add_child(seen);
	columns->add_child(memnew(VSeparator));
	trigger_form = memnew(GlimraSimulatorTriggerForm);
	trigger_form->set_name("Trigger");
	trigger_form->set_h_size_flags(SIZE_EXPAND_FILL);
	trigger_form->set_send_handler([this](const Dictionary &p_body) { _send("trigger", p_body); });
	columns->add_child(trigger_form);
	add_child(columns);

	control = memnew(GlimraSimulatorControl);
	add_child(control);
	refresh_timer = memnew(Timer);
	refresh_timer->set_wait_time(1.0);
	refresh_timer->connect("timeout", callable_mp(this, &GlimraSimulatorPanel::_refresh));
	add_child(refresh_timer);

	ProjectSettings::get_singleton()->connect("settings_changed", callable_mp(this, &GlimraSimulatorPanel::_on_settings_changed));
	_on_settings_changed();
	// This comes last because entering STOPPED uses the buttons, the form, the timer and the
	// control, which must all exist by now.
	_set_state(STOPPED, "glimra-sim is not running.");
}

// Called once while building and again whenever settings change. A setting that was never stored
// counts as off, so the warning shows.
void GlimraSimulatorPanel::_on_settings_changed() {
	const bool simulator_mode = ProjectSettings::get_singleton()->get_setting(GlimraGodot::SIMULATOR_SETTING, false);
	mode_label->set_text("Simulator mode is off: a game run from the editor talks to the live Glimra service, not to glimra-sim. Turn it on in Project Settings > Glimra > Debug > Simulator.");
	mode_label->set_visible(!simulator_mode);
}

String GlimraSimulatorPanel::_address() const {
	return "127.0.0.1:" + String::num_int64(port);
}

void GlimraSimulatorPanel::_set_state(State p_state, const String &p_text) {
	state = p_state;
	state_label->set_text(p_text);
	// Drop and Reconnect need a glimra-sim that has answered, so they stay disabled in STARTING,
	// while Stop already works there.
	const bool answering = state == RUNNING || state == USING_OTHER;
	start_button->set_disabled(state != STOPPED);
	stop_button->set_disabled(state == STOPPED || state == LOOKING);
	drop_button->set_disabled(!answering);
	reconnect_button->set_disabled(!answering);
	if (state == STOPPED) {
		refresh_timer->stop();
		control->cancel_all();
		// After cancel_all the status handler will never run to clear this flag; left true, it
		// would block every status request after the next start.
		status_pending = false;
		_forget_status();
	}
}

void GlimraSimulatorPanel::_show_message(const String &p_text, const Color &p_color) {
	message_label->set_text(p_text);
	message_label->add_theme_color_override("font_color", p_color);
}

// The labels go blank rather than saying that no game is connected, because without a glimra-sim
// nothing is known about games.
void GlimraSimulatorPanel::_forget_status() {
	sessions_label->set_text(String());
	device_code_label->set_text(String());
	approve_button->set_disabled(true);
	trigger_form->set_kinds(Array());
}

void GlimraSimulatorPanel::_show_status(const Dictionary &p_answer) {
	const Array sessions = p_answer.get("sessions", Array());
	// One session "a1" subscribed to "x" and "y" gives "1 session:" and, on the next line, "a1: x,
	// y".
	String text = sessions.is_empty() ? String("No game is connected.") : String::num_int64(sessions.size()) + (sessions.size() == 1 ? " session:" : " sessions:");
	for (int64_t i = 0; i < sessions.size(); ++i) {
		const Dictionary session = sessions[i];
		const PackedStringArray subscriptions = Array(session.get("subscriptions", Array()));
		text += "\n" + String(session.get("id", String())) + ": " + (subscriptions.is_empty() ? String("no subscriptions") : String(", ").join(subscriptions));
	}
	sessions_label->set_text(text);
	const Variant code = p_answer.get("device_code", Variant());
	// A missing or null device code is not a STRING, so it means that no login waits and Approve
	// stays disabled.
	const bool waiting = code.get_type() == Variant::STRING;
	device_code_label->set_text(waiting ? "Device code " + String(code) + " is waiting for approval." : String("No device code is waiting."));
	approve_button->set_disabled(!waiting);
}

void GlimraSimulatorPanel::_start() {
	if (state != STOPPED) {
		return;
	}
	// The port is read once per start and kept, so changing the setting later does not send
	// commands to a port where this glimra-sim is not listening.
	port = GlimraGodot::configured_simulator_port();
	message_label->set_text(String());
	// LOOKING must be set before sending: a request that fails at once calls _on_looked inside
	// send, and _on_looked ignores answers in any other state.
	_set_state(LOOKING, "Looking for glimra-sim at " + _address() + " ...");
	control->send(port, "status", Dictionary(), [this](const SimulatorReply &p_reply) { _on_looked(p_reply); });
}

void GlimraSimulatorPanel::_on_looked(const SimulatorReply &p_reply) {
	if (state != LOOKING) {
		return;
	}
	// This covers silence as well as a foreign program's answer. In the second case glimra-sim is
	// still launched, and its failure to take the port is reported through _on_exited.
	if (!is_status(p_reply)) {
		_launch();
		return;
	}
	_set_state(USING_OTHER, "A glimra-sim started outside the editor already answers at " + _address() + ": the panel uses it.");
	_show_status(p_reply.answer);
	_request_kinds();
	refresh_timer->start();
}

void GlimraSimulatorPanel::_launch() {
	const String path = simulator_binary_path();
	// Checked separately so that a missing file gets its own advice instead of the general message
	// for a failed start.
	if (!FileAccess::file_exists(path)) {
		_set_state(STOPPED, "glimra-sim is not running.");
		_show_message("glimra-sim is missing: there is no file at " + path + ". Reinstall the Glimra add-on.", FAILURE_COLOR);
		return;
	}
	const String client_id = ProjectSettings::get_singleton()->get_setting(GlimraGodot::CLIENT_ID_SETTING, String());
	if (!process.start(path, simulator_arguments(port, client_id, simulator_state_path()))) {
		_set_state(STOPPED, "glimra-sim is not running.");
		_show_message("glimra-sim could not be started from " + path + ".", FAILURE_COLOR);
		return;
	}
	_set_state(STARTING, "Starting glimra-sim at " + _address() + " ...");
	// From here _refresh decides: a valid status moves the panel to RUNNING, an early exit to
	// STOPPED.
	refresh_timer->start();
}

void GlimraSimulatorPanel::_stop() {
	// There is no process of ours to kill in this state; the panel only lets go of the port.
	if (state == USING_OTHER) {
		_set_state(STOPPED, "glimra-sim is not running.");
		_show_message("The panel no longer uses the glimra-sim at " + _address() + "; it was started outside the editor and keeps running.", SUCCESS_COLOR);
		return;
	}
	if (process.is_running()) {
		stop_simulator();
		_show_message("glimra-sim stopped.", SUCCESS_COLOR);
	}
}

void GlimraSimulatorPanel::stop_simulator() {
	process.stop();
	// Before the panel is ready its children are null, and _set_state would use them. The label is
	// the test for whether they were built.
	if (state_label) {
		_set_state(STOPPED, "glimra-sim is not running.");
	}
}

void GlimraSimulatorPanel::_refresh() {
	// poll returns true only on the call that finds the process gone, so an exit is reported once.
	// With USING_OTHER there is no process and it returns false.
	if (process.poll()) {
		_on_exited();
		return;
	}
	// One status request at a time: an answer may take longer than the timer's second, and
	// requests would otherwise pile up.
	if (status_pending || (state != STARTING && state != RUNNING && state != USING_OTHER)) {
		return;
	}
	// Set before sending, because an immediate failure runs _on_status inside send; set
	// afterwards, the flag would stay true and stop the polling.
	status_pending = true;
	control->send(port, "status", Dictionary(), [this](const SimulatorReply &p_reply) { _on_status(p_reply); });
}

void GlimraSimulatorPanel::_on_status(const SimulatorReply &p_reply) {
	status_pending = false;
	if (is_status(p_reply)) {
		if (state == STARTING) {
			_set_state(RUNNING, "glimra-sim runs at " + _address() + " (pid " + String::num_int64(process.get_pid()) + ").");
			_request_kinds();
		}
		_show_status(p_reply.answer);
	} else if (state == USING_OTHER && !p_reply.reached) {
		// Only silence ends the use of an outside glimra-sim. An answer that is not a status, such
		// as an HTTP 500, leaves the state and the shown sessions as they were.
		_set_state(STOPPED, "glimra-sim is not running.");
		_show_message("The glimra-sim at " + _address() + " stopped answering.", FAILURE_COLOR);
	}
	// One started here and not answering yet is still starting, or about to exit: the next poll tells.
}

void GlimraSimulatorPanel::_on_exited() {
	// The process keeps its error text after exiting, until the next start clears it.
	const String line = process.get_last_error_line();
	_set_state(STOPPED, "glimra-sim is not running.");
	if (says_port_busy(line)) {
		_show_message("Port " + String::num_int64(port) + " is busy: another program uses it, so glimra-sim could not start. Close that program, or choose another port in " + PORT_SETTING_PLACE + ".", FAILURE_COLOR);
		return;
	}
	// Killed by a signal, it has no exit code.
	const int64_t code = process.get_exit_code();
	const String exited = code >= 0 ? "glimra-sim exited (exit code " + String::num_int64(code) + ")" : String("glimra-sim exited");
	// With exit code 1 and the last line "bad state file" this reads "glimra-sim exited (exit code
	// 1): bad state file"; without a line it ends in a full stop.
	_show_message(line.is_empty() ? exited + String(".") : exited + String(": ") + line, FAILURE_COLOR);
}

// Asked once when a glimra-sim first answers, not at each refresh; STOPPED empties the list again.
void GlimraSimulatorPanel::_request_kinds() {
	control->send(port, "kinds", Dictionary(), [this](const SimulatorReply &p_reply) {
		if (p_reply.is_success()) {
			trigger_form->set_kinds(p_reply.answer.get("kinds", Array()));
		} else {
			_show_message("glimra-sim did not list its event kinds: " + (p_reply.reached ? p_reply.text() : String("no answer")) + ".", FAILURE_COLOR);
		}
	});
}

void GlimraSimulatorPanel::_send(const String &p_command, const Dictionary &p_body) {
	control->send(port, p_command, p_body, [this, p_command](const SimulatorReply &p_reply) {
		if (p_reply.is_success()) {
			_show_message(p_reply.text(), SUCCESS_COLOR);
		} else if (!p_reply.reached) {
			_show_message("glimra-sim did not answer " + p_command + ".", FAILURE_COLOR);
		} else {
			// An answer without JSON has no text, so the status code stands in: "glimra-sim
			// refused drop: HTTP 404".
			const String reason = p_reply.text().is_empty() ? "HTTP " + String::num_int64(p_reply.status) : p_reply.text();
			_show_message("glimra-sim refused " + p_command + ": " + reason, FAILURE_COLOR);
		}
		// Shows the command's effect without waiting for the timer, unless a status request is
		// already open. If the panel was stopped meanwhile, _refresh sends nothing.
		_refresh();
	});
}

void GlimraSimulatorPanel::_approve() {
	_send("approve", Dictionary());
}

void GlimraSimulatorPanel::_drop() {
	_send("drop", Dictionary());
}

void GlimraSimulatorPanel::_reconnect() {
	_send("reconnect", Dictionary());
}

} // namespace godot
