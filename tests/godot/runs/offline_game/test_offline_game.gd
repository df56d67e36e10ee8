extends "res://glimra_test.gd"
## A game as a developer runs it from the editor in simulator mode, glimra-sim being the whole
## service: through the Glimra singleton alone it logs in with the device code glimra-sim approves,
## calls the service, follows a poll and a prediction, receives every kind of live event, and
## never connects past this computer (which a test build shows). It runs on the package's debug
## library too, against the package's glimra-sim.

const GlimraSim := preload("res://tests/glimra_sim.gd")

# Each kind of event stream, the glimra-sim trigger that makes one of its events, the type the
# stream registers for it, and its record.
const TRIGGERS := [
	[Glimra.EVENT_STREAM_KIND_SUBSCRIPTION, "subscribe", "channel.subscribe", "GlimraChannelSubscribeEvent"],
	[Glimra.EVENT_STREAM_KIND_FOLLOWER, "follow", "channel.follow", "GlimraChannelFollowEvent"],
	[Glimra.EVENT_STREAM_KIND_CHEER, "cheer", "channel.cheer", "GlimraChannelCheerEvent"],
	[Glimra.EVENT_STREAM_KIND_CUSTOM_REWARD_REDEMPTION, "redemption", "channel.channel_points_custom_reward_redemption.add", "GlimraCustomRewardEvent"],
	[Glimra.EVENT_STREAM_KIND_CROWD_SURGE, "crowd-surge-progress", "channel.crowd_surge.progress", "GlimraCrowdSurgeEvent"],
	[Glimra.EVENT_STREAM_KIND_CHANNEL_RAID, "raid", "channel.raid", "GlimraChannelRaidEvent"],
]

var sim: GlimraSim


func test_a_game_runs_a_whole_session_offline() -> void:
	if not GlimraSim.is_available():
		print("     skipped: run.py was not given glimra-sim (--sim)")
		return
	if not Glimra.get_use_simulator():
		print("     skipped: a release library ignores simulator mode")
		return
	var probe: Object = Engine.get_singleton("GlimraNetworkProbe") if Engine.has_singleton("GlimraNetworkProbe") else null
	if probe:
		probe.take_contacted_urls()
	sim = GlimraSim.new(tree)

	var scopes := []
	for scope in ClassDB.class_get_enum_constants("Glimra", "OAuthScope"):
		scopes.append(ClassDB.class_get_integer_constant("Glimra", scope))
	var login: GlimraTask = Glimra.get_authentication_info(scopes)
	await login.completed
	check(login.result is GlimraAuthenticationInfo, "a device code: " + login.error)
	sim.control("approve")
	var me: GlimraTask = Glimra.get_my_user_info()
	check(await sim.finished(me), "the own user arrives once approved")
	check_equal(me.result.login_name if me.result != null else me.error, "usersim-streamer", "own user")

	await check_polls_and_predictions()
	var reward := GlimraCustomRewardDefinition.new()
	reward.title = "Hydrate"
	reward.cost = 100
	var rewards: GlimraTask = Glimra.replace_custom_rewards([reward])
	check(await sim.finished(rewards) and rewards.is_successful(), "replace_custom_rewards: " + rewards.error)
	await check_every_event_kind()

	for url in (probe.take_contacted_urls() if probe else PackedStringArray()):
		check(url.begins_with("http://127.0.0.1:") or url.begins_with("ws://127.0.0.1:"), "connected past this computer: " + url)
	var logout: GlimraTask = Glimra.log_out()
	await sim.finished(logout)
	sim.stop()


func check_polls_and_predictions() -> void:
	var poll_definition := GlimraPollDefinition.new()
	poll_definition.title = "Which way?"
	poll_definition.choices = PackedStringArray(["Left", "Right"])
	poll_definition.duration = 60
	var new_poll: GlimraTask = Glimra.new_poll(poll_definition)
	check(await sim.finished(new_poll) and new_poll.result is GlimraPoll, "new_poll: " + new_poll.error)
	var prediction_definition := GlimraPredictionDefinition.new()
	prediction_definition.title = "Will we win?"
	prediction_definition.outcomes = PackedStringArray(["Yes", "No"])
	prediction_definition.duration = 60
	var new_prediction: GlimraTask = Glimra.new_prediction(prediction_definition)
	check(await sim.finished(new_prediction) and new_prediction.result is GlimraPrediction, "new_prediction: " + new_prediction.error)
	if not new_poll.result is GlimraPoll or not new_prediction.result is GlimraPrediction:
		return
	var poll: GlimraPoll = new_poll.result
	var prediction: GlimraPrediction = new_prediction.result
	var poll_update := poll.wait_for_update()
	var prediction_update := prediction.wait_for_update()
	check(await sim.subscribed("channel.poll.progress") and await sim.subscribed("channel.prediction.progress"), "the trackers registered")
	var poll_info: GlimraPollInfo = poll.info
	sim.trigger("poll-progress", {"id": poll_info.id, "title": poll_info.title, "votes": 3})
	sim.trigger("prediction-progress", {"id": prediction.info.id, "title": prediction.info.title, "users": 2})
	check(await sim.finished(poll_update), "a poll update arrives")
	check(await sim.finished(prediction_update), "a prediction update arrives")
	poll.close()
	prediction.close()


func check_every_event_kind() -> void:
	var streams := []
	for each in TRIGGERS:
		var opening: GlimraTask = Glimra.subscribe_to_events(each[0])
		await sim.finished(opening)
		check(opening.result is GlimraEventStream, "stream of kind %d: %s" % [each[0], opening.error])
		streams.append(opening.result)
	if streams.has(null):
		return
	for index in TRIGGERS.size():
		check(await sim.subscribed(TRIGGERS[index][2]), TRIGGERS[index][2] + " registered at glimra-sim")
		var event: GlimraTask = streams[index].wait_for_event()
		sim.trigger(TRIGGERS[index][1])
		check(await sim.finished(event), TRIGGERS[index][1] + " arrives")
		check_equal(event.result.get_class() if event.result != null else event.error, TRIGGERS[index][3], TRIGGERS[index][1] + " record")
		streams[index].close()
