extends "res://glimra_test.gd"
## The record classes as scripts and the inspector see them: properties, defaults, dictionaries.


func property_info(record: Object, name: String) -> Dictionary:
	for property in record.get_property_list():
		if property.name == name:
			return property
	return {}


func test_properties_carry_their_types_hints_and_enums() -> void:
	var cases := [
		[GlimraUserInfo.new(), "channel_id", TYPE_STRING, PROPERTY_HINT_NONE, "", "", PROPERTY_USAGE_DEFAULT],
		[GlimraUserInfo.new(), "view_count", TYPE_INT, PROPERTY_HINT_NONE, "", "", PROPERTY_USAGE_DEFAULT],
		[GlimraUserSubscriptionCheckResult.new(), "is_gift", TYPE_BOOL, PROPERTY_HINT_NONE, "", "", PROPERTY_USAGE_DEFAULT],
		[GlimraStreamInfo.new(), "tags", TYPE_PACKED_STRING_ARRAY, PROPERTY_HINT_NONE, "", "", PROPERTY_USAGE_DEFAULT],
		[GlimraAuthState.new(), "status", TYPE_INT, PROPERTY_HINT_ENUM, "Logged Out:0,Loading:1,Waiting For Code:2,Logged In:3", "Glimra.AuthStatus", 65542],
		[GlimraDropEntitlement.new(), "fulfillment_status", TYPE_INT, PROPERTY_HINT_ENUM, "Unknown:0,Claimed:1,Fulfilled:2", "Glimra.DropFulfillmentStatus", 65542],
		[GlimraPollInfo.new(), "choices", TYPE_ARRAY, PROPERTY_HINT_ARRAY_TYPE, "GlimraPollChoiceInfo", "", PROPERTY_USAGE_DEFAULT],
		[GlimraCrowdSurgeEvent.new(), "last_contribution", TYPE_OBJECT, PROPERTY_HINT_RESOURCE_TYPE, "GlimraCrowdSurgeContribution", "GlimraCrowdSurgeContribution", PROPERTY_USAGE_DEFAULT],
	]
	for each in cases:
		var what: String = "%s.%s" % [each[0].get_class(), each[1]]
		var info := property_info(each[0], each[1])
		check(not info.is_empty(), what + " is listed")
		if info.is_empty():
			continue
		check_equal(info.type, each[2], what + " type")
		check_equal(info.hint, each[3], what + " hint")
		check_equal(info.hint_string, each[4], what + " hint string")
		check_equal(String(info.class_name), each[5], what + " class name")
		check_equal(info.usage, each[6], what + " usage")


func test_new_records_are_empty_but_for_two_defaults() -> void:
	check_equal(GlimraCustomRewardDefinition.new().is_enabled, true, "a new reward is enabled")
	check_equal(GlimraModifyChannelInfoRequest.new().delay, -1, "a new request leaves the delay alone")
	var info := GlimraPollInfo.new()
	check_equal(info.title, "", "title")
	check_equal(info.channel_points_per_vote, 0, "channel_points_per_vote")
	check_equal(info.status, Glimra.POLL_STATUS_ACTIVE, "status")
	check(info.choices.is_typed() and info.choices.get_typed_class_name() == &"GlimraPollChoiceInfo", "choices are typed")
	check(GlimraCrowdSurgeEvent.new().last_contribution == null, "no nested record yet")


func test_to_dictionary_nests_records_and_keeps_null_entries() -> void:
	var poll := GlimraPollInfo.new()
	poll.title = "Next map?"
	var choice := GlimraPollChoiceInfo.new()
	choice.title = "Dust"
	choice.votes = 7
	var choices: Array[GlimraPollChoiceInfo] = [choice, null]
	poll.choices = choices
	var dictionary := poll.to_dictionary()
	check_equal(dictionary.title, "Next map?", "title")
	check_equal(dictionary.choices.size(), 2, "both entries")
	check_equal(dictionary.choices[0], {"id": "", "title": "Dust", "votes": 7, "channel_points_votes": 0}, "first choice")
	check_equal(dictionary.choices[1], null, "a null entry stays null")
	check_equal(GlimraEventStreamDesc.new().to_dictionary(), {"kind": 0, "token": 0}, "kind and token")


func test_records_can_be_saved_as_resources() -> void:
	var query := GlimraStreamQuery.new()
	query.first = 5
	query.user_logins = PackedStringArray(["streamer"])
	var path := "user://glimra_stream_query.tres"
	check_equal(ResourceSaver.save(query, path), OK, "saved")
	var loaded := ResourceLoader.load(path, "", ResourceLoader.CACHE_MODE_IGNORE) as GlimraStreamQuery
	check(loaded != null, "loaded as the same class")
	if loaded != null:
		check_equal(loaded.first, 5, "first")
		check_equal(loaded.user_logins, PackedStringArray(["streamer"]), "user_logins")
	DirAccess.remove_absolute(path)
