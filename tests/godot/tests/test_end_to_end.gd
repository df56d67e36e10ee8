extends "res://glimra_test.gd"
## A streamer's first sessions against glimra-sim, only through script calls: the device-code
## login, the saved login of the next run, and calls that carry records to the service and back.

const NEEDS_TEST_BUILD := true
const GlimraSim := preload("res://tests/glimra_sim.gd")


func test_a_device_code_login_finds_the_own_user_and_is_kept_for_the_next_run() -> void:
	if not GlimraSim.is_available():
		print("     skipped: run.py was not given glimra-sim (--sim)")
		return
	var sim: GlimraSim = GlimraSim.new(tree)
	sim.start("")
	var login: GlimraTask = sim.glimra.get_authentication_info([Glimra.OAUTH_SCOPE_CLIPS_EDIT, "bits:read", Glimra.OAUTH_SCOPE_CHANNEL_MANAGE_POLLS])
	var me: GlimraTask = sim.glimra.get_my_user_info()
	# The answer arrives in a frame's pump, which announces it before the frame ends.
	check(await sim.until(login.is_completed), "the device code arrives")
	check(not login.wait() is Signal, "announced in the frame it arrived")
	var info: GlimraAuthenticationInfo = login.result
	check(login.is_successful(), "get_authentication_info: " + login.error)
	if info == null:
		sim.close_session(self)
		return
	check(info.user_code.begins_with("CODE"), "user code " + info.user_code)
	check_equal(info.uri, "https://auth.glimra.com/activate", "where to enter it")
	check(sim.control("status").contains("device code %s waiting" % info.user_code), "glimra-sim waits for the approval")

	# Nobody has approved yet: the first poll is answered "pending" and the own user waits.
	var state: GlimraTask = sim.glimra.get_auth_state()
	await state.completed
	check_equal(state.result.status if state.result != null else -1, Glimra.AUTH_STATUS_WAITING_FOR_CODE, "waiting for the code")
	check(not me.is_completed(), "the own user waits for the login")
	sim.control("approve")
	check(await sim.finished(me), "the own user arrives once approved")
	var user: GlimraUserInfo = me.result
	check_equal([user.channel_id, user.login_name, user.display_name] if user != null else [], ["sim-streamer", "usersim-streamer", "User sim-streamer"], "own user")

	var saved := FileAccess.get_file_as_string(GlimraSim.CREDENTIALS)
	check(saved.contains("\"access_token\":\"access-"), "the login is saved: " + saved)
	if OS.get_name() != "Windows":
		check_equal(FileAccess.get_unix_permissions(GlimraSim.CREDENTIALS), FileAccess.UNIX_READ_OWNER | FileAccess.UNIX_WRITE_OWNER, "only the owner may read it")
	# With the user known, the event session connects to Relayo and registers for its session.
	check(await sim.until(func() -> bool: return not sim.newest_session_types().is_empty() and sim.newest_session_types()[0] != "no subscriptions"), "registered at Relayo")
	sim.stop()

	var next_run: GlimraSim = GlimraSim.new(tree)
	next_run.start(saved)
	me = next_run.glimra.get_my_user_info()
	check(await next_run.finished(me), "the next run knows the own user")
	check_equal(me.result.login_name if me.result != null else "", "usersim-streamer", "own user of the next run")
	state = next_run.glimra.get_auth_state()
	await state.completed
	check_equal(state.result.status if state.result != null else -1, Glimra.AUTH_STATUS_LOGGED_IN, "logged in from the start")
	check(next_run.control("status").contains("no device code waiting"), "no new device code")
	GlimraSim.saved_login = saved
	sim.close_session(self)
	next_run.close_session(self)


# Records go to the service as requests and come back as records; what the service makes of them is
# the core tests' concern.
func test_calls_carry_records_to_the_service_and_back() -> void:
	var sim: GlimraSim = await GlimraSim.open_session(self)
	if sim == null:
		return
	var query := GlimraStreamQuery.new()
	query.user_logins = PackedStringArray(["usersim-streamer"])
	var streams: GlimraTask = sim.glimra.query_streams(query)
	var leaders: GlimraTask = sim.glimra.get_bits_leaderboard(null)
	var reward := GlimraCustomRewardDefinition.new()
	reward.title = "Hydrate"
	reward.cost = 100
	var rewards: GlimraTask = sim.glimra.replace_custom_rewards([reward])
	var clip: GlimraTask = sim.glimra.create_clip(false)
	for task in [streams, leaders, rewards, clip]:
		check(await sim.finished(task), task.operation + " finished")
	check(streams.result is GlimraStreamQueryResult, "query_streams: " + streams.error)
	check_equal(streams.result.streams.size() if streams.result != null else -1, 0, "the streamer is offline")
	check(leaders.result is GlimraBitsLeaderboard, "get_bits_leaderboard: " + leaders.error)
	check(rewards.is_successful() and rewards.result == null, "replace_custom_rewards: " + rewards.error)
	check_equal(clip.error, "404 Not Found: channel is offline", "no clip of an offline channel")
	sim.close_session(self)
