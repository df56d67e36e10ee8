extends Node
## The --simulator part of the demo: plays the audience and the streamer's phone through
## glimra-sim's control endpoint (at 127.0.0.1, the simulator mode's port) and checks that the demo
## reached every step. The demo then quits with verdict(): 0 only when all of them happened.

const TIMEOUT_SECONDS := 90.0
const STEPS := ["device code", "logged in", "rewards offered", "streams open", "subscription", "follow", "raid",
		"cheer", "reward redemption", "Crowd Surge", "poll started", "poll updated", "poll ended", "rewards removed"]
const EVENT_STEPS := ["subscription", "follow", "raid", "cheer", "reward redemption", "Crowd Surge"]
# glimra-sim's name for each kind of event the demo listens for.
const TRIGGERS := ["subscribe", "follow", "raid", "cheer", "redemption", "crowd-surge-progress"]

var control_url := "http://127.0.0.1:%d/control/" % ProjectSettings.get_setting("glimra/debug/simulator_port")
var reached_steps := {}
var failures := PackedStringArray()


func _ready() -> void:
	get_tree().create_timer(TIMEOUT_SECONDS).timeout.connect(_time_out)


func reached(step: String) -> void:
	reached_steps[step] = true


func failed(text: String) -> void:
	failures.append(text)


func approve_device_code() -> void:
	print("[glimra-sim] approve")
	await _control("approve", {})


func send_one_event_of_each_kind() -> void:
	for kind in TRIGGERS:
		await _trigger(kind, {})


func wait_for_every_event() -> void:
	while not EVENT_STEPS.all(func(step: String) -> bool: return reached_steps.has(step)):
		await get_tree().process_frame


func run_poll_to_its_end(poll: GlimraPoll) -> void:
	var info := poll.info
	var update := poll.wait_for_update()  # taken first: the update may arrive before glimra-sim answers
	await _trigger("poll-progress", {"id": info.id, "title": info.title, "votes": 3})
	await update.wait()
	await _trigger("poll-end", {"id": info.id, "title": info.title, "votes": 5})


## 0 when every step happened and nothing failed; otherwise 1, after naming what is missing.
func verdict() -> int:
	var missing := STEPS.filter(func(step: String) -> bool: return not reached_steps.has(step))
	for text in failures:
		print("[demo] FAILED: " + text)
	if not missing.is_empty():
		var later := "" if missing.size() == 1 else " (nor did %s)" % ", ".join(missing.slice(1))
		print("[demo] FAILED: the step \"%s\" did not happen%s" % [missing[0], later])
	if failures.is_empty() and missing.is_empty():
		print("[demo] Every step happened.")
		return 0
	return 1


func _time_out() -> void:
	failed("the session did not finish within %d seconds" % TIMEOUT_SECONDS)
	get_tree().quit(verdict())


## Sends one event. Until the demo's session has registered for its kind, glimra-sim sends it to
## nobody, so it is sent again a moment later.
func _trigger(kind: String, fields: Dictionary) -> void:
	print("[glimra-sim] trigger " + kind)
	while await _control("trigger", {"kind": kind, "fields": fields}) == "":
		await get_tree().create_timer(0.2).timeout


## POSTs a command to glimra-sim and returns its answer, or "" while a trigger reaches nobody.
func _control(command: String, body: Dictionary) -> String:
	var request := HTTPRequest.new()
	add_child(request)
	var error := request.request(control_url + command, ["Content-Type: application/json"], HTTPClient.METHOD_POST,
			JSON.stringify(body))
	var response: Array = [error, 0, [], PackedByteArray()]
	if error == OK:
		response = await request.request_completed
	request.queue_free()
	var reply: Variant = JSON.parse_string(response[3].get_string_from_utf8())
	if response[0] != HTTPRequest.RESULT_SUCCESS or not reply is Dictionary or not reply.has("result"):
		var reason: String = reply.get("error", "no answer") if reply is Dictionary else "no answer"
		failed("glimra-sim %s: %s" % [command, reason])
		return "failed"
	if reply.get("sent", -1) == 0:
		return ""
	return reply.result
