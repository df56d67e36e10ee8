@tool
extends EditorPlugin
## Checks the Glimra dock as a developer meets it in the editor, against glimra-sim, then the
## Glimra Simulator panel (panel_checks.gd), and quits with the number of failed checks as the
## exit code. run.py sets the environment it reads.

const PanelChecks := preload("panel_checks.gd")
const GREEN := Color(0.45, 0.85, 0.45)
const RED := Color(1.0, 0.45, 0.45)
const CLIENT_ID_SETTING := "glimra/auth/client_id"
const PROXY_SETTING := "glimra/debug/use_relayo_proxy"
const SIMULATOR_SETTING := "glimra/debug/simulator"
const SIMULATOR_PORT_SETTING := "glimra/debug/simulator_port"
# llvmpipe draws the editor slowly; an answer from glimra-sim comes well within this.
const ANSWER_FRAMES := 600
# The dock gives up on a check after five seconds.
const ANSWER_SECONDS := 20

var failures := 0


func _enter_tree() -> void:
	_run.call_deferred()


func _run() -> void:
	await _frames(10)
	var dock := _find_dock()
	if dock == null:
		_fail("no Glimra dock in the editor")
	else:
		await _check_dock(dock)
	await PanelChecks.new(self).run()
	get_tree().quit(failures)


func _check_dock(dock: Control) -> void:
	_check_docked(dock)
	_check_controls(dock)
	_expect(Glimra.is_initialized(), false, "the editor's library waits for a call that needs it")
	var version := OS.get_environment("GLIMRA_EXPECTED_VERSION")
	_expect(dock.get_child(10).text, "Plugin version: " + version, "plug-in version label")
	# The core's version names its build, and no build identifier is stamped into it.
	_expect(dock.get_child(11).text, "Installed core library: %s-unknown" % version, "core version label")
	var slot := dock.get_parent() as TabContainer
	slot.current_tab = slot.get_tab_idx_from_control(dock)
	await _expect_status(dock, "start", "Status: Enter your Client ID.", RED)
	await _screenshot(dock, "dock-before-check.png")
	# Laid out now that its tab shows.
	_check_link_is_level_with_button(dock.get_child(4))

	var field := dock.get_child(2) as LineEdit
	var client_id := OS.get_environment("GLIMRA_DOCK_CHECK_CLIENT_ID")
	_type(field, "  " + client_id + " ")
	_expect(ProjectSettings.get_setting(CLIENT_ID_SETTING), client_id, "the stored Client ID, trimmed")
	_expect(dock.get_child(3).text, "Status: Checking ...", "status while checking")
	await _expect_status(dock, "a registered Client ID", "Status: Client ID is valid!", GREEN)
	_expect(FileAccess.get_file_as_string("res://project.godot").contains('auth/client_id="%s"' % client_id), true, "the project file holds the ID once typing paused")
	await _screenshot(dock, "dock-after-check.png")

	field.select_all()
	_type(field, "unknown-id")
	await _expect_status(dock, "an unknown Client ID", "Status: Please enter a valid Client ID!", RED)

	await _check_answers_glimra_sim_never_gives(dock)

	_empty_field(field)
	_expect(ProjectSettings.get_setting(CLIENT_ID_SETTING), "", "the stored Client ID once the field is emptied")
	await _expect_status(dock, "an emptied field", "Status: Enter your Client ID.", RED)
	await _check_outside_changes(dock, client_id)
	await _check_singleton_follows_the_setting(client_id)

	OS.kill(OS.get_environment("GLIMRA_SIM_PID").to_int())
	await _port_refused(OS.get_environment("GLIMRA_TEST_SIM_PORT").to_int())
	(dock.get_child(4).get_child(0) as Button).pressed.emit()
	await _expect_status(dock, "glimra-sim went down", "Status: Unable to check the Client ID (network error 2).", RED)

	await _check_proxy_box(dock.get_child(6) as CheckBox)
	await _check_simulator_box(dock.get_child(7) as CheckBox, dock.get_child(8) as Label)
	await _check_leaves_with_plugin(dock)


func _check_docked(dock: Control) -> void:
	var slot := dock.get_parent() as TabContainer
	if slot == null or slot.get_node_or_null("Inspector") == null:
		_fail("the dock is not in the slot of the Inspector (upper right): " + str(dock.get_parent()))
		return
	_expect(slot.get_tab_title(slot.get_tab_idx_from_control(dock)), "Glimra", "tab title")


# What the dock holds, child by child: [child, property, value].
func _check_controls(dock: Control) -> void:
	_expect(dock.get_child_count(), 14, "children of the dock")
	_expect(dock.get_theme_constant("separation"), 6, "separation")
	var row := dock.get_child(4)
	var cases := [
		[dock.get_child(0), "text", "Glimra SDK"],
		[dock.get_child(1), "text", "Client ID"],
		[dock.get_child(2), "placeholder_text", "Go to dev.glimra.com to get a Client ID"],
		[dock.get_child(2), "tooltip_text", "Your application's Client ID from the Glimra developer console.\nSaved as the glimra/auth/client_id project setting."],
		[dock.get_child(3), "autowrap_mode", TextServer.AUTOWRAP_WORD_SMART],
		[row.get_child(0), "text", "Test Client ID"],
		[row.get_child(0), "tooltip_text", "Check the Client ID against Glimra now."],
		[row.get_child(1), "text", "Go to dev.glimra.com"],
		[row.get_child(1), "uri", "https://dev.glimra.com/console/apps"],
		[row.get_child(1), "tooltip_text", "Register your application and get a Client ID."],
		[dock.get_child(6), "text", "Use Relayo Proxy (debugging)"],
		[dock.get_child(7), "text", "Simulator mode (offline)"],
		[dock.get_child(7), "button_pressed", true],
		[dock.get_child(8), "visible", true],
		[dock.get_child(8), "text", "Games started from the editor use glimra-sim at 127.0.0.1:%s, and the Client ID check asks it." % OS.get_environment("GLIMRA_TEST_SIM_PORT")],
		[dock.get_child(12), "timeout", 5.0],
		[dock.get_child(13), "one_shot", true],
		[dock.get_child(13), "wait_time", 0.6],
	]
	for each in cases:
		_expect(each[0].get(each[1]), each[2], "%s %s" % [each[0].get_class(), each[1]])


# The loopback server stands in for the identity host (the simulator's port is read at each check):
# an ID it knows only when sent percent-encoded with the dock's headers, a 503, and no answer at all.
func _check_answers_glimra_sim_never_gives(dock: Control) -> void:
	ProjectSettings.set_setting(SIMULATOR_PORT_SETTING, OS.get_environment("GLIMRA_TEST_PORT").to_int())
	var field := dock.get_child(2) as LineEdit
	var cases := [
		["my id&x=1", "Status: Client ID is valid!", GREEN],
		["answers-503", "Status: Unable to check the Client ID (HTTP 503).", RED],
		["never-answers", "Status: Unable to check the Client ID (network error 13).", RED],
	]
	for each in cases:
		field.select_all()
		_type(field, each[0])
		await _expect_status(dock, "the ID " + each[0], each[1], each[2])
	# A press while a check is unanswered cancels it: past its timeout the second's answer stands.
	var test_button := dock.get_child(4).get_child(0) as Button
	field.text = "never-answers"
	test_button.pressed.emit()
	field.text = "my id&x=1"
	test_button.pressed.emit()
	await _expect_status(dock, "a second press", "Status: Client ID is valid!", GREEN)
	await get_tree().create_timer(6.0).timeout
	_expect(dock.get_child(3).text, "Status: Client ID is valid!", "status after the first check's timeout")
	ProjectSettings.set_setting(SIMULATOR_PORT_SETTING, OS.get_environment("GLIMRA_TEST_SIM_PORT").to_int())


# A change made elsewhere (the Project Settings dialog) reaches the field, unless the developer is
# typing there.
func _check_outside_changes(dock: Control, client_id: String) -> void:
	var field := dock.get_child(2) as LineEdit
	field.release_focus()
	ProjectSettings.set_setting(CLIENT_ID_SETTING, client_id)
	await _expect_status(dock, "the setting changed elsewhere", "Status: Client ID is valid!", GREEN)
	_expect(field.text, client_id, "the field after the setting changed elsewhere")
	field.grab_focus()
	ProjectSettings.set_setting(CLIENT_ID_SETTING, "elsewhere")
	await _frames(3)
	_expect(field.text, client_id, "the field being typed in after the setting changed elsewhere")
	ProjectSettings.set_setting(CLIENT_ID_SETTING, client_id)
	await _frames(3)


# The editor's library starts on the first call that needs it and follows the setting until a
# script sets an ID. glimra-sim gives a device code only to the ID it serves, which shows the ID the
# running core sends: [step, new setting, Glimra's ID, a code given].
func _check_singleton_follows_the_setting(client_id: String) -> void:
	var state: GlimraTask = Glimra.get_auth_state()
	_expect(Glimra.is_initialized(), true, "the library runs after the first call that needs it")
	if state.wait() is Signal:
		await state.completed
	var steps := [
		["the setting changed", " unknown-id ", "unknown-id", false],
		["a script set the ID", "", client_id, true],
		["the setting changed after the script", "edited-again", client_id, true],
	]
	for step in steps:
		if step[1] == "":
			Glimra.set_client_id(" %s " % client_id)
		else:
			ProjectSettings.set_setting(CLIENT_ID_SETTING, step[1])
			await _frames(3)
		_expect(Glimra.get_client_id(), step[2], "Glimra's Client ID after " + step[0])
		var login: GlimraTask = Glimra.get_authentication_info([Glimra.OAUTH_SCOPE_BITS_READ])
		if login.wait() is Signal:
			await login.completed
		_expect(login.result != null, step[3], "a device code for the ID after %s (%s)" % [step[0], login.error])
	# Stops polling for the codes before glimra-sim goes down.
	Glimra.shutdown()
	ProjectSettings.set_setting(CLIENT_ID_SETTING, client_id)
	await _frames(3)


# A link is shorter than a button and draws its text at its top; in one row their texts must stand
# on one line.
func _check_link_is_level_with_button(row: Control) -> void:
	var button := (row.get_child(0) as Control).get_global_rect().get_center().y
	var link_button := row.get_child(1) as Control
	var link := link_button.global_position.y + link_button.get_combined_minimum_size().y / 2
	if absf(button - link) > 1.0:
		_fail("the link's text is centred at y %.1f, the Test button's at %.1f" % [link, button])
	else:
		print("PASS: the link is level with the Test button")


func _check_proxy_box(proxy: CheckBox) -> void:
	proxy.button_pressed = true
	_expect(ProjectSettings.get_setting(PROXY_SETTING), true, "proxy setting after the box is ticked")
	ProjectSettings.set_setting(PROXY_SETTING, false)
	await _frames(3)
	_expect(proxy.button_pressed, false, "proxy box after the setting is cleared elsewhere")


# Off, the dock no longer shows the simulator; turned on elsewhere, it does again.
func _check_simulator_box(simulator: CheckBox, shown: Label) -> void:
	simulator.button_pressed = false
	_expect([ProjectSettings.get_setting(SIMULATOR_SETTING), shown.visible], [false, false], "simulator setting and note after the box is cleared")
	ProjectSettings.set_setting(SIMULATOR_SETTING, true)
	await _frames(3)
	_expect([simulator.button_pressed, shown.visible], [true, true], "simulator box and note after the setting is set elsewhere")


# The plug-in leaves the editor and comes back, as when the add-on is reloaded.
func _check_leaves_with_plugin(dock: Control) -> void:
	var plugin := _find_glimra_plugin()
	if plugin == null:
		_fail("no GlimraEditorPlugin in the editor")
		return
	var editor := plugin.get_parent()
	editor.remove_child(plugin)
	await _frames(3)
	_expect(is_instance_valid(dock), false, "the dock is freed when the plug-in leaves")
	_expect(_find_dock(), null, "no Glimra dock once the plug-in left")
	editor.add_child(plugin)
	await _frames(3)
	var again := _find_dock()
	if again == null:
		_fail("no Glimra dock after the plug-in came back")
	else:
		_check_docked(again)


func _find_dock() -> Control:
	for node in EditorInterface.get_base_control().find_children("Glimra", "", true, false):
		if node.is_class("GlimraSettingsDock"):
			return node
	return null


func _find_glimra_plugin() -> Node:
	for node in get_tree().root.find_children("*", "", true, false):
		if node.is_class("GlimraEditorPlugin"):
			return node
	return null


# Character by character, as typing changes the field. Key events pushed into the editor's window
# never reach the field under Xvfb, so the field announces each change itself, as a keystroke does.
func _type(field: LineEdit, text: String) -> void:
	field.grab_focus()
	var typed := field.text.substr(0, field.get_selection_from_column()) if field.has_selection() else field.text
	for character in text:
		typed += character
		field.text = typed
		field.text_changed.emit(typed)


# As deleting the last character does.
func _empty_field(field: LineEdit) -> void:
	field.grab_focus()
	field.clear()
	field.text_changed.emit("")


func _expect_status(dock: Control, step: String, text: String, color: Color) -> void:
	var status := dock.get_child(3) as Label
	var deadline := Time.get_ticks_msec() + ANSWER_SECONDS * 1000
	while status.text != text and Time.get_ticks_msec() < deadline:
		await get_tree().process_frame
	_expect(status.text, text, "status after " + step)
	var shown := status.get_theme_color("font_color")
	if not (status.has_theme_color_override("font_color") and shown.is_equal_approx(color)):
		_fail("status colour of '%s': expected %s, got %s" % [text, color, shown])


# The dock's slot from its tab bar down to the dock's last line, as a PNG in the folder run.py names.
func _screenshot(dock: Control, file_name: String) -> void:
	await RenderingServer.frame_post_draw
	var shown := (dock.get_parent() as Control).get_global_rect()
	shown.end.y = (dock.get_child(9) as Control).get_global_rect().end.y + 12
	var image := get_viewport().get_texture().get_image().get_region(Rect2i(shown))
	var path := OS.get_environment("GLIMRA_SCREENSHOTS").path_join(file_name)
	if image.save_png(path) != OK:
		_fail("could not save " + path)
	else:
		print("Screenshot: " + path)


# A killed process's port closes a moment after the kill returns; the check must not race it.
func _port_refused(port: int) -> void:
	for attempt in ANSWER_FRAMES:
		var probe := StreamPeerTCP.new()
		probe.connect_to_host("127.0.0.1", port)
		probe.poll()
		while probe.get_status() == StreamPeerTCP.STATUS_CONNECTING:
			await get_tree().process_frame
			probe.poll()
		if probe.get_status() == StreamPeerTCP.STATUS_ERROR:
			return
		probe.disconnect_from_host()
	_fail("glimra-sim's port still answers after it was killed")


func _frames(count: int) -> void:
	for frame in count:
		await get_tree().process_frame


func _expect(actual: Variant, expected: Variant, what: String) -> void:
	if typeof(actual) != typeof(expected) or actual != expected:
		_fail("%s: expected %s, got %s" % [what, var_to_str(expected), var_to_str(actual)])
	else:
		print("PASS: %s" % what)


func _fail(message: String) -> void:
	failures += 1
	printerr("FAIL: " + message)
