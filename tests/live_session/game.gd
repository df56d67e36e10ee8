extends Node
## A game that reads its channel's cheers for as long as run.py lets the network fail under it.
## It logs in with a device code, opens one cheer stream and reads it until the cheer "end",
## printing one line per step, which run.py reads:
##   [game] device code CODE1       waiting for the streamer's approval
##   [game] reading                 the stream is open
##   [game] cheer chaos-17          one line per event, with its message
##   [game] state 3                 every connection state the library reports
##   [game] failed: <why>           then it quits with 1

var stream: GlimraEventStream


func _ready() -> void:
	Glimra.connection_state_changed.connect(func(state: Glimra.ConnectionState) -> void: _say("state %d" % state))
	_open_stream()


func _open_stream() -> void:
	var login := await _completed(Glimra.get_authentication_info([Glimra.OAUTH_SCOPE_BITS_READ]))
	if login == null:
		return
	if login.result != null:  # null: a saved login
		_say("device code " + login.result.user_code)
	if await _completed(Glimra.get_my_user_info()) == null:  # resolves once the login is complete
		return
	var opened := await _completed(Glimra.subscribe_to_channel_cheer_events())
	if opened == null:
		return
	stream = opened.result
	_say("reading")


func _process(_delta: float) -> void:
	if stream == null:
		return
	var event: Variant = stream.try_get_next_event()
	while event != null:  # one event per call; take all that arrived
		if event.message == "end":
			stream = null
			get_tree().quit(0)
			return
		_say("cheer " + event.message)
		event = stream.try_get_next_event()
	if stream.is_closed():
		_fail("the stream closed")


## The task once it completed, or null after reporting its error.
func _completed(task: GlimraTask) -> GlimraTask:
	await task.completed
	if task.has_error():
		_fail("%s: %s" % [task.operation, task.error])
		return null
	return task


func _fail(why: String) -> void:
	_say("failed: " + why)
	stream = null
	get_tree().quit(1)


func _say(text: String) -> void:
	print("[game] " + text)
