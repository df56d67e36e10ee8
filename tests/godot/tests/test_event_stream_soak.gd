extends "res://glimra_test.gd"
## One game reads follows every frame while glimra-sim moves the connection (a reconnect the client
## follows) or drops it (a new session registers again), and a second follower stream is opened,
## read now and then and closed, over and over. tests/live_session/ does the same with cheers through
## harsher faults (restarts, refused reconnects); this one watches the streams' subscriptions.

const NEEDS_TEST_BUILD := true
const GlimraSim := preload("res://tests/glimra_sim.gd")

const FAULTS := ["reconnect", "drop", "reconnect", "drop"]
# What the library logs at error level as the connection moves and breaks: the socket a reconnect
# moves to greets with a welcome of its own, which the session takes for an unknown message, and a
# dropped socket ends the session.
const EXPECTED_ERRORS := ["[GlimraSDK] Unimplemented message_type: session_welcome", "[GlimraSDK] Relayo error: websocket closed"]
const FOLLOWS_PER_FRAME := 5
const FRAMES_PER_ROUND := 20

var sim: GlimraSim
var reader: GlimraEventStream
var received := []
# The second stream: being opened, open, or neither.
var opening: GlimraTask
var churned: GlimraEventStream
var churned_streams := 0
var frames := 0


func test_follows_arrive_once_each_over_reconnects_and_drops_while_another_stream_churns() -> void:
	sim = await GlimraSim.open_session(self)
	if sim == null:
		return
	for text in EXPECTED_ERRORS:
		expect_error(text)
	var subscribing: GlimraTask = sim.glimra.subscribe_to_channel_follow_events()
	reader = await subscribing.completed
	check(reader != null and await sim.subscribed("channel.follow"), "reading follows")
	if reader == null:
		sim.close_session(self)
		return
	var delivered := []
	var sent := 0
	for fault in FAULTS:
		for frame in FRAMES_PER_ROUND:
			for follow in FOLLOWS_PER_FRAME:
				if sim.trigger("follow", {"user": str(sent)}) > 0:
					delivered.append(sent)
				sent += 1
			await next_frame()
		var sessions := sim.control("status")
		if fault == "reconnect":
			sim.control("reconnect")
		else:
			# What reaches the game in the same read as the close is discarded by the engine's
			# WebSocketPeer, before the library could see it: what was delivered arrives first.
			check(await all_arrived(delivered), "delivered before the drop")
			sim.control("drop")
			# Notifications reach a new session only once it has registered again.
			check(await sim.until(func() -> bool:
				return sim.control("status") != sessions and sim.newest_session_types().has("channel.follow")), "subscribed again after the drop")
	await all_arrived(delivered)

	check(delivered.size() >= sent / 2, "most follows were delivered: %d of %d" % [delivered.size(), sent])
	# Once each; across a reconnect the old socket's last follows and the new socket's first ones
	# are read side by side, so only the order within each socket holds.
	var sorted := received.duplicate()
	sorted.sort()
	check_equal(sorted, delivered, "each delivered follow arrived once")
	if opening != null and await sim.finished(opening):
		churned = opening.result
	if churned != null:
		churned.close()
		churned_streams += 1
	check(churned_streams >= 10, "streams churned: %d" % churned_streams)
	# The library's log reaches the script from the next frame.
	await sim.run_frames(3)
	check_equal(sim.logged("[RL] Unsubscribing from channel.follow (rc=1)"), churned_streams, "each churned stream released once")
	check(not reader.is_closed(), "the reader stays open")
	check(sim.newest_session_types().has("channel.follow"), "the reader's subscription stays registered")
	reader.close()
	sim.output.errors = PackedStringArray(Array(sim.output.errors).filter(func(line: String) -> bool: return not line in EXPECTED_ERRORS))
	sim.close_session(self)


func all_arrived(delivered: Array) -> bool:
	return await sim.until(func() -> bool:
		read_follows()
		return received.size() >= delivered.size())


func next_frame() -> void:
	await tree.process_frame
	frames += 1
	read_follows()
	if churned == null and opening == null:
		opening = sim.glimra.subscribe_to_channel_follow_events()
	elif opening != null and opening.is_completed():
		check(opening.is_successful(), "a follower stream opens: " + opening.error)
		churned = opening.result
		opening = null
	elif churned != null and frames % 3 == 0:
		churned.try_get_next_event()
		churned.close()
		churned = null
		churned_streams += 1


func read_follows() -> void:
	var event: Variant = reader.try_get_next_event()
	while event != null:  # one event per call; take all that arrived
		received.append(int(event.user_id.trim_prefix("sim-")))
		event = reader.try_get_next_event()
