extends "res://glimra_test.gd"
## A saved login whose tokens the service refuses, the refresh token too: the library reports the
## streamer as logged out and forgets the saved login, so a game asks for a new login instead of
## waiting forever.

const NEEDS_TEST_BUILD := true

## In simulator mode the library keeps its logins apart; the real one beside it must stay untouched.
const CREDENTIALS := preload("res://tests/glimra_sim.gd").CREDENTIALS
const REAL_CREDENTIALS := "user://glimra-glimrasdk-authorization.json"
const REAL_LOGIN := '{"access_token": "real", "refresh_token": "real-refresh", "scope": ["user:read"]}'
const SAVED_LOGIN := {"access_token": "refused", "refresh_token": "stale", "scope": ["user:read"]}


func test_a_refused_refresh_logs_out() -> void:
	if not Glimra.get_use_simulator():
		print("     skipped: this run does not reach the service at the loopback server")
		return
	DirAccess.make_dir_recursive_absolute(CREDENTIALS.get_base_dir())
	var file := FileAccess.open(CREDENTIALS, FileAccess.WRITE)
	file.store_string(JSON.stringify(SAVED_LOGIN))
	file.close()
	file = FileAccess.open(REAL_CREDENTIALS, FileAccess.WRITE)
	file.store_string(REAL_LOGIN)
	file.close()
	# A library of its own, which reads the saved login as it starts; the frame pump serves the newest.
	var glimra: Object = ClassDB.instantiate("Glimra")
	glimra.set_client_id("loopback-client")
	check(glimra.is_initialized(), "the library starts")

	var status := Glimra.AUTH_STATUS_LOADING
	var deadline := Time.get_ticks_msec() + 10000
	while Time.get_ticks_msec() < deadline:
		var state: GlimraTask = glimra.get_auth_state()
		await state.completed
		if state.has_error():
			failures.append("get_auth_state: " + state.error)
			break
		status = state.result.status
		if status == Glimra.AUTH_STATUS_LOGGED_OUT:
			break
		await tree.create_timer(0.05).timeout
	check_equal(status, Glimra.AUTH_STATUS_LOGGED_OUT, "status after the refused token and the refused refresh")

	glimra.free()
	var saved := FileAccess.get_file_as_string(CREDENTIALS)
	check(not saved.contains("stale"), "the refused login is no longer saved: " + saved)
	check_equal(FileAccess.get_file_as_string(REAL_CREDENTIALS), REAL_LOGIN, "the real login beside it")
	DirAccess.remove_absolute(CREDENTIALS)
	DirAccess.remove_absolute(REAL_CREDENTIALS)
