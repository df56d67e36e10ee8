extends "res://glimra_test.gd"
## The scope helpers and what the login call shares, as far as no logged-in streamer is needed;
## runs/logged_in checks the rest against glimra-sim.

const MISSING_ID := "No Glimra Client ID is set. Set glimra/auth/client_id in Project Settings or call Glimra.set_client_id() first."
const MISSING_ID_WARNING := "No Glimra Client ID is set (Project Settings > Glimra > Auth > Client Id; get one at dev.glimra.com). The library starts once Glimra.set_client_id() is called."
const ZERO_SCOPES := "Requesting zero scopes is not supported. Pass at least one Glimra.OAuthScope."


func test_scopes_are_built_from_enum_values_and_texts() -> void:
	var cases := [
		[[Glimra.OAUTH_SCOPE_BITS_READ, "  bits:read ", "clips:edit", 99, 1.5], "bits:read clips:edit"],
		[[&"user:read:subscriptions", Glimra.OAUTH_SCOPE_CHANNEL_MANAGE_POLLS, "Bits:Read", -1], "user:read:subscriptions channel:manage:polls Bits:Read"],
		[["", " ", null, []], ""],
		[[], ""],
	]
	for each in cases:
		check_equal(Glimra.build_oauth_scopes(each[0]), each[1], "scopes of %s" % [each[0]])
	var names := {0: "channel:manage:polls", 4: "channel:read:crowd_surge", 7: "bits:read", 8: "", -1: ""}
	for scope in names:
		check_equal(Glimra.oauth_scope_to_string(scope), names[scope], "scope %d" % scope)


func test_the_scope_helpers_are_static() -> void:
	for method in ClassDB.class_get_method_list("Glimra", true):
		if method.name in ["build_oauth_scopes", "oauth_scope_to_string"]:
			check(method.flags & METHOD_FLAG_STATIC, method.name + " is static")
		if method.name == "oauth_scope_to_string":
			check_equal(String(method.args[0].class_name), "Glimra.OAuthScope", "its argument")


func test_without_a_client_id_the_missing_id_wins_over_missing_scopes() -> void:
	var glimra: Object = ClassDB.instantiate("Glimra")
	expect_warning(MISSING_ID_WARNING)
	var task: GlimraTask = glimra.get_authentication_info([])
	await task.completed
	check_equal(task.error, MISSING_ID, "error")
	glimra.free()


# The login call is shared while it is new, failed or not, a subscription check unless it failed; a
# new Client ID or a shutdown forget them. test_shared_answers.gd steps through how long.
func test_answers_are_shared_until_the_client_id_changes_or_the_library_shuts_down() -> void:
	var glimra: Object = ClassDB.instantiate("Glimra")
	glimra.set_client_id("abc123")
	var none: GlimraTask = glimra.get_authentication_info([])
	check_equal(none.error, ZERO_SCOPES, "no scopes")
	check(glimra.get_authentication_info([42]) == none, "scopes that build to nothing share the refusal")
	var login: GlimraTask = glimra.get_authentication_info([Glimra.OAUTH_SCOPE_CLIPS_EDIT])
	check(glimra.get_authentication_info([" clips:edit"]) == login, "the same scopes share the call")
	check(glimra.get_authentication_info(["bits:read"]) != login, "other scopes do not")
	check(glimra.get_authentication_info(["clips:edit"]) != login, "only the newest call is shared")
	var newest: GlimraTask = glimra.get_authentication_info(["clips:edit"])
	glimra.set_client_id("abc123")
	var after_new_id: GlimraTask = glimra.get_authentication_info(["clips:edit"])
	check(after_new_id != newest, "a new Client ID is another application's login")
	# The pending login is dropped with a warning.
	expect_warning("get_authentication_info failed: The Glimra library has shut down.")
	var check_task: GlimraTask = glimra.check_user_subscription("3003")
	check(glimra.check_user_subscription("3003") == check_task, "a pending subscription check is shared")
	glimra.shutdown()
	check(glimra.get_authentication_info(["clips:edit"]) != after_new_id, "a shutdown forgets the login")
	var failed: GlimraTask = glimra.check_user_subscription("3003")
	check(failed != check_task, "a shutdown forgets the subscription check")
	check(glimra.check_user_subscription("3003") != failed, "a failed check is not shared")
	glimra.free()
