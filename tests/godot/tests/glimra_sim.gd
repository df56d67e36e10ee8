extends RefCounted
## glimra-sim as the service of a library of a test's own, with the streamer logged in. run.py
## starts glimra-sim with --sim, turns on simulator mode at its port and names the port in
## GLIMRA_TEST_SIM_PORT.

const EngineOutput := preload("res://tests/engine_output.gd")
const CLIENT_ID := "glimra-tests"
## Where a library in simulator mode keeps its login.
const CREDENTIALS := "user://glimra_simulator/glimra-glimrasdk-authorization.json"
const SECONDS := 10.0

## The first login of the run, saved by the library: later sessions start logged in with it.
static var saved_login := ""

## The test's own library; the newest instance is the one the frame pump serves.
var glimra: Object
## What the library logged, and what the engine printed while the session was open.
var log_lines := PackedStringArray()
var output := EngineOutput.new()

var _tree: SceneTree
var _client := HTTPClient.new()


static func is_available() -> bool:
	return not OS.get_environment("GLIMRA_TEST_SIM_PORT").is_empty()


## A session for a test (a glimra_test.gd), or null: when run.py was not given glimra-sim the test
## is skipped, when the login fails it fails.
static func open_session(test: Object) -> RefCounted:
	if not is_available():
		print("     skipped: run.py was not given glimra-sim (--sim)")
		return null
	var session: RefCounted = new(test.tree)
	var failed: String = await session._open()
	if failed.is_empty():
		return session
	test.failures.append("no session on glimra-sim: " + failed)
	session._close()
	return null


## Ends the session; the library must have printed no warning and no error while it was open.
func close_session(test: Object) -> void:
	test.check_equal(output.warnings, PackedStringArray(), "warnings")
	test.check_equal(output.errors, PackedStringArray(), "errors")
	_close()


func _init(tree: SceneTree) -> void:
	_tree = tree


## Starts the library on glimra-sim, with a saved login when one is given.
func start(login_to_save: String) -> void:
	OS.add_logger(output)
	if login_to_save.is_empty():
		DirAccess.remove_absolute(CREDENTIALS)
	else:
		DirAccess.make_dir_recursive_absolute(CREDENTIALS.get_base_dir())
		var file := FileAccess.open(CREDENTIALS, FileAccess.WRITE)
		file.store_string(login_to_save)
		file.close()
	glimra = ClassDB.instantiate("Glimra")
	glimra.log_message.connect(func(_level: int, message: String) -> void: log_lines.append(message))
	glimra.set_client_id(CLIENT_ID)


## Frees the library; the saved login stays in its file.
func stop() -> void:
	if glimra == null:
		return
	glimra.free()
	glimra = null
	OS.remove_logger(output)


## Logs the streamer in, with every scope; "" once logged in, else why not.
func _open() -> String:
	start(saved_login)
	var scopes := []
	for scope in ClassDB.class_get_enum_constants("Glimra", "OAuthScope"):
		scopes.append(ClassDB.class_get_integer_constant("Glimra", scope))
	var login: GlimraTask = glimra.get_authentication_info(scopes)
	await login.completed
	if login.has_error():
		return "get_authentication_info: " + login.error
	if login.result != null:
		control("approve")
	var me: GlimraTask = glimra.get_my_user_info()
	if not await finished(me):
		return "get_my_user_info did not finish"
	if me.has_error():
		return "get_my_user_info: " + me.error
	saved_login = FileAccess.get_file_as_string(CREDENTIALS)
	return ""


func _close() -> void:
	stop()
	DirAccess.remove_absolute(CREDENTIALS)


## Frames until condition() holds, for at most `seconds`; whether it held.
func until(condition: Callable, seconds := SECONDS) -> bool:
	var deadline := Time.get_ticks_msec() + int(seconds * 1000)
	while not condition.call():
		if Time.get_ticks_msec() > deadline:
			return false
		await _tree.process_frame
	return true


## Frames until the task has been announced; whether it was within `seconds`.
func finished(task: GlimraTask, seconds := SECONDS) -> bool:
	return await until(func() -> bool: return not task.wait() is Signal, seconds)


func run_frames(count: int) -> void:
	for frame in count:
		await _tree.process_frame


## Frames until glimra-sim's newest session holds `count` subscriptions of `type`.
func subscribed(type: String, count := 1) -> bool:
	return await until(func() -> bool: return newest_session_types().count(type) >= count)


func newest_session_types() -> PackedStringArray:
	var newest := -1
	var types := PackedStringArray()
	var sessions := RegEx.create_from_string("session-(\\d+) \\[([^\\]]*)\\]")
	for found in sessions.search_all(control("status")):
		if int(found.get_string(1)) > newest:
			newest = int(found.get_string(1))
			types = found.get_string(2).split(", ")
	return types


## Sends one notification of glimra-sim's kind ("cheer", "poll-progress", ...); how many
## subscriptions it went to.
func trigger(kind: String, fields := {}) -> int:
	var found := RegEx.create_from_string(" to (\\d+) subscription").search(control("trigger", {"kind": kind, "fields": fields}))
	return int(found.get_string(1)) if found != null else -1


func logged(line: String) -> int:
	return Array(log_lines).count(line)


## A command to glimra-sim's control endpoint, answered before it returns: no frame passes, so what
## glimra-sim sends meanwhile reaches the library's socket in one go. The answer, or "" on failure.
func control(command: String, body := {}) -> String:
	if _client.get_status() != HTTPClient.STATUS_CONNECTED:
		_client.close()
		_client.connect_to_host("127.0.0.1", int(OS.get_environment("GLIMRA_TEST_SIM_PORT")))
		_poll_while([HTTPClient.STATUS_RESOLVING, HTTPClient.STATUS_CONNECTING])
	if _client.request(HTTPClient.METHOD_POST, "/control/" + command, ["Content-Type: application/json"], JSON.stringify(body)) != OK:
		return ""
	_poll_while([HTTPClient.STATUS_REQUESTING])
	var answer := PackedByteArray()
	var deadline := Time.get_ticks_msec() + int(SECONDS * 1000)
	while _client.get_status() == HTTPClient.STATUS_BODY and Time.get_ticks_msec() < deadline:
		_client.poll()
		var chunk := _client.read_response_body_chunk()
		if chunk.is_empty():
			OS.delay_usec(200)
		answer.append_array(chunk)
	var reply: Variant = JSON.parse_string(answer.get_string_from_utf8())
	return reply.get("result", "") if reply is Dictionary else ""


func _poll_while(statuses: Array) -> void:
	var deadline := Time.get_ticks_msec() + int(SECONDS * 1000)
	while statuses.has(_client.get_status()) and Time.get_ticks_msec() < deadline:
		_client.poll()
		OS.delay_usec(200)
