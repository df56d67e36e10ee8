extends "res://glimra_test.gd"
## What a script sees of the extension before calling anything: classes, the singleton, enums, settings.

const CLASSES := {
	"Glimra": "Object",
	"GlimraTask": "RefCounted",
	"GlimraAuthState": "Resource",
	"GlimraAuthenticationInfo": "Resource",
	"GlimraBitsLeaderboardEntry": "Resource",
	"GlimraBitsLeaderboard": "Resource",
	"GlimraBitsLeaderboardRequest": "Resource",
	"GlimraChannelCheerEvent": "Resource",
	"GlimraChannelFollowEvent": "Resource",
	"GlimraChannelRaidEvent": "Resource",
	"GlimraChannelSubscribeEvent": "Resource",
	"GlimraClipInfo": "Resource",
	"GlimraCustomRewardDefinition": "Resource",
	"GlimraCustomRewardEvent": "Resource",
	"GlimraCustomRewardList": "Resource",
	"GlimraCustomRewardResolveRequest": "Resource",
	"GlimraDropEntitlement": "Resource",
	"GlimraDropEntitlementList": "Resource",
	"GlimraDropEntitlementQuery": "Resource",
	"GlimraEndPollRequest": "Resource",
	"GlimraEndPredictionRequest": "Resource",
	"GlimraEventStreamDesc": "Resource",
	"GlimraEventStreamRequest": "Resource",
	"GlimraFulfillDropEntitlementsRequest": "Resource",
	"GlimraCrowdSurgeContribution": "Resource",
	"GlimraCrowdSurgeEvent": "Resource",
	"GlimraModifyChannelInfoRequest": "Resource",
	"GlimraPollChoiceInfo": "Resource",
	"GlimraPollDefinition": "Resource",
	"GlimraPollInfo": "Resource",
	"GlimraPredictionDefinition": "Resource",
	"GlimraPredictionOutcome": "Resource",
	"GlimraPredictionInfo": "Resource",
	"GlimraStreamInfo": "Resource",
	"GlimraStreamMarkerInfo": "Resource",
	"GlimraStreamQuery": "Resource",
	"GlimraStreamQueryResult": "Resource",
	"GlimraUserInfo": "Resource",
	"GlimraUserSubscriptionCheckResult": "Resource",
	"GlimraEventStream": "RefCounted",
	"GlimraPoll": "RefCounted",
	"GlimraPrediction": "RefCounted",
}


func test_classes_exist_with_their_bases() -> void:
	for name in CLASSES:
		check(ClassDB.class_exists(name), name + " is registered")
		check_equal(String(ClassDB.get_parent_class(name)), CLASSES[name], "base of " + name)
	check(GlimraTask.new() is RefCounted, "a script can create a GlimraTask")


func test_the_singleton_is_reachable() -> void:
	check(Engine.has_singleton("Glimra"), "Engine knows the Glimra singleton")
	check(Engine.get_singleton("Glimra") == Glimra, "Engine.get_singleton and the global name are one object")
	check_equal(Glimra.get_class(), "Glimra", "class of the singleton")
	check_equal(Glimra.get_plugin_version(), "2.1", "plug-in version")
	check_equal(Glimra.get_version(), "2.1-unknown", "core version")


func test_log_level_constants() -> void:
	var expected := {"LOG_LEVEL_DEBUG": 0, "LOG_LEVEL_INFO": 1, "LOG_LEVEL_WARNING": 2, "LOG_LEVEL_ERROR": 3}
	check_equal(ClassDB.class_get_enum_constants("Glimra", "LogLevel"), PackedStringArray(expected.keys()), "Glimra.LogLevel")
	for name in expected:
		check_equal(ClassDB.class_get_integer_constant("Glimra", name), expected[name], name)
	check_equal(Glimra.LogLevel.LOG_LEVEL_WARNING, 2, "Glimra.LogLevel.LOG_LEVEL_WARNING")
	check_equal(Glimra.LOG_LEVEL_ERROR, 3, "Glimra.LOG_LEVEL_ERROR")


func test_log_message_carries_a_log_level_and_a_string() -> void:
	var signals := Glimra.get_signal_list().filter(func(s: Dictionary) -> bool: return s.name == "log_message")
	check_equal(signals.size(), 1, "log_message signals")
	if signals.is_empty():
		return
	var args: Array = signals[0].args
	check_equal(args.size(), 2, "log_message arguments")
	check_equal(args[0].name, "level", "first argument")
	check_equal(args[0].type, TYPE_INT, "level type")
	check_equal(String(args[0].class_name), "Glimra.LogLevel", "level enum")
	check(args[0].usage & PROPERTY_USAGE_CLASS_IS_ENUM, "level is marked as an enum")
	check_equal(args[1].name, "message", "second argument")
	check_equal(args[1].type, TYPE_STRING, "message type")


func test_project_settings() -> void:
	var infos := {}
	for property in ProjectSettings.get_property_list():
		if property.name.begins_with("glimra/"):
			infos[property.name] = property
	# name, type, hint, hint text, initial value (a run's override.cfg may change the value in use)
	var expected := [
		["glimra/auth/client_id", TYPE_STRING, PROPERTY_HINT_PLACEHOLDER_TEXT, "Go to dev.glimra.com to get a Client ID", ""],
		["glimra/debug/use_relayo_proxy", TYPE_BOOL, PROPERTY_HINT_NONE, "", false],
		["glimra/debug/simulator", TYPE_BOOL, PROPERTY_HINT_NONE, "", false],
		["glimra/debug/simulator_port", TYPE_INT, PROPERTY_HINT_RANGE, "1,65535", 25709],
	]
	# A run's override.cfg puts the settings it names first.
	var names := infos.keys()
	names.sort()
	var expected_names := expected.map(func(each: Array) -> String: return each[0])
	expected_names.sort()
	check_equal(names, expected_names, "settings")
	for each in expected:
		var info: Dictionary = infos.get(each[0], {})
		check_equal([info.get("type"), info.get("hint"), info.get("hint_string")], each.slice(1, 4), each[0] + " type and hint")
		check_equal(ProjectSettings.property_get_revert(each[0]), each[4], each[0] + " initial value")
