extends "res://glimra_test.gd"
## When the library starts, with which Client ID, and what shutdown leaves. Each test makes a Glimra
## of its own, which drives the frames while it lives, so the singleton keeps no Client ID.

const GlimraSim := preload("res://tests/glimra_sim.gd")
const CLIENT_ID_SETTING := "glimra/auth/client_id"
const MISSING_ID := "No Glimra Client ID is set. Set glimra/auth/client_id in Project Settings or call Glimra.set_client_id() first."
const MISSING_ID_WARNING := "No Glimra Client ID is set (Project Settings > Glimra > Auth > Client Id; get one at dev.glimra.com). The library starts once Glimra.set_client_id() is called."
const SHUT_DOWN := "The Glimra library has shut down."


func test_blanks_start_nothing_and_the_first_call_warns_once() -> void:
	var glimra: Object = ClassDB.instantiate("Glimra")
	glimra.set_client_id("   ")
	check(not glimra.is_initialized(), "blanks start nothing")
	expect_warning(MISSING_ID_WARNING)
	check_equal(glimra.initialize(), false, "initialize without an ID")
	var first: GlimraTask = glimra.get_my_user_info()
	var second: GlimraTask = glimra.get_auth_state()
	check_equal([first.error, second.error], [MISSING_ID, MISSING_ID], "calls without an ID")

	var lines := []
	glimra.log_message.connect(func(_level: Glimra.LogLevel, message: String) -> void: lines.append(message))
	glimra.set_client_id("  abc123\t")
	check(glimra.is_initialized(), "a Client ID starts the library")
	check_equal(glimra.get_client_id(), "abc123", "the ID, stripped")
	check_equal(lines.count("Initializing with client id abc123"), 1, "the core runs with the stripped ID")
	check_equal(glimra.initialize(), true, "initialize while running")

	# A game has no settings handler: a changed setting reaches neither the ID nor the core.
	ProjectSettings.set_setting(CLIENT_ID_SETTING, "from-the-project")
	await tree.process_frame
	check_equal(glimra.get_client_id(), "abc123", "the ID after the setting changed")
	ProjectSettings.set_setting(CLIENT_ID_SETTING, "")
	glimra.free()


func test_the_setting_is_read_stripped_until_a_script_sets_an_id() -> void:
	var glimra: Object = ClassDB.instantiate("Glimra")
	var steps := [
		["setting", " from-project ", "from-project"],
		["setting", "\tedited ", "edited"],
		["script", " scripted ", "scripted"],
		["setting", "edited-again", "scripted"],
	]
	for step in steps:
		if step[0] == "setting":
			ProjectSettings.set_setting(CLIENT_ID_SETTING, step[1])
		else:
			glimra.set_client_id(step[1])
		check_equal(glimra.get_client_id(), step[2], "after the %s said %s" % [step[0], var_to_str(step[1])])
	check(glimra.is_initialized(), "set_client_id started the library")
	ProjectSettings.set_setting(CLIENT_ID_SETTING, "")
	glimra.free()


func test_after_shutdown_nothing_starts_again_and_calls_say_why() -> void:
	var glimra: Object = ClassDB.instantiate("Glimra")
	glimra.set_client_id("abc123")
	glimra.shutdown()
	check(not glimra.is_initialized(), "stopped")
	check_equal(glimra.initialize(), false, "initialize after shutdown")
	glimra.set_client_id("other")
	check(not glimra.is_initialized(), "a new ID starts nothing")
	glimra.shutdown()
	var task: GlimraTask = glimra.get_my_user_info()
	check(task.is_completed(), "failed inside the call")
	check(task.wait() is Signal, "not announced inside the call")
	await task.completed
	check_equal(task.error, SHUT_DOWN, "error")
	glimra.free()


# A log listener may call back into the library while the core is being created. The device-code
# request then shows which ID the core uses: glimra-sim gives a code only to the ID it serves, the
# loopback server refuses every request naming the ID it came with.
func test_a_log_listener_cannot_start_a_second_core_or_undo_a_shutdown() -> void:
	var reactions := [
		["initialize", [], true, "abc123"],
		["shutdown", [], false, ""],
		["set_client_id", [" %s " % GlimraSim.CLIENT_ID], true, GlimraSim.CLIENT_ID],
	]
	for reaction in reactions:
		var glimra: Object = ClassDB.instantiate("Glimra")
		var lines := []
		glimra.log_message.connect(func(_level: Glimra.LogLevel, message: String) -> void: lines.append(message))
		glimra.log_message.connect(func(_level: Glimra.LogLevel, _message: String) -> void: glimra.callv(reaction[0], reaction[1]), CONNECT_ONE_SHOT)
		glimra.set_client_id("abc123")
		var what: String = reaction[0]
		check_equal(lines.count("Initializing with client id abc123"), 1, what + ": one core started")
		check_equal(glimra.is_initialized(), reaction[2], what + ": running afterwards")
		check_equal(glimra.initialize(), reaction[2], what + ": initialize afterwards")
		if reaction[2]:
			check_equal(glimra.get_client_id(), reaction[3], what + ": the ID in use")
			await check_device_code_asked_with(glimra, reaction[3], what)
		glimra.free()


func check_device_code_asked_with(glimra: Object, client_id: String, what: String) -> void:
	if not glimra.get_use_simulator():
		return
	var login: GlimraTask = glimra.get_authentication_info([Glimra.OAUTH_SCOPE_BITS_READ])
	await login.completed
	if GlimraSim.is_available():
		check_equal(login.result != null, client_id == GlimraSim.CLIENT_ID, "%s: glimra-sim gave a code (%s)" % [what, login.error])
	else:
		check(login.error.contains("unknown client id " + client_id), what + ": the core asks with that ID: " + login.error)


func test_freeing_another_glimra_leaves_the_singleton_driving_the_frames() -> void:
	var other: Object = ClassDB.instantiate("Glimra")
	other.free()
	check(Engine.get_singleton("Glimra") == Glimra, "the singleton stays registered")
	var task: GlimraTask = Glimra.get_auth_state()
	await task.completed
	check_equal(task.error, MISSING_ID, "the singleton announced its task")
