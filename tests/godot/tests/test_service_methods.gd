extends "res://glimra_test.gd"
## The service methods as scripts find them: their arguments, the tasks they return, and how each
## fails while the library cannot run. Their answers from the service are checked against
## glimra-sim in runs/logged_in.

const MISSING_ID := "No Glimra Client ID is set. Set glimra/auth/client_id in Project Settings or call Glimra.set_client_id() first."
const MISSING_ID_WARNING := "No Glimra Client ID is set (Project Settings > Glimra > Auth > Client Id; get one at dev.glimra.com). The library starts once Glimra.set_client_id() is called."

# Name, then each argument as [name, type, class (record, enum or array element), example].
var desc := ["event_stream_desc", TYPE_OBJECT, "GlimraEventStreamDesc", null]
var service_methods := [
	["get_auth_state"],
	["log_out"],
	["get_my_user_info"],
	["get_user_info_by_id", ["id", TYPE_STRING, "", "1"]],
	["get_user_info_by_login_name", ["login", TYPE_STRING, "", "a"]],
	["get_my_stream_info"],
	["query_streams", ["stream_query", TYPE_OBJECT, "GlimraStreamQuery", null]],
	["create_clip", ["has_delay", TYPE_BOOL, "", false]],
	["create_stream_marker", ["description", TYPE_STRING, "", ""]],
	["create_poll", ["poll_definition", TYPE_OBJECT, "GlimraPollDefinition", null]],
	["wait_for_poll_update", ["poll", TYPE_STRING, "", "p"]],
	["end_poll", ["end_poll_request", TYPE_OBJECT, "GlimraEndPollRequest", null]],
	["unsubscribe_from_poll", ["id", TYPE_STRING, "", "p"]],
	["create_prediction", ["prediction_definition", TYPE_OBJECT, "GlimraPredictionDefinition", null]],
	["wait_for_prediction_update", ["prediction", TYPE_STRING, "", "p"]],
	["end_prediction", ["end_prediction_request", TYPE_OBJECT, "GlimraEndPredictionRequest", null]],
	["unsubscribe_from_prediction", ["id", TYPE_STRING, "", "p"]],
	["modify_channel_information", ["modify_channel_info_request", TYPE_OBJECT, "GlimraModifyChannelInfoRequest", null]],
	["get_bits_leaderboard", ["bits_leaderboard_request", TYPE_OBJECT, "GlimraBitsLeaderboardRequest", null]],
	["fulfill_drop_entitlements", ["entitlement_ids", TYPE_PACKED_STRING_ARRAY, "", PackedStringArray()]],
	["replace_custom_rewards", ["rewards", TYPE_ARRAY, "GlimraCustomRewardDefinition", []]],
	["resolve_custom_reward", ["custom_reward_resolve_request", TYPE_OBJECT, "GlimraCustomRewardResolveRequest", null]],
	["subscribe_to_event_stream", ["kind", TYPE_INT, "Glimra.EventStreamKind", 0]],
	["wait_for_channel_subscribe_event", desc],
	["wait_for_channel_follow_event", desc],
	["wait_for_channel_cheer_event", desc],
	["wait_for_custom_reward_event", desc],
	["wait_for_crowd_surge_event", desc],
	["wait_for_channel_raid_event", desc],
	["close_event_stream", desc],
	["prepare_shutdown"],
]

const ENUMS := {
	"LogLevel": ["LOG_LEVEL_DEBUG", "LOG_LEVEL_INFO", "LOG_LEVEL_WARNING", "LOG_LEVEL_ERROR"],
	"ConnectionState": ["CONNECTION_STATE_DISCONNECTED", "CONNECTION_STATE_CONNECTING", "CONNECTION_STATE_CONNECTED", "CONNECTION_STATE_RECONNECTING"],
	"AuthStatus": ["AUTH_STATUS_LOGGED_OUT", "AUTH_STATUS_LOADING", "AUTH_STATUS_WAITING_FOR_CODE", "AUTH_STATUS_LOGGED_IN"],
	"CrowdSurgeContributionType": ["CROWD_SURGE_CONTRIBUTION_TYPE_BITS", "CROWD_SURGE_CONTRIBUTION_TYPE_SUBSCRIPTION", "CROWD_SURGE_CONTRIBUTION_TYPE_OTHER"],
	"CustomRewardRedemptionState": ["CUSTOM_REWARD_REDEMPTION_STATE_UNKNOWN", "CUSTOM_REWARD_REDEMPTION_STATE_UNFULFILLED", "CUSTOM_REWARD_REDEMPTION_STATE_FULFILLED", "CUSTOM_REWARD_REDEMPTION_STATE_CANCELED"],
	"DropFulfillmentStatus": ["DROP_FULFILLMENT_STATUS_UNKNOWN", "DROP_FULFILLMENT_STATUS_CLAIMED", "DROP_FULFILLMENT_STATUS_FULFILLED"],
	"EventStreamKind": ["EVENT_STREAM_KIND_SUBSCRIPTION", "EVENT_STREAM_KIND_FOLLOWER", "EVENT_STREAM_KIND_CHEER", "EVENT_STREAM_KIND_CUSTOM_REWARD_REDEMPTION", "EVENT_STREAM_KIND_CROWD_SURGE", "EVENT_STREAM_KIND_CHANNEL_RAID"],
	"PredictionStatus": ["PREDICTION_STATUS_ACTIVE", "PREDICTION_STATUS_LOCKED", "PREDICTION_STATUS_RESOLVED", "PREDICTION_STATUS_CANCELED"],
	"PollStatus": ["POLL_STATUS_ACTIVE", "POLL_STATUS_COMPLETED", "POLL_STATUS_TERMINATED", "POLL_STATUS_ARCHIVED", "POLL_STATUS_MODERATED", "POLL_STATUS_INVALID"],
	"OAuthScope": ["OAUTH_SCOPE_CHANNEL_MANAGE_POLLS", "OAUTH_SCOPE_CHANNEL_MANAGE_PREDICTIONS", "OAUTH_SCOPE_CHANNEL_MANAGE_BROADCAST", "OAUTH_SCOPE_CHANNEL_MANAGE_REDEMPTIONS", "OAUTH_SCOPE_CHANNEL_READ_CROWD_SURGE", "OAUTH_SCOPE_CLIPS_EDIT", "OAUTH_SCOPE_USER_READ_SUBSCRIPTIONS", "OAUTH_SCOPE_BITS_READ"],
}


func test_methods_are_bound_in_order_with_their_arguments_and_return_a_task() -> void:
	var methods: Array = ClassDB.class_get_method_list("Glimra", true).map(func(m: Dictionary) -> String: return m.name)
	var first := methods.find("get_auth_state")
	check_equal(methods.slice(first, first + service_methods.size()), service_methods.map(func(m: Array) -> String: return m[0]), "methods in order")
	for expected in service_methods:
		var method := method_info(expected[0])
		var what: String = expected[0]
		check_equal(method.flags & METHOD_FLAG_STATIC, 0, what + " is not static")
		check_equal([method.return.type, String(method.return.class_name)], [TYPE_OBJECT, "GlimraTask"], what + " returns")
		var arguments: Array = expected.slice(1)
		check_equal(method.args.size(), arguments.size(), what + " arguments")
		for index in mini(arguments.size(), method.args.size()):
			var info: Dictionary = method.args[index]
			var class_name_given: String = info.hint_string if info.type == TYPE_ARRAY else String(info.class_name)
			check_equal([info.name, info.type, class_name_given], arguments[index].slice(0, 3), what + " argument %d" % index)


func test_enums_are_bound_in_order_with_fixed_values() -> void:
	check_equal(Array(ClassDB.class_get_enum_list("Glimra", true)), ENUMS.keys(), "enums in order")
	for enum_name in ENUMS:
		check_equal(Array(ClassDB.class_get_enum_constants("Glimra", enum_name, true)), ENUMS[enum_name], enum_name)
		for value in ENUMS[enum_name].size():
			check_equal(ClassDB.class_get_integer_constant("Glimra", ENUMS[enum_name][value]), value, ENUMS[enum_name][value])


# A library of its own without a Client ID, so the order of the files does not matter.
func test_without_a_client_id_every_task_is_named_after_its_method_and_fails_after_the_call() -> void:
	var glimra: Object = ClassDB.instantiate("Glimra")
	expect_warning(MISSING_ID_WARNING)
	for method in service_methods:
		var examples: Array = method.slice(1).map(func(argument: Array) -> Variant: return argument[3])
		var task: GlimraTask = glimra.callv(method[0], examples)
		var what: String = method[0]
		check_equal(task.operation, what, what + " operation")
		check(task.is_completed(), what + " finished inside the call")
		check(task.wait() is Signal, what + " not announced inside the call")
		check_equal(await task.completed, null, what + " announced with no result")
		check_equal(task.error, MISSING_ID, what + " error")
	glimra.free()


func method_info(name: String) -> Dictionary:
	for method in ClassDB.class_get_method_list("Glimra", true):
		if method.name == name:
			return method
	return {}
