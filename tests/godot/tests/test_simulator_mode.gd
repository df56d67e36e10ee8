extends "res://glimra_test.gd"
## Simulator mode, which run.py turns on for this run at the loopback server: a debug library reaches
## the service's hosts there and keeps its logins apart from real ones; a release library, as a
## release export has it, ignores the setting (run.py checks that it says so once).

const SIMULATED_CREDENTIALS := preload("res://tests/glimra_sim.gd").CREDENTIALS
const SIMULATED_LOGIN := '{"access_token": "simulated", "refresh_token": "simulated-refresh", "scope": ["user:read"]}'


func test_only_a_debug_library_asks_the_simulator() -> void:
	if not ProjectSettings.get_setting("glimra/debug/simulator"):
		print("     skipped: this run has no simulator mode")
		return
	var release := not OS.get_environment("GLIMRA_TEST_RELEASE_LIBRARY").is_empty()
	var glimra: Object = ClassDB.instantiate("Glimra")
	glimra.set_client_id("offline-game")
	check_equal(glimra.get_use_simulator(), not release, "simulator in use")
	var login: GlimraTask = glimra.get_authentication_info([Glimra.OAUTH_SCOPE_BITS_READ])
	await login.completed
	# The loopback server refuses a device code by naming the Client ID; no live host answers so.
	check_equal(login.error.contains("unknown client id offline-game"), not release, "asked the loopback server: " + login.error)
	glimra.free()


func test_a_simulated_login_is_not_read_outside_simulator_mode() -> void:
	DirAccess.make_dir_recursive_absolute(SIMULATED_CREDENTIALS.get_base_dir())
	var file := FileAccess.open(SIMULATED_CREDENTIALS, FileAccess.WRITE)
	file.store_string(SIMULATED_LOGIN)
	file.close()
	var simulator: Variant = ProjectSettings.get_setting("glimra/debug/simulator")
	ProjectSettings.set_setting("glimra/debug/simulator", false)
	var glimra: Object = ClassDB.instantiate("Glimra")
	glimra.set_client_id("offline-game")
	ProjectSettings.set_setting("glimra/debug/simulator", simulator)
	check_equal(glimra.get_use_simulator(), false, "simulator in use")

	var status := Glimra.AUTH_STATUS_LOADING
	var deadline := Time.get_ticks_msec() + 10000
	while status == Glimra.AUTH_STATUS_LOADING and Time.get_ticks_msec() < deadline:
		var state: GlimraTask = glimra.get_auth_state()
		await state.completed
		status = state.result.status if state.result else Glimra.AUTH_STATUS_LOADING
	check_equal(status, Glimra.AUTH_STATUS_LOGGED_OUT, "no saved login found")
	glimra.free()
	check_equal(FileAccess.get_file_as_string(SIMULATED_CREDENTIALS), SIMULATED_LOGIN, "the simulated login kept")
	DirAccess.remove_absolute(SIMULATED_CREDENTIALS)
