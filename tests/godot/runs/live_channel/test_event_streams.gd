extends "res://glimra_test.gd"
## Event streams on a live channel: glimra-sim sends the notifications, the streams hand them out.

const NEEDS_TEST_BUILD := true
const GlimraSim := preload("res://tests/glimra_sim.gd")

const FOLLOW_RELEASED := "[RL] Unsubscribing from channel.follow (rc=1)"

# Per kind: the factory, glimra-sim's trigger and fields, the notification type and how many
# subscriptions of it the kind takes, the wait's operation, and the records the stream hands out
# (every field, as to_dictionary() gives it; the time fields only have to be filled).
const KINDS := [
	{"factory": "subscribe_to_channel_subscribe_events", "kind": 0, "trigger": "gift", "fields": {"user": "sub", "tier": "2000"},
		"type": "channel.subscribe", "wait": "wait_for_channel_subscribe_event", "class": "GlimraChannelSubscribeEvent", "times": [],
		"records": [{"user_id": "sim-sub", "user_login": "sub", "user_display_name": "sub", "tier": "2000", "is_gift": true,
			"cumulative_months": 0, "streak_months": 0, "duration_months": 0}]},
	{"factory": "subscribe_to_channel_follow_events", "kind": 1, "trigger": "follow", "fields": {"user": "fan"},
		"type": "channel.follow", "wait": "wait_for_channel_follow_event", "class": "GlimraChannelFollowEvent", "times": ["followed_at"],
		"records": [{"user_id": "sim-fan", "user_display_name": "fan", "followed_at": ""}]},
	{"factory": "subscribe_to_channel_cheer_events", "kind": 2, "trigger": "cheer", "fields": {"user": "viewer", "bits": 100, "message": "Cheer100 gg"},
		"type": "channel.cheer", "wait": "wait_for_channel_cheer_event", "class": "GlimraChannelCheerEvent", "times": [],
		"records": [{"is_anonymous": false, "user_id": "sim-viewer", "user_display_name": "viewer", "message": "Cheer100 gg", "bits": 100}]},
	{"factory": "subscribe_to_custom_reward_events", "kind": 3, "trigger": "redemption", "fields": {"user": "v", "id": "r1", "reward": "Hydrate", "cost": 50},
		"type": "channel.channel_points_custom_reward_redemption.add", "wait": "wait_for_custom_reward_event", "class": "GlimraCustomRewardEvent",
		"times": ["redeemed_at"],
		"records": [{"redemption_id": "r1", "broadcaster_id": "sim-streamer", "redeemer_id": "sim-v", "broadcaster_name": "Streamer",
			"redeemer_name": "v", "user_input": "", "status": Glimra.CUSTOM_REWARD_REDEMPTION_STATE_UNFULFILLED, "custom_reward_id": "sim-reward",
			"custom_reward_title": "Hydrate", "custom_reward_cost": 50, "custom_reward_prompt": "", "redeemed_at": ""}]},
	{"factory": "subscribe_to_crowd_surge_events", "kind": 4, "trigger": "crowd-surge-progress",
		"fields": {"user": "a", "id": "s1", "level": 2, "total": 700, "progress": 200, "goal": 500},
		"type": "channel.crowd_surge.progress", "wait": "wait_for_crowd_surge_event", "class": "GlimraCrowdSurgeEvent",
		"times": ["started_at", "expires_at"],
		"records": [{"crowd_surge_id": "s1", "broadcaster_id": "sim-streamer", "broadcaster_name": "Streamer", "level": 2, "total_points": 700,
			"progress": 200, "goal": 500, "started_at": "", "expires_at": "", "ended_at": "", "cooldown_ends_at": "",
			"top_contributions": [{"user_id": "sim-a", "user_name": "a", "type": Glimra.CROWD_SURGE_CONTRIBUTION_TYPE_BITS, "total": 700}],
			"last_contribution": {"user_id": "sim-a", "user_name": "a", "type": Glimra.CROWD_SURGE_CONTRIBUTION_TYPE_BITS, "total": 700}}]},
	# Raids into the channel and out of it: two subscriptions, and each raid reaches both.
	{"factory": "subscribe_to_channel_raid_events", "kind": 5, "trigger": "raid", "fields": {"user": "friend", "viewers": 12},
		"type": "channel.raid", "wait": "wait_for_channel_raid_event", "class": "GlimraChannelRaidEvent", "times": [],
		"records": [
			{"from_broadcaster_id": "sim-friend", "from_broadcaster_name": "friend", "to_broadcaster_id": "sim-streamer", "to_broadcaster_name": "Streamer", "viewers": 12},
			{"from_broadcaster_id": "sim-streamer", "from_broadcaster_name": "Streamer", "to_broadcaster_id": "sim-friend", "to_broadcaster_name": "friend", "viewers": 12}]},
]

var sim: GlimraSim



func open_stream(factory: String, args := []) -> GlimraEventStream:
	var opening: GlimraTask = sim.glimra.callv(factory, args)
	check_equal(opening.operation, factory, "operation")
	await opening.completed
	check(opening.is_successful(), factory + ": " + opening.error)
	return opening.result


func test_each_kinds_event_reaches_a_waiting_stream_as_its_record_with_every_field() -> void:
	sim = await GlimraSim.open_session(self)
	if sim == null:
		return
	for each in KINDS:
		var stream := await open_stream(each.factory)
		if stream == null:
			continue
		check_equal(stream.kind, each.kind, each.factory + " kind")
		check(await sim.subscribed(each.type, each.records.size()), each.factory + " registered")
		var records := []
		for record in each.records:
			var wait := stream.wait_for_event()
			check_equal(wait.operation, each.wait, each.factory + " wait")
			if records.is_empty():
				check_equal(sim.trigger(each.trigger, each.fields), each.records.size(), each.factory + " sent")
			var event: Variant = await wait.completed
			check_equal(event.get_class() if event is Object else "", each.class, each.factory + " record class")
			if event is Object:
				records.append(without_times(event.to_dictionary(), each.times))
		for record in each.records:
			check(records.has(record), "%s: expected %s among %s" % [each.factory, var_to_str(record), var_to_str(records)])
		stream.close()
	sim.close_session(self)


## The record with each time field emptied, once it was found filled.
func without_times(record: Dictionary, times: Array) -> Dictionary:
	for field in times:
		check(not String(record[field]).is_empty(), field + " filled")
		record[field] = ""
	return record


func test_subscribe_to_events_takes_the_kind_and_refuses_one_the_library_does_not_know() -> void:
	var method: Dictionary = Glimra.get_method_list().filter(func(m: Dictionary) -> bool: return m.name == "subscribe_to_events")[0]
	check_equal(method.args[0].name, "kind", "argument")
	check_equal(String(method.args[0].class_name), "Glimra.EventStreamKind", "argument enum")
	check_equal(String(method.return.class_name), "GlimraTask", "returns a task")
	sim = await GlimraSim.open_session(self)
	if sim == null:
		return
	var raids := await open_stream("subscribe_to_events", [Glimra.EVENT_STREAM_KIND_CHANNEL_RAID])
	check_equal(str(raids), "GlimraEventStream(kind=5)", "raid stream")
	var unknown: GlimraTask = sim.glimra.subscribe_to_events(9)
	await unknown.completed
	check_equal(unknown.error, "unknown event stream kind 9", "unknown kind")
	raids.close()
	sim.close_session(self)


# Polling keeps one wait: a second wait started in the same frame would swallow the first cheer.
func test_two_streams_of_one_kind_both_receive_each_event_and_polling_hands_it_out_once() -> void:
	sim = await GlimraSim.open_session(self)
	if sim == null:
		return
	var waited := await open_stream("subscribe_to_channel_cheer_events")
	var polled := await open_stream("subscribe_to_events", [Glimra.EVENT_STREAM_KIND_CHEER])
	check(await sim.subscribed("channel.cheer"), "registered")
	var first := waited.wait_for_event()
	for call in 3:
		check_equal(polled.try_get_next_event(), null, "nothing to poll yet")
	for bits in [1, 2]:
		sim.trigger("cheer", {"bits": bits})
	var polled_bits := []
	await sim.until(func() -> bool:
		var event: Variant = polled.try_get_next_event()
		if event != null:
			polled_bits.append(event.bits)
		return polled_bits.size() >= 2)
	await sim.run_frames(5)
	check_equal(polled.try_get_next_event(), null, "each cheer polled once")
	check_equal(polled_bits, [1, 2], "polled cheers")
	check(await sim.finished(first), "the waiting stream got the first cheer")
	check_equal(first.result.bits if first.result != null else -1, 1, "first cheer")
	var second := waited.wait_for_event()
	check(await sim.finished(second), "and the second")
	check_equal(second.result.bits if second.result != null else -1, 2, "second cheer")
	sim.close_session(self)


# Closing twice, or dropping the last reference, releases the subscription once: the other stream
# of the kind keeps it registered and keeps receiving.
func test_a_stream_releases_its_subscription_exactly_once() -> void:
	sim = await GlimraSim.open_session(self)
	if sim == null:
		return
	for by_dropping in [false, true]:
		var how := "dropped" if by_dropping else "closed twice"
		var kept := await open_stream("subscribe_to_channel_follow_events")
		var gone := await open_stream("subscribe_to_channel_follow_events")
		check(await sim.subscribed("channel.follow"), how + ": registered")
		var released := sim.logged(FOLLOW_RELEASED)
		if by_dropping:
			gone = null
		else:
			gone.close()
			gone.close()
			check(gone.is_closed(), "closed")
			check_equal(str(gone), "GlimraEventStream(kind=1, closed)", "closed stream")
			var wait := gone.wait_for_event()
			await wait.completed
			check_equal(wait.error, "The event stream is closed.", "wait on a closed stream")
			check_equal(gone.try_get_next_event(), null, "poll on a closed stream")
		# The library's log reaches the script from the next frame.
		await sim.run_frames(3)
		check_equal(sim.logged(FOLLOW_RELEASED), released + 1, how + ": released once")

		var next := kept.wait_for_event()
		check_equal(sim.trigger("follow", {"user": "fan8"}), 1, how + ": still registered")
		check(await sim.finished(next), how + ": the other stream still receives")
		check_equal(next.result.user_id if next.result != null else "", "sim-fan8", how + ": follower")
		kept.close()
	sim.close_session(self)


# A burst that arrives in one frame is read one message after another, not one call deeper each.
func test_a_follow_behind_a_burst_in_one_frame_arrives() -> void:
	sim = await GlimraSim.open_session(self)
	if sim == null:
		return
	var follows := await open_stream("subscribe_to_channel_follow_events")
	var cheers := await open_stream("subscribe_to_channel_cheer_events")
	check(await sim.subscribed("channel.follow") and await sim.subscribed("channel.cheer"), "registered")
	var next := follows.wait_for_event()
	# No frame passes while glimra-sim sends: all of it waits on the socket for one read.
	for bits in range(1, 501):
		sim.trigger("cheer", {"bits": bits})
	sim.trigger("follow", {"user": "fan9"})
	check(await sim.finished(next), "the follow arrived")
	check_equal(next.result.user_id if next.result != null else "", "sim-fan9", "follower")
	var bits := []
	for event in 500:
		var cheer: Variant = cheers.try_get_next_event()
		if cheer == null:
			break
		bits.append(cheer.bits)
	check_equal(bits, range(1, 501), "every cheer of the burst, in order")
	sim.close_session(self)


func test_a_stream_of_a_kind_the_library_does_not_know_fails_each_wait_and_polls_quietly() -> void:
	sim = await GlimraSim.open_session(self)
	if sim == null:
		return
	var stream := await open_stream("subscribe_to_channel_follow_events")
	stream.get_desc().kind = 9
	check_equal(str(stream), "GlimraEventStream(kind=9)", "stream")
	var wait := stream.wait_for_event()
	await wait.completed
	check_equal(wait.error, "Unknown event stream kind.", "wait")
	for frame in 3:
		check_equal(stream.try_get_next_event(), null, "poll")
		await tree.process_frame
	stream.get_desc().kind = Glimra.EVENT_STREAM_KIND_FOLLOWER
	stream = null
	await tree.process_frame
	sim.close_session(self)


func test_closing_after_shutdown_only_marks_the_stream_closed() -> void:
	sim = await GlimraSim.open_session(self)
	if sim == null:
		return
	var raids := await open_stream("subscribe_to_channel_raid_events")
	check(await sim.subscribed("channel.raid", 2), "registered")
	raids.try_get_next_event()
	sim.glimra.shutdown()
	raids.close()
	check(raids.is_closed(), "closed")
	check_equal(str(raids), "GlimraEventStream(kind=5, closed)", "closed stream")
	raids = null
	await tree.process_frame
	check_equal(sim.logged("[RL] Unsubscribing from channel.raid (rc=0)"), 0, "nothing released after the shutdown")
	sim.close_session(self)


# What the service sends arrives whole: numbers past 32 bits, negative ones, text beyond ASCII, and
# a nested record the notification leaves out arrives empty, never null.
func test_records_from_the_service_keep_every_value() -> void:
	sim = await GlimraSim.open_session(self)
	if sim == null:
		return
	var surges := await open_stream("subscribe_to_crowd_surge_events")
	var cheers := await open_stream("subscribe_to_channel_cheer_events")
	check(await sim.subscribed("channel.crowd_surge.end") and await sim.subscribed("channel.cheer"), "registered")
	var surge_wait := surges.wait_for_event()
	var cheer_wait := cheers.wait_for_event()
	sim.trigger("crowd-surge-end", {"level": -1, "total": 1 << 40})
	sim.trigger("cheer", {"message": "Grüße 🎮"})
	check(await sim.finished(surge_wait) and await sim.finished(cheer_wait), "both arrived")
	var surge: GlimraCrowdSurgeEvent = surge_wait.result
	if surge != null:
		check_equal([surge.level, surge.total_points], [-1, 1 << 40], "numbers")
		check_equal(surge.top_contributions.get_typed_class_name(), &"GlimraCrowdSurgeContribution", "typed contributions")
		check(surge.last_contribution != null and surge.last_contribution.user_id == "", "an empty last contribution")
	check_equal(cheer_wait.result.message if cheer_wait.result != null else "", "Grüße 🎮", "message")
	close_all([surges, cheers])
	sim.close_session(self)


# The low-level calls take the stream's description as the library handed it out; only the low 32
# bits of its token and kind count, as the library's own are never wider.
func test_a_stream_description_goes_back_to_the_library_unchanged_in_its_low_bits() -> void:
	sim = await GlimraSim.open_session(self)
	if sim == null:
		return
	var opening: GlimraTask = sim.glimra.subscribe_to_event_stream(Glimra.EVENT_STREAM_KIND_CHEER)
	var desc: GlimraEventStreamDesc = await opening.completed
	check(desc != null, "subscribe_to_event_stream: " + opening.error)
	if desc == null:
		sim.close_session(self)
		return
	check(await sim.subscribed("channel.cheer"), "registered")
	var wider := GlimraEventStreamDesc.new()
	wider.kind = Glimra.EVENT_STREAM_KIND_CHEER + (1 << 8)
	wider.token = desc.token + (1 << 32)
	var wait: GlimraTask = sim.glimra.wait_for_channel_cheer_event(wider)
	sim.trigger("cheer", {"bits": 7})
	check(await sim.finished(wait), "the cheer arrived")
	check_equal(wait.result.bits if wait.result != null else -1, 7, "cheer")
	var closing: GlimraTask = sim.glimra.close_event_stream(wider)
	await closing.completed
	check(closing.is_successful(), "close_event_stream: " + closing.error)
	check_equal(sim.logged("[RL] Unsubscribing from channel.cheer (rc=0)"), 1, "released")
	sim.close_session(self)


func close_all(streams: Array) -> void:
	for stream in streams:
		stream.close()
