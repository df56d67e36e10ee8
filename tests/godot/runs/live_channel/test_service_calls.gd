extends "res://glimra_test.gd"
## The service calls of a logged-in streamer on glimra-sim (tests/glimra_sim.gd): each shape of call
## resolves with its record, the service's and the core's refusals fail the task, and what the
## convenience methods share. glimra-sim's channel is offline and has no leaderboard, drops or
## subscriptions.

const NEEDS_TEST_BUILD := true
const GlimraSim := preload("res://tests/glimra_sim.gd")
const STREAMER := "sim-streamer"

var glimra: Object


func test_a_logged_in_streamer_calls_the_service() -> void:
	var session: RefCounted = await GlimraSim.open_session(self)
	if session == null:
		return
	glimra = session.glimra
	check_equal(await finished(glimra.get_authentication_info([Glimra.OAUTH_SCOPE_BITS_READ])), null, "authentication info once logged in")
	await check_record_answers()
	await check_refusals()
	await check_cheer_stream(session)
	await check_shared_answers()
	await check_drops_and_redemptions()
	check_equal(await finished(glimra.log_out()), null, "log_out")
	var state: GlimraAuthState = await finished(glimra.get_auth_state())
	check_equal(state.status, Glimra.AUTH_STATUS_LOGGED_OUT, "status after log_out")
	# The saved login is gone: the next session logs in afresh.
	GlimraSim.saved_login = ""
	session.close_session(self)


func check_record_answers() -> void:
	var query := GlimraStreamQuery.new()
	query.user_ids = PackedStringArray([STREAMER])
	var poll := GlimraPollDefinition.new()
	poll.title = "Next map?"
	poll.choices = PackedStringArray(["Dust", "Nuke"])
	poll.duration = 60
	var cases := [
		["get_auth_state", [], "GlimraAuthState", func(state: GlimraAuthState) -> Array: return [state.status, state.scopes.has("clips:edit")], [Glimra.AUTH_STATUS_LOGGED_IN, true]],
		["get_user_info_by_id", [STREAMER], "GlimraUserInfo", func(user: GlimraUserInfo) -> String: return user.display_name, "User " + STREAMER],
		["query_streams", [query], "GlimraStreamQueryResult", func(result: GlimraStreamQueryResult) -> int: return result.streams.size(), 0],
		["create_poll", [poll], "GlimraPollInfo", func(info: GlimraPollInfo) -> Array: return [info.title, info.choices.size()], ["Next map?", 2]],
		["get_bits_leaderboard", [null], "GlimraBitsLeaderboard", func(board: GlimraBitsLeaderboard) -> int: return board.data.size(), 0],
		["subscribe_to_event_stream", [Glimra.EVENT_STREAM_KIND_FOLLOWER], "GlimraEventStreamDesc", func(desc: GlimraEventStreamDesc) -> int: return desc.kind, Glimra.EVENT_STREAM_KIND_FOLLOWER],
		["check_user_subscription", ["3003"], "GlimraUserSubscriptionCheckResult", func(result: GlimraUserSubscriptionCheckResult) -> bool: return result.is_subscribed, false],
		["get_drop_entitlements", [], "GlimraDropEntitlementList", func(list: GlimraDropEntitlementList) -> int: return list.entitlements.size(), 0],
	]
	for each in cases:
		var task: GlimraTask = glimra.callv(each[0], each[1])
		var result: Variant = await finished(task)
		check(task.is_successful(), each[0] + " succeeded: " + task.error)
		check(result is Object and result.get_class() == each[2], "%s resolves with a %s: %s" % [each[0], each[2], result])
		if result is Object and result.get_class() == each[2]:
			check_equal(each[3].call(result), each[4], each[0] + " answer")
	# An offline channel: no stream, which one call reports as null and the others as the service's refusal.
	check_equal(await finished(glimra.get_stream_info_by_id(STREAMER)), null, "stream of an offline channel")
	var clip: GlimraTask = glimra.create_clip(false)
	await finished(clip)
	check_equal(clip.error, "404 Not Found: channel is offline", "a clip of an offline channel")


# Refused by the core inside the call, the task is finished at once and announced from a frame.
func check_refusals() -> void:
	var cases := [
		["subscribe_to_event_stream", [9], "unknown event stream kind 9"],
		["end_prediction", [null], "Passing PredictionStatus::Active for EndPrediction() is invalid!"],
	]
	for each in cases:
		var task: GlimraTask = glimra.callv(each[0], each[1])
		check(task.is_completed(), each[0] + " finished inside the call")
		check(task.wait() is Signal, each[0] + " not announced inside the call")
		await task.completed
		check_equal(task.error, each[2], each[0] + " error")


func check_cheer_stream(session: RefCounted) -> void:
	var desc: GlimraEventStreamDesc = await finished(glimra.subscribe_to_event_stream(Glimra.EVENT_STREAM_KIND_CHEER))
	var cheer: GlimraTask = glimra.wait_for_channel_cheer_event(desc)
	check(await session.subscribed("channel.cheer"), "registered for cheers at glimra-sim")
	session.trigger("cheer", {"user": "viewer", "bits": 100})
	var event: GlimraChannelCheerEvent = await finished(cheer)
	check(event != null and event.bits == 100 and event.user_display_name == "viewer", "the cheer: %s" % event)
	check_equal(await finished(glimra.close_event_stream(desc)), null, "close_event_stream")
	var after: GlimraTask = glimra.wait_for_channel_cheer_event(desc)
	await finished(after)
	check_equal(after.error, "stream is closed (or key is just invalid)", "a wait on a closed stream")


# A login's code is shared for a moment, a subscription check for longer (test_convenience_methods.gd
# steps through both); a new Client ID forgets the login.
func check_shared_answers() -> void:
	var check_task: GlimraTask = glimra.check_user_subscription("3003")
	check(glimra.check_user_subscription("3003") == check_task, "a second check of one channel is the first")
	check(glimra.check_user_subscription("4004") != check_task, "another channel is checked anew")
	await finished(check_task)
	check(glimra.check_user_subscription("3003") == check_task, "still shared once answered")
	var login: GlimraTask = glimra.get_authentication_info([Glimra.OAUTH_SCOPE_BITS_READ])
	check(glimra.get_authentication_info([" bits:read"]) == login, "the same scopes share the login")
	check(glimra.get_authentication_info(["clips:edit"]) != login, "other scopes do not")
	var newest: GlimraTask = glimra.get_authentication_info(["clips:edit"])
	glimra.set_client_id(GlimraSim.CLIENT_ID)
	check(glimra.get_authentication_info(["clips:edit"]) != newest, "a new Client ID is another application's login")
	await finished(login)


func check_drops_and_redemptions() -> void:
	var empty: GlimraTask = glimra.fulfill_drop_entitlement_list([GlimraDropEntitlement.new(), null])
	check_equal(empty.operation, "fulfill_drop_entitlements", "operation of an empty fulfilment")
	check_equal(await finished(empty), null, "an empty list is fulfilled")
	check(empty.is_successful(), "without error: " + empty.error)

	var event := GlimraCustomRewardEvent.new()
	event.redemption_id = "redemption-7"
	event.custom_reward_id = "reward-1"
	event.broadcaster_id = STREAMER
	var resolve: GlimraTask = glimra.resolve_custom_reward_event(event, Glimra.CUSTOM_REWARD_REDEMPTION_STATE_CANCELED)
	check_equal(resolve.operation, "resolve_custom_reward", "operation of a resolved event")
	await finished(resolve)
	# glimra-sim holds no such redemption: its answer shows that the request named it.
	check_equal(resolve.error, "404 Not Found: no unfulfilled redemption with that id", "resolving an unknown redemption")


func finished(task: GlimraTask) -> Variant:
	if task.wait() is Signal:
		await task.completed
	return task.result
