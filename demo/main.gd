extends Control
## The Glimra demo: the streamer logs in with a device code, the game greets them, shows their
## channel's live events, runs a poll and offers custom Channel Points rewards while it runs.
##
## Press Play in the editor with your Client ID set in the Glimra dock, or run it headless:
##   godot --headless --path demo -- --headless-demo   runs the whole session unattended
##   godot --headless --path demo -- --simulator       the same against glimra-sim, which it drives
##                                                     itself (`scripts/dev demo` runs this)
## Every step and every event is also printed as one line.

const SimulatorDriver := preload("res://simulator_driver.gd")

const POLL_CHOICES := ["Yes", "No"]
const POLL_STATUS_NAMES := ["active", "completed", "terminated", "archived", "moderated", "invalid"]

@onready var login_state: Label = $Layout/LoginState
@onready var device_code: HBoxContainer = $Layout/DeviceCode
@onready var instructions: Label = $Layout/DeviceCode/Instructions
@onready var open_login_page: Button = $Layout/DeviceCode/OpenLoginPage
@onready var user_label: Label = $Layout/User
@onready var poll_title: LineEdit = $Layout/Poll/Title
@onready var start_poll: Button = $Layout/Poll/Start
@onready var poll_state: Label = $Layout/PollState
@onready var feed: ItemList = $Layout/Feed

var unattended := false  # --headless-demo or --simulator: no clicks, quits when the session is over
var driver: SimulatorDriver  # --simulator only
var login_uri := ""
var streams: Array[GlimraEventStream] = []
var polled_streams: Array[GlimraEventStream] = []
var poll: GlimraPoll
var logged_in := false
var errors_shown := 0
var quitting := false


func _ready() -> void:
	var args := OS.get_cmdline_user_args()
	unattended = args.has("--headless-demo") or args.has("--simulator")
	if args.has("--simulator"):
		driver = SimulatorDriver.new()
		add_child(driver)
	# Quitting waits until the custom rewards are removed (see _quit).
	get_tree().auto_accept_quit = false
	open_login_page.pressed.connect(func() -> void: OS.shell_open(login_uri))
	start_poll.pressed.connect(func() -> void: _run_poll(poll_title.text))
	_run_session()


func _notification(what: int) -> void:
	if what == NOTIFICATION_WM_CLOSE_REQUEST:
		_quit()


func _run_session() -> void:
	logged_in = await _log_in()
	if logged_in:
		await _offer_rewards()
		await _open_event_streams()
		start_poll.disabled = false
	if not unattended:
		return
	if logged_in:
		if driver:
			await driver.send_one_event_of_each_kind()
		await _run_poll(poll_title.text)
		if driver:
			await driver.wait_for_every_event()
	_quit()


## Logs in with a device code, unless a saved login is still valid. True once logged in.
func _log_in() -> bool:
	login_state.text = "Logging in..."
	var scopes := [Glimra.OAUTH_SCOPE_CHANNEL_MANAGE_POLLS, Glimra.OAUTH_SCOPE_CHANNEL_MANAGE_REDEMPTIONS,
			Glimra.OAUTH_SCOPE_BITS_READ, Glimra.OAUTH_SCOPE_CHANNEL_READ_CROWD_SURGE]
	var login := await _completed(Glimra.get_authentication_info(scopes))
	if login.has_error():
		login_state.text = "Not logged in: " + login.error
		return false
	if login.result != null:  # null: the saved login is still valid
		var info: GlimraAuthenticationInfo = login.result
		login_uri = info.uri
		instructions.text = "Go to %s and enter the code %s" % [info.uri, info.user_code]
		device_code.show()
		login_state.text = "Waiting for you to enter the code..."
		_report("device code", "Log in: go to %s and enter the code %s" % [info.uri, info.user_code])
		if driver:
			driver.approve_device_code()

	var me := await _completed(Glimra.get_my_user_info())  # resolves once the login is complete
	if me.has_error():
		login_state.text = "Not logged in: " + me.error
		return false
	var user: GlimraUserInfo = me.result
	device_code.hide()
	login_state.text = "Logged in"
	user_label.text = "Streaming as %s (%s)" % [user.display_name, user.login_name]
	_report("logged in", "Logged in as %s (login %s, channel %s)" % [user.display_name, user.login_name, user.channel_id])
	return true


## Replaces this game's custom Channel Points rewards; _quit removes them again.
func _offer_rewards() -> void:
	var rewards: Array[GlimraCustomRewardDefinition] = []
	for offer in [["Hydrate!", 100], ["Pick the next level", 500]]:
		var reward := GlimraCustomRewardDefinition.new()
		reward.title = offer[0]
		reward.cost = offer[1]
		rewards.append(reward)
	var replaced := await _completed(Glimra.replace_custom_rewards(rewards))
	if not replaced.has_error():
		_report("rewards offered", "Custom rewards offered: Hydrate! (100 points), Pick the next level (500 points)")


## One stream per kind of event, read in the two ways a game can read them.
func _open_event_streams() -> void:
	# Awaited: a loop per stream waits for one event after the other.
	for subscribe in [Glimra.subscribe_to_channel_subscribe_events, Glimra.subscribe_to_channel_follow_events,
			Glimra.subscribe_to_channel_raid_events]:
		var stream := await _open_stream(subscribe)
		if stream != null:
			_read_by_awaiting(stream)
	# Polled: _process() takes whatever has arrived, every frame.
	for subscribe in [Glimra.subscribe_to_channel_cheer_events, Glimra.subscribe_to_custom_reward_events,
			Glimra.subscribe_to_crowd_surge_events]:
		var stream := await _open_stream(subscribe)
		if stream != null:
			polled_streams.append(stream)
	_report("streams open", "Listening for %d kinds of channel events" % streams.size())


func _open_stream(subscribe: Callable) -> GlimraEventStream:
	var opened := await _completed(subscribe.call())
	if opened.has_error():
		return null
	streams.append(opened.result)
	return opened.result


func _read_by_awaiting(stream: GlimraEventStream) -> void:
	while not stream.is_closed():
		var next := stream.wait_for_event()
		var event: Variant = await next.completed
		if stream.is_closed():  # closed by _quit: the wait ends without an event, as expected
			next.has_error()
			return
		if next.has_error():
			_show_error(next)
			return
		_show_event(event)


func _process(_delta: float) -> void:
	for stream in polled_streams:
		var event: Variant = stream.try_get_next_event()
		while event != null:  # one event per call; take all that arrived
			_show_event(event)
			event = stream.try_get_next_event()


func _show_event(event: Resource) -> void:
	if event is GlimraChannelSubscribeEvent:
		_report("subscription", "%s subscribed (tier %s)" % [event.user_display_name, event.tier])
	elif event is GlimraChannelFollowEvent:
		_report("follow", "%s followed" % event.user_display_name)
	elif event is GlimraChannelRaidEvent:
		_report("raid", "%s raided %s with %d viewers" % [event.from_broadcaster_name, event.to_broadcaster_name, event.viewers])
	elif event is GlimraChannelCheerEvent:
		_report("cheer", "%s cheered %d bits: %s" % [event.user_display_name, event.bits, event.message])
	elif event is GlimraCustomRewardEvent:
		_report("reward redemption", "%s redeemed %s for %d points" % [event.redeemer_name, event.custom_reward_title, event.custom_reward_cost])
	elif event is GlimraCrowdSurgeEvent:
		_report("Crowd Surge", "Crowd Surge level %d: %d of %d points" % [event.level, event.progress, event.goal])


## Starts a poll and follows it with its tracker's signals until it ends.
func _run_poll(title: String) -> void:
	start_poll.disabled = true
	var definition := GlimraPollDefinition.new()
	definition.title = title
	definition.choices = PackedStringArray(POLL_CHOICES)
	definition.duration = 60
	var created := await _completed(Glimra.new_poll(definition))
	if not created.has_error():
		poll = created.result
		poll.updated.connect(_show_poll)
		poll.ended.connect(func(info: GlimraPollInfo) -> void:
			_report("poll ended", "Poll ended (%s): %s" % [POLL_STATUS_NAMES[info.status], _votes(info)]))
		_report("poll started", "Poll started: %s %s" % [title, " / ".join(POLL_CHOICES)])
		if driver:
			driver.run_poll_to_its_end(poll)
		await _completed(poll.get_poll_ended())  # fails if the poll stops being followed early
	start_poll.disabled = false


func _show_poll(info: GlimraPollInfo) -> void:
	poll_state.text = "%s  %s  (%s)" % [info.title, _votes(info), POLL_STATUS_NAMES[info.status]]
	if info.status == Glimra.POLL_STATUS_ACTIVE:
		_report("poll updated", "Poll votes: " + _votes(info))


func _votes(info: GlimraPollInfo) -> String:
	var counts := PackedStringArray()
	for choice in info.choices:
		counts.append("%s %d" % [choice.title, choice.votes])
	return ", ".join(counts)


## Closes the streams, removes the custom rewards with prepare_shutdown, then quits.
func _quit() -> void:
	if quitting:
		return
	quitting = true
	for stream in streams:
		stream.close()
	if poll != null:
		poll.close()
	# Without a login there are no rewards to remove, and prepare_shutdown would wait for one.
	if logged_in:
		var prepared := await _completed(Glimra.prepare_shutdown())
		if not prepared.has_error():
			_report("rewards removed", "Custom rewards removed; goodbye")
	if driver:
		get_tree().quit(driver.verdict())
	else:
		get_tree().quit(1 if errors_shown > 0 else 0)


## Waits for a task; every call of the demo goes through here, so no error goes unseen.
func _completed(task: GlimraTask) -> GlimraTask:
	await task.completed
	if task.has_error():
		_show_error(task)
	return task


func _show_error(task: GlimraTask) -> void:
	var text := "%s failed: %s" % [task.operation, task.error]
	errors_shown += 1
	printerr("[demo] " + text)
	feed.set_item_custom_fg_color(feed.add_item(text), Color.RED)
	if driver:
		driver.failed(text)


## Shows one line of the session, in the feed and in the output.
func _report(step: String, text: String) -> void:
	print("[demo] " + text)
	feed.add_item(text)
	if driver:
		driver.reached(step)
