extends "res://glimra_test.gd"
## Poll and prediction trackers on a live channel: glimra-sim answers their calls and sends the
## votes, predictions and locks.

const NEEDS_TEST_BUILD := true
const GlimraSim := preload("res://tests/glimra_sim.gd")

var sim: GlimraSim


## What a script connected to a tracker's signals saw, in order, and for each `updated` whether
## wait_for_update() already handed out a pending task for the next one.
class SignalLog:
	var seen := []
	var next_update_pending := []

	func _init(tracker: Object, signals: Array) -> void:
		# Weak: a tracker holding a callable that holds the tracker would never be freed.
		var weak_tracker: WeakRef = weakref(tracker)
		for name in signals:
			tracker.connect(name, func(info: Object) -> void:
				seen.append("%s:%d" % [name, info.status])
				if name == "updated":
					next_update_pending.append(not weak_tracker.get_ref().wait_for_update().is_completed()))



func new_poll() -> GlimraPoll:
	var definition := GlimraPollDefinition.new()
	definition.title = "Best engine?"
	definition.choices = PackedStringArray(["Godot", "Other"])
	definition.duration = 60
	var creating: GlimraTask = sim.glimra.new_poll(definition)
	check_equal(creating.operation, "new_poll", "operation")
	await creating.completed
	check(creating.is_successful(), "new_poll: " + creating.error)
	check(await sim.subscribed("channel.poll.progress") and await sim.subscribed("channel.poll.end"), "poll registered")
	return creating.result


func new_prediction() -> GlimraPrediction:
	var definition := GlimraPredictionDefinition.new()
	definition.title = "Boss on the first try?"
	definition.outcomes = PackedStringArray(["Yes", "No"])
	definition.duration = 120
	var creating: GlimraTask = sim.glimra.new_prediction(definition)
	check_equal(creating.operation, "new_prediction", "operation")
	await creating.completed
	check(creating.is_successful(), "new_prediction: " + creating.error)
	for type in ["channel.prediction.progress", "channel.prediction.lock", "channel.prediction.end"]:
		check(await sim.subscribed(type), type + " registered")
	return creating.result


## Polls and predictions as glimra-sim's triggers name them.
func votes(poll: GlimraPoll, count: int, status := "") -> void:
	var fields := {"id": poll.info.id, "title": poll.info.title, "votes": count}
	if not status.is_empty():
		fields.status = status
	sim.trigger("poll-progress" if status.is_empty() else "poll-end", fields)


func predictions(prediction: GlimraPrediction, users: int, points: int) -> void:
	sim.trigger("prediction-progress", {"id": prediction.info.id, "title": prediction.info.title, "users": users, "points": points})


func test_a_poll_is_followed_through_its_votes_to_its_end() -> void:
	sim = await GlimraSim.open_session(self)
	if sim == null:
		return
	var poll := await new_poll()
	if poll == null:
		sim.close_session(self)
		return
	check(poll.is_active(), "active")
	check_equal(str(poll), "GlimraPoll(Best engine?)", "poll")
	var signals := SignalLog.new(poll, ["updated", "ended"])
	for count in range(1, 4):
		var update := poll.wait_for_update()
		check_equal(update.operation, "poll_update", "operation")
		votes(poll, count)
		var info: GlimraPollInfo = await update.completed
		check_equal(info.choices[0].votes if info != null else -1, count, "votes")
		check(poll.info == info, "the tracker holds the update")
	var last_update := poll.wait_for_update()
	var ended := poll.get_poll_ended()
	check_equal(ended.operation, "poll_ended", "operation")
	votes(poll, 3, "completed")
	var final_info: GlimraPollInfo = await ended.completed
	check(last_update.result == final_info, "the pending update is the end")
	check_equal(final_info.status if final_info != null else -1, Glimra.POLL_STATUS_COMPLETED, "status")
	check_equal(signals.seen, ["updated:0", "updated:0", "updated:0", "updated:1", "ended:1"], "signals")
	check_equal(signals.next_update_pending, [true, true, true, false], "a next update to wait for")
	check(not poll.is_active(), "no longer active")
	check(poll.is_closed(), "closed")
	check_equal(str(poll), "GlimraPoll(Best engine?, closed)", "ended poll")
	check_equal(sim.logged("[RL] Unsubscribing from channel.poll.progress (rc=0)"), 1, "released")
	sim.close_session(self)


# The answer is applied first, so a script awaiting the task finds the tracker ended; the end
# notification that follows finds it closed.
func test_finishing_a_poll_applies_the_answer_before_its_task_is_announced() -> void:
	sim = await GlimraSim.open_session(self)
	if sim == null:
		return
	for each in [["finish_poll", Glimra.POLL_STATUS_TERMINATED], ["delete_poll", Glimra.POLL_STATUS_ARCHIVED]]:
		var poll := await new_poll()
		if poll == null:
			continue
		var signals := SignalLog.new(poll, ["updated", "ended"])
		var finishing: GlimraTask = poll.call(each[0])
		check_equal(finishing.operation, each[0], "operation")
		var info: GlimraPollInfo = await finishing.completed
		var expected := ["updated:%d" % each[1], "ended:%d" % each[1]]
		check_equal(signals.seen, expected, each[0] + ": signals when the task is announced")
		check_equal(info.status if info != null else -1, each[1], each[0] + ": status")
		# glimra-sim also sends the end notification, which may overtake the answer: the tracker then
		# ended on it, and the answer changed nothing.
		var ended: GlimraPollInfo = poll.get_poll_ended().result
		check(ended != null and [ended.id, ended.status] == [info.id if info != null else "", each[1]], each[0] + ": the tracker ended with this poll's end")
		await tree.create_timer(0.5).timeout
		check_equal(signals.seen, expected, each[0] + ": signals after the end notification")
	sim.close_session(self)


func test_closing_fails_the_pending_tasks_quietly_and_a_late_update_changes_nothing() -> void:
	sim = await GlimraSim.open_session(self)
	if sim == null:
		return
	var cases := [
		{"kind": "poll", "tasks": ["wait_for_update", "get_poll_ended"], "error": "The poll is no longer tracked.",
			"released": "[RL] Unsubscribing from channel.poll.progress (rc=0)"},
		{"kind": "prediction", "tasks": ["wait_for_update", "get_prediction_locked", "get_prediction_ended"],
			"error": "The prediction is no longer tracked.", "released": "[RL] Unsubscribing from channel.prediction.progress (rc=0)"},
	]
	for each in cases:
		var tracker: Object = await new_poll() if each.kind == "poll" else await new_prediction()
		if tracker == null:
			continue
		var signals := SignalLog.new(tracker, ["updated", "ended"])
		var tasks: Array = each.tasks.map(func(getter: String) -> GlimraTask: return tracker.call(getter))
		var info: Object = tracker.info
		tracker.close()
		tracker.close()
		check(tracker.is_closed(), each.kind + " closed")
		for task in tasks:
			check_equal(task.error, each.error, "%s %s" % [each.kind, task.operation])
		check_equal(sim.logged(each.released), 1, each.kind + " released")
		if each.kind == "poll":
			votes(tracker, 5)
		else:
			predictions(tracker, 2, 500)
		await tree.create_timer(0.5).timeout
		check_equal(signals.seen, [], each.kind + " signals after the close")
		check(tracker.info == info, each.kind + " info unchanged")
	sim.close_session(self)


# Locked by the script, the prediction is seen locked twice: in the answer and in the lock notification.
func test_a_prediction_locked_twice_emits_locked_once_and_ends_when_resolved() -> void:
	sim = await GlimraSim.open_session(self)
	if sim == null:
		return
	var prediction := await new_prediction()
	if prediction == null:
		sim.close_session(self)
		return
	check_equal(str(prediction), "GlimraPrediction(Boss on the first try?)", "prediction")
	var signals := SignalLog.new(prediction, ["updated", "locked", "ended"])
	var progress := prediction.wait_for_update()
	predictions(prediction, 3, 300)
	var info: GlimraPredictionInfo = await progress.completed
	check_equal(info.status if info != null else -1, Glimra.PREDICTION_STATUS_ACTIVE, "status after a prediction")

	var locked := prediction.get_prediction_locked()
	var locking := prediction.lock()
	check_equal(locking.operation, "lock_prediction", "operation")
	info = await locking.completed
	check_equal(info.status if info != null else -1, Glimra.PREDICTION_STATUS_LOCKED, "status after the lock")
	check(await sim.until(func() -> bool: return signals.seen.size() >= 4), "the lock notification came")
	check_equal(signals.seen, ["updated:0", "updated:1", "locked:1", "updated:1"], "signals after the lock")
	check_equal(locked.result.status if locked.result != null else -1, Glimra.PREDICTION_STATUS_LOCKED, "locked")

	var winner: GlimraPredictionOutcome = prediction.info.outcomes[0]
	var resolving := prediction.resolve(winner)
	check_equal(resolving.operation, "resolve_prediction", "operation")
	info = await resolving.completed
	check_equal(info.status if info != null else -1, Glimra.PREDICTION_STATUS_RESOLVED, "status")
	check_equal(info.winning_outcome_id if info != null else "", winner.id, "winner")
	await tree.create_timer(0.5).timeout
	check_equal(signals.seen.count("locked:1"), 1, "locked once")
	check_equal(signals.seen.count("updated:2"), 1, "resolved once")
	check_equal(signals.seen.back(), "ended:2", "ended last")
	check_equal(signals.seen.count("ended:2"), 1, "ended once")
	check(prediction.is_closed(), "closed")
	check_equal(str(prediction), "GlimraPrediction(Boss on the first try?, closed)", "ended prediction")
	sim.close_session(self)


func test_a_prediction_ending_without_a_lock_never_emits_locked() -> void:
	sim = await GlimraSim.open_session(self)
	if sim == null:
		return
	for each in [["resolve_by_id", "resolve_prediction", Glimra.PREDICTION_STATUS_RESOLVED], ["cancel", "cancel_prediction", Glimra.PREDICTION_STATUS_CANCELED]]:
		var prediction := await new_prediction()
		if prediction == null:
			continue
		var signals := SignalLog.new(prediction, ["updated", "locked", "ended"])
		var locked := prediction.get_prediction_locked()
		var ending: GlimraTask = prediction.resolve_by_id(prediction.info.outcomes[1].id) if each[0] == "resolve_by_id" else prediction.cancel()
		check_equal(ending.operation, each[1], "operation")
		var info: GlimraPredictionInfo = await ending.completed
		check_equal(info.status if info != null else -1, each[2], each[0] + ": status")
		await tree.create_timer(0.5).timeout
		check_equal(signals.seen, ["updated:%d" % each[2], "ended:%d" % each[2]], each[0] + ": signals")
		check_equal(locked.error, "The prediction is no longer tracked.", each[0] + ": locked")
	sim.close_session(self)


# Trackers as the factories create them from the service's answer, for answers glimra-sim never gives.
func test_a_tracker_of_an_ended_poll_or_without_the_library_finishes_at_once() -> void:
	var probe := task_probe()
	if probe == null:
		return
	var completed := GlimraPollInfo.new()
	completed.title = "Best engine?"
	completed.status = Glimra.POLL_STATUS_COMPLETED
	var ended: GlimraPoll = probe.track_poll(completed)
	check(ended.get_poll_ended().result == ended.info, "ended at once")
	check(ended.wait_for_update().result == ended.info, "no update to wait for")
	check(ended.is_closed(), "closed")
	check_equal(str(ended), "GlimraPoll(Best engine?, closed)", "ended poll")

	# A library of its own that has shut down: the newest instance is the one trackers use.
	var glimra: Object = ClassDB.instantiate("Glimra")
	glimra.shutdown()
	var locked := GlimraPredictionInfo.new()
	locked.id = "prediction-9"
	locked.status = Glimra.PREDICTION_STATUS_LOCKED
	var prediction: GlimraPrediction = probe.track_prediction(locked)
	check(prediction.get_prediction_locked().result == prediction.info, "locked at once")
	var active := GlimraPollInfo.new()
	active.id = "poll-9"
	var poll: GlimraPoll = probe.track_poll(active)
	var not_running := [prediction.wait_for_update(), prediction.get_prediction_ended(), poll.wait_for_update(), poll.get_poll_ended()]
	for task in not_running:
		check_equal(task.error, "The Glimra library is not running.", task.operation)
	check(prediction.is_closed() and poll.is_closed(), "closed")
	var finishing := poll.finish_poll()
	check_equal(finishing.error, "The Glimra library has shut down.", "finish_poll")
	glimra.free()
