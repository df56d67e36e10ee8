extends "res://glimra_test.gd"
## Service methods and scope functions as scripts call them, with no Client ID configured.
## Runs before test_log_message.gd, which gives the library a Client ID for the rest of the run.

const MISSING_ID := "No Glimra Client ID is set. Set glimra/auth/client_id in Project Settings or call Glimra.set_client_id() first."


func test_a_service_call_without_client_id_fails_from_the_next_frame() -> void:
	var task: GlimraTask = Glimra.get_my_user_info()
	check(task.is_completed(), "finished inside the call")
	check_equal(task.operation, "get_my_user_info", "operation")
	var called_in_frame := Engine.get_process_frames()
	var result: Variant = await task.completed
	check(Engine.get_process_frames() > called_in_frame, "announced in a later frame")
	check_equal(result, null, "no result")
	check_equal(task.error, MISSING_ID, "error")
	var query: GlimraTask = Glimra.query_streams(null)
	await query.completed
	check_equal(query.error, MISSING_ID, "a record argument may be null")


func test_methods_take_their_arguments_by_name_and_type() -> void:
	var methods := {}
	for method in Glimra.get_method_list():
		methods[method.name] = method
	check_equal(methods.query_streams.args[0].name, "stream_query", "query_streams argument")
	check_equal(String(methods.query_streams.args[0].class_name), "GlimraStreamQuery", "query_streams argument class")
	check_equal(String(methods.subscribe_to_event_stream.args[0].class_name), "Glimra.EventStreamKind", "kind enum")
	check_equal(methods.replace_custom_rewards.args[0].hint_string, "GlimraCustomRewardDefinition", "typed rewards")
	check_equal(methods.get_drop_entitlements.default_args, ["", Glimra.DROP_FULFILLMENT_STATUS_CLAIMED], "defaults")


func test_scope_strings() -> void:
	check_equal(Glimra.build_oauth_scopes([Glimra.OAUTH_SCOPE_BITS_READ, " bits:read ", "clips:edit", 99, 1.5]), "bits:read clips:edit", "built scopes")
	check_equal(Glimra.build_oauth_scopes([]), "", "no scopes")
	check_equal(Glimra.oauth_scope_to_string(Glimra.OAUTH_SCOPE_CHANNEL_READ_CROWD_SURGE), "channel:read:crowd_surge", "crowd surge scope")
	check_equal(Glimra.oauth_scope_to_string(8), "", "unknown scope")


func test_a_null_redemption_event_fails_without_the_library() -> void:
	var task: GlimraTask = Glimra.resolve_custom_reward_event(null, Glimra.CUSTOM_REWARD_REDEMPTION_STATE_FULFILLED)
	await task.completed
	check_equal(task.operation, "resolve_custom_reward", "operation")
	check_equal(task.error, "No custom reward event given.", "error")


func test_the_enums_hold_their_values() -> void:
	check_equal(ClassDB.class_get_enum_constants("Glimra", "EventStreamKind").size(), 6, "event stream kinds")
	check_equal(Glimra.EVENT_STREAM_KIND_CHANNEL_RAID, 5, "raid kind")
	check_equal(Glimra.POLL_STATUS_INVALID, 5, "invalid poll status")
	check_equal(Glimra.AUTH_STATUS_LOGGED_IN, 3, "logged in")
	check_equal(Glimra.OAUTH_SCOPE_BITS_READ, 7, "bits scope")
