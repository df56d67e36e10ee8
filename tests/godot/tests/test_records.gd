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
		[GlimraUserSubscriptionCheckResult.new(), "is_subscribed", TYPE_BOOL, PROPERTY_HINT_NONE, "", "", PROPERTY_USAGE_DEFAULT],
		[GlimraStreamInfo.new(), "tags", TYPE_PACKED_STRING_ARRAY, PROPERTY_HINT_NONE, "", "", PROPERTY_USAGE_DEFAULT],
		[GlimraAuthState.new(), "status", TYPE_INT, PROPERTY_HINT_ENUM, "Logged Out:0,Loading:1,Waiting For Code:2,Logged In:3", "Glimra.AuthStatus", 65542],
		[GlimraDropEntitlement.new(), "fulfillment_status", TYPE_INT, PROPERTY_HINT_ENUM, "Unknown:0,Claimed:1,Fulfilled:2", "Glimra.DropFulfillmentStatus", 65542],
		[GlimraEventStreamDesc.new(), "kind", TYPE_INT, PROPERTY_HINT_ENUM, "Subscription:0,Follower:1,Cheer:2,Custom Reward Redemption:3,Crowd Surge:4,Channel Raid:5", "Glimra.EventStreamKind", 65542],
		[GlimraPollInfo.new(), "status", TYPE_INT, PROPERTY_HINT_ENUM, "Active:0,Completed:1,Terminated:2,Archived:3,Moderated:4,Invalid:5", "Glimra.PollStatus", 65542],
		[GlimraCrowdSurgeContribution.new(), "type", TYPE_INT, PROPERTY_HINT_ENUM, "Bits:0,Subscription:1,Other:2", "Glimra.CrowdSurgeContributionType", 65542],
		[GlimraPollInfo.new(), "choices", TYPE_ARRAY, PROPERTY_HINT_ARRAY_TYPE, "GlimraPollChoiceInfo", "", PROPERTY_USAGE_DEFAULT],
		[GlimraBitsLeaderboard.new(), "data", TYPE_ARRAY, PROPERTY_HINT_ARRAY_TYPE, "GlimraBitsLeaderboardEntry", "", PROPERTY_USAGE_DEFAULT],
		[GlimraPredictionInfo.new(), "outcomes", TYPE_ARRAY, PROPERTY_HINT_ARRAY_TYPE, "GlimraPredictionOutcome", "", PROPERTY_USAGE_DEFAULT],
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
		check_equal(String(ClassDB.class_get_property_getter(each[0].get_class(), each[1])), "get_" + each[1], what + " getter")
		check_equal(String(ClassDB.class_get_property_setter(each[0].get_class(), each[1])), "set_" + each[1], what + " setter")


## Every record class: a getter and a setter taking `value` per property, then to_dictionary().
func test_each_record_has_a_getter_and_a_setter_per_property_and_to_dictionary_last() -> void:
	var names := record_classes()
	check(names.size() > 30, "record classes found: %d" % names.size())
	for name in names:
		var methods := ClassDB.class_get_method_list(name, true)
		var properties := ClassDB.class_get_property_list(name, true).filter(func(p: Dictionary) -> bool: return p.usage & PROPERTY_USAGE_STORAGE)
		var expected := []
		for property in properties:
			expected.append_array(["get_" + property.name, "set_" + property.name])
		expected.append("to_dictionary")
		check_equal(methods.map(func(m: Dictionary) -> String: return m.name), expected, name + " methods")
		if methods.size() != expected.size():
			continue
		check(methods.back().flags & METHOD_FLAG_CONST, name + ".to_dictionary is const")
		for index in properties.size():
			var getter: Dictionary = methods[index * 2]
			var setter: Dictionary = methods[index * 2 + 1]
			check(getter.flags & METHOD_FLAG_CONST, "%s.%s is const" % [name, getter.name])
			check_equal(setter.args.map(func(a: Dictionary) -> Array: return [a.name, a.type]), [["value", properties[index].type]], "%s.%s argument" % [name, setter.name])


func record_classes() -> PackedStringArray:
	var names := PackedStringArray()
	for name in ClassDB.get_class_list():
		if name.begins_with("Glimra") and ClassDB.get_parent_class(name) == &"Resource":
			names.append(name)
	return names


func test_new_records_are_empty_but_for_two_defaults() -> void:
	check_equal(GlimraCustomRewardDefinition.new().is_enabled, true, "a new reward is enabled")
	check_equal(GlimraModifyChannelInfoRequest.new().delay, -1, "a new request leaves the delay alone")
	var empty := {TYPE_STRING: "", TYPE_INT: 0, TYPE_BOOL: false, TYPE_PACKED_STRING_ARRAY: PackedStringArray()}
	for name in record_classes():
		var record: Object = ClassDB.instantiate(name)
		for property in ClassDB.class_get_property_list(name, true):
			var what: String = "%s.%s" % [name, property.name]
			var value: Variant = record.get(property.name)
			if what in ["GlimraCustomRewardDefinition.is_enabled", "GlimraModifyChannelInfoRequest.delay"]:
				continue
			if property.type == TYPE_ARRAY:
				check(value.is_empty() and value.get_typed_class_name() == StringName(property.hint_string), what + " is an empty typed array")
			elif property.type == TYPE_OBJECT:
				check(value == null, what + " is null")
			elif empty.has(property.type):
				check_equal(value, empty[property.type], what)
			else:
				failures.append("%s has a type this test does not know: %d" % [what, property.type])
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
	poll.status = Glimra.POLL_STATUS_COMPLETED
	var dictionary := poll.to_dictionary()
	check_equal(dictionary.size(), 9, "one entry per property")
	check_equal(dictionary.title, "Next map?", "title")
	check_equal(dictionary.status, Glimra.POLL_STATUS_COMPLETED, "status")
	check_equal(dictionary.ended_at, "", "ended_at")
	check(not dictionary.choices.is_typed(), "choices as a plain array")
	check_equal(dictionary.choices.size(), 2, "both entries")
	check_equal(dictionary.choices[0], {"id": "", "title": "Dust", "votes": 7, "channel_points_votes": 0}, "first choice")
	check_equal(dictionary.choices[1], null, "a null entry stays null")
	check_equal(GlimraEventStreamDesc.new().to_dictionary(), {"kind": 0, "token": 0}, "kind and token")
	var surge := GlimraCrowdSurgeEvent.new().to_dictionary()
	check_equal([surge.last_contribution, surge.top_contributions], [null, []], "no nested records yet")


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
