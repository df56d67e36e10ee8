@tool
extends RefCounted
## Checks the Glimra Simulator panel in the running editor: first against control_stand_in.py, a
## glimra-sim that already runs and answers with what the panel sent, then with the add-on's own
## glimra-sim, which the panel starts and stops. run.py sets the environment it reads.

const SIMULATOR_SETTING := "glimra/debug/simulator"
const PORT_SETTING := "glimra/debug/simulator_port"
const CLIENT_ID_SETTING := "glimra/auth/client_id"
const SIMULATOR_PATH := "res://addons/glimra/tools/glimra-sim"
const GREEN := Color(0.45, 0.85, 0.45)
const RED := Color(1.0, 0.45, 0.45)
const NOT_RUNNING := "glimra-sim is not running."
# llvmpipe draws the editor slowly, and the panel looks at glimra-sim once a second.
const ANSWER_SECONDS := 20

## The dock's checks, which count the failures and own the helpers both use.
var checks  # dock_checks.gd, whose helpers are called by name
var tree: SceneTree


func _init(p_checks: EditorPlugin) -> void:
	checks = p_checks
	tree = p_checks.get_tree()


func run() -> void:
	var panel := _find_panel()
	if panel == null:
		checks._fail("no Glimra Simulator panel in the editor")
		return
	_check_bottom_panel_button()
	await _check_simulator_mode_note(panel)
	await _check_with_a_running_simulator(panel)
	await _check_start_failures(panel)
	await _check_own_simulator(panel)
	await _check_exit_is_noticed(panel)
	await _check_stops_with_plugin(panel)
	ProjectSettings.set_setting(SIMULATOR_SETTING, false)


# Opens the panel, as a click on its button does.
func _check_bottom_panel_button() -> void:
	for button in EditorInterface.get_base_control().find_children("*", "Button", true, false):
		if button.text == "Glimra Simulator":
			button.button_pressed = true
			print("PASS: a bottom panel button titled Glimra Simulator")
			return
	checks._fail("no bottom panel button titled Glimra Simulator")


func _check_simulator_mode_note(panel: Control) -> void:
	var note := panel.find_child("Mode", true, false) as Label
	ProjectSettings.set_setting(SIMULATOR_SETTING, false)
	await checks._frames(3)
	checks._expect(note.visible, true, "the note while simulator mode is off")
	checks._expect(note.text, "Simulator mode is off: a game run from the editor talks to the live Glimra service, not to glimra-sim. Turn it on in Project Settings > Glimra > Debug > Simulator.", "the simulator mode note")
	ProjectSettings.set_setting(SIMULATOR_SETTING, true)
	await checks._frames(3)
	checks._expect(note.visible, false, "the note once simulator mode is on")


# The stand-in answers status and kinds with fixed answers and every other command with what it got.
func _check_with_a_running_simulator(panel: Control) -> void:
	var port := OS.get_environment("GLIMRA_PANEL_STAND_IN_PORT").to_int()
	ProjectSettings.set_setting(PORT_SETTING, port)
	_press(panel, "Start")
	await _wait_for_text(panel, "State", "A glimra-sim started outside the editor already answers at 127.0.0.1:%d: the panel uses it." % port, "state with a glimra-sim already running")
	checks._expect(_text(panel, "Sessions"), "2 sessions:\nsession-a: channel.cheer, channel.follow\nsession-b: no subscriptions", "sessions")
	checks._expect(_text(panel, "DeviceCode"), "Device code WDJB-MJHT is waiting for approval.", "device code")
	checks._expect((panel.find_child("Approve", true, false) as Button).disabled, false, "Approve with a code waiting")
	var kind := panel.find_child("Kind", true, false) as OptionButton
	await _wait_until(func() -> bool: return kind.item_count == 2)
	checks._expect([kind.get_item_text(0), kind.get_item_text(1)], ["cheer", "raid"], "kinds offered")
	checks._expect([_text(panel, "user"), _text(panel, "bits")], ["viewer1", "100"], "the first kind's fields at their defaults")

	# [kind, field values typed, message shown, colour]
	var sends := [
		[0, {}, 'received trigger {"fields": {"bits": 100, "user": "viewer1"}, "kind": "cheer"}', GREEN],
		[0, {"bits": " 500 ", "user": "viewer 2"}, 'received trigger {"fields": {"bits": 500, "user": "viewer 2"}, "kind": "cheer"}', GREEN],
		[1, {"viewers": "40"}, 'received trigger {"fields": {"viewers": 40}, "kind": "raid"}', GREEN],
		[0, {"bits": "lots"}, 'glimra-sim refused trigger: --bits must be a whole number, not "lots"', RED],
	]
	for send in sends:
		kind.select(send[0])
		kind.item_selected.emit(send[0])
		for field in send[1]:
			(panel.find_child(field, true, false) as LineEdit).text = send[1][field]
		_press(panel, "Send")
		await _wait_for_message(panel, send[2], send[3])
	for button in ["Approve", "Drop", "Reconnect"]:
		_press(panel, button)
		await _wait_for_message(panel, "received %s {}" % button.to_lower(), GREEN)

	_press(panel, "Stop")
	await _wait_for_message(panel, "The panel no longer uses the glimra-sim at 127.0.0.1:%d; it was started outside the editor and keeps running." % port, GREEN)
	checks._expect(_text(panel, "State"), NOT_RUNNING, "state after stopping to use it")
	checks._expect([_text(panel, "Sessions"), kind.item_count], ["", 0], "status and forms after stopping to use it")


func _check_start_failures(panel: Control) -> void:
	ProjectSettings.set_setting(PORT_SETTING, OS.get_environment("GLIMRA_PANEL_FREE_PORT").to_int())
	var path := ProjectSettings.globalize_path(SIMULATOR_PATH)
	DirAccess.rename_absolute(path, path + ".away")
	_press(panel, "Start")
	await _wait_for_message(panel, "glimra-sim is missing: there is no file at %s. Reinstall the Glimra add-on." % path, RED)
	DirAccess.rename_absolute(path + ".away", path)

	# An HTTP server that is no glimra-sim holds the port: glimra-sim cannot listen there.
	var busy := OS.get_environment("GLIMRA_TEST_PORT").to_int()
	ProjectSettings.set_setting(PORT_SETTING, busy)
	_press(panel, "Start")
	await _wait_for_message(panel, "Port %d is busy: another program uses it, so glimra-sim could not start. Close that program, or choose another port in Project Settings > Glimra > Debug > Simulator Port." % busy, RED)
	checks._expect(_text(panel, "State"), NOT_RUNNING, "state after the port was busy")


func _check_own_simulator(panel: Control) -> void:
	var port := OS.get_environment("GLIMRA_PANEL_FREE_PORT").to_int()
	ProjectSettings.set_setting(PORT_SETTING, port)
	await _start(panel, port)
	checks._expect(_text(panel, "Sessions"), "No game is connected.", "sessions of a fresh glimra-sim")
	checks._expect(_text(panel, "DeviceCode"), "No device code is waiting.", "device code of a fresh glimra-sim")
	checks._expect((panel.find_child("Approve", true, false) as Button).disabled, true, "Approve with no code waiting")
	var kind := panel.find_child("Kind", true, false) as OptionButton
	await _wait_until(func() -> bool: return kind.item_count > 0)
	checks._expect([kind.item_count, kind.get_item_text(0)], [13, "cheer"], "glimra-sim's kinds offered")

	# It serves the project's Client ID.
	var code := await _device_code(port, ProjectSettings.get_setting(CLIENT_ID_SETTING))
	checks._expect(code != "", true, "a device code for the project's Client ID")
	await _wait_for_text(panel, "DeviceCode", "Device code %s is waiting for approval." % code, "device code while a game waits")
	_press(panel, "Approve")
	await _wait_for_message(panel, "approved %s for user sim-streamer" % code, GREEN)
	checks._expect(FileAccess.file_exists("res://.godot/glimra_simulator_state.json"), true, "the state file keeps the login")
	_press(panel, "Send")
	await _wait_for_message(panel, "sent channel.cheer to 0 subscriptions (no session has subscribed to it)", GREEN)
	_press(panel, "Reconnect")
	await _wait_for_message(panel, "glimra-sim refused reconnect: no session is connected", RED)

	_press(panel, "Stop")
	await _wait_for_message(panel, "glimra-sim stopped.", GREEN)
	checks._expect(_text(panel, "State"), NOT_RUNNING, "state after Stop")
	await _port_refused(port)


func _check_exit_is_noticed(panel: Control) -> void:
	var port := OS.get_environment("GLIMRA_PANEL_FREE_PORT").to_int()
	var pid := await _start(panel, port)
	OS.kill(pid)
	await _wait_for_message(panel, "glimra-sim exited.", RED)
	checks._expect(_text(panel, "State"), NOT_RUNNING, "state after glimra-sim was killed")


# The plug-in leaves the editor and comes back, as when the add-on is reloaded.
func _check_stops_with_plugin(panel: Control) -> void:
	var port := OS.get_environment("GLIMRA_PANEL_FREE_PORT").to_int()
	await _start(panel, port)
	var plugin: Node = null
	for node in tree.root.find_children("*", "", true, false):
		if node.is_class("GlimraEditorPlugin"):
			plugin = node
	var editor := plugin.get_parent()
	editor.remove_child(plugin)
	await _port_refused(port)
	await checks._frames(3)
	checks._expect(is_instance_valid(panel), false, "the panel is freed when the plug-in leaves")
	editor.add_child(plugin)
	await checks._frames(3)
	var again := _find_panel()
	checks._expect(again != null and _text(again, "State") == NOT_RUNNING, true, "a stopped panel after the plug-in came back")


# Starts the add-on's glimra-sim from the panel; returns its pid.
func _start(panel: Control, port: int) -> int:
	_press(panel, "Start")
	var running := "glimra-sim runs at 127.0.0.1:%d (pid " % port
	await _wait_until(func() -> bool: return _text(panel, "State").begins_with(running))
	checks._expect(_text(panel, "State").begins_with(running), true, "state once started: " + _text(panel, "State") + " " + _text(panel, "Message"))
	return _text(panel, "State").trim_prefix(running).to_int()


# Asks glimra-sim for a device code as a game does; returns its user code, or "" when refused.
func _device_code(port: int, client_id: String) -> String:
	var request := HTTPRequest.new()
	tree.root.add_child(request)
	request.request("http://127.0.0.1:%d/oauth2/device" % port, ["Content-Type: application/x-www-form-urlencoded"], HTTPClient.METHOD_POST, "client_id=%s&scopes=bits:read" % client_id)
	var answer: Array = await request.request_completed
	request.queue_free()
	var parsed = JSON.parse_string(answer[3].get_string_from_utf8()) if answer[1] == 200 else null
	return parsed.user_code if parsed is Dictionary else ""


func _find_panel() -> Control:
	for node in EditorInterface.get_base_control().find_children("*", "", true, false):
		if node.is_class("GlimraSimulatorPanel"):
			return node
	return null


func _text(panel: Control, name: String) -> String:
	var node := panel.find_child(name, true, false)
	return node.text if node != null else "<no %s>" % name


# As a click does; Godot's pressed signal is what the panel listens to.
func _press(panel: Control, name: String) -> void:
	(panel.find_child(name, true, false) as Button).pressed.emit()


func _wait_until(condition: Callable) -> void:
	var deadline := Time.get_ticks_msec() + ANSWER_SECONDS * 1000
	while not condition.call() and Time.get_ticks_msec() < deadline:
		await tree.process_frame


func _wait_for_text(panel: Control, name: String, text: String, what: String) -> void:
	await _wait_until(func() -> bool: return _text(panel, name) == text)
	checks._expect(_text(panel, name), text, what)


func _wait_for_message(panel: Control, text: String, color: Color) -> void:
	await _wait_for_text(panel, "Message", text, "message " + text)
	var shown := (panel.find_child("Message", true, false) as Label).get_theme_color("font_color")
	if not shown.is_equal_approx(color):
		checks._fail("colour of '%s': expected %s, got %s" % [text, color, shown])


# A killed process's port closes a moment after the kill returns; the check must not race it.
func _port_refused(port: int) -> void:
	var deadline := Time.get_ticks_msec() + ANSWER_SECONDS * 1000
	while Time.get_ticks_msec() < deadline:
		var probe := StreamPeerTCP.new()
		probe.connect_to_host("127.0.0.1", port)
		probe.poll()
		while probe.get_status() == StreamPeerTCP.STATUS_CONNECTING:
			await tree.process_frame
			probe.poll()
		if probe.get_status() == StreamPeerTCP.STATUS_ERROR:
			print("PASS: port %d refused" % port)
			return
		probe.disconnect_from_host()
		await tree.process_frame
	checks._fail("port %d still answers after glimra-sim should have stopped" % port)
