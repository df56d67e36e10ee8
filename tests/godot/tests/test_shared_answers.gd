extends "res://glimra_test.gd"
## How long the convenience methods share an answer, on the test build's manual clock: a login call
## (even a refused one) for a quarter second, a subscription check for fifteen seconds.

const NEEDS_TEST_BUILD := true

const ZERO_SCOPES := "Requesting zero scopes is not supported. Pass at least one Glimra.OAuthScope."


# A library of its own, running without a login: its calls wait for one, so they stay pending.
func test_answers_are_shared_until_their_time_is_up() -> void:
	var probe := network_probe()
	if probe == null:
		return
	var glimra: Object = ClassDB.instantiate("Glimra")
	glimra.set_client_id("abc123")
	probe.use_manual_clock()
	var cases := [
		["a refused login", func() -> GlimraTask: return glimra.get_authentication_info([]), 0.25],
		["a subscription check", func() -> GlimraTask: return glimra.check_user_subscription("3003"), 15.0],
	]
	for each in cases:
		var first: GlimraTask = each[1].call()
		probe.advance_clock(each[2] - 0.001)
		check(each[1].call() == first, each[0] + " is shared until its time is up")
		probe.advance_clock(0.001)
		var later: GlimraTask = each[1].call()
		check(later != first, each[0] + " is made anew once its time is up")
	check_equal(glimra.get_authentication_info([]).error, ZERO_SCOPES, "the refusal made anew")
	glimra.free()
