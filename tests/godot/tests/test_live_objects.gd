extends "res://glimra_test.gd"
## Event streams and poll and prediction trackers as scripts meet them, with no Client ID configured.
## Runs before test_log_message.gd, which gives the library a Client ID for the rest of the run.

const MISSING_ID := "No Glimra Client ID is set. Set glimra/auth/client_id in Project Settings or call Glimra.set_client_id() first."


func test_factories_fail_like_every_service_call_without_client_id() -> void:
	for factory in [["subscribe_to_events", [Glimra.EVENT_STREAM_KIND_FOLLOWER]], ["subscribe_to_channel_cheer_events", []], ["new_poll", [GlimraPollDefinition.new()]], ["new_prediction", [null]]]:
		var task: GlimraTask = Glimra.callv(factory[0], factory[1])
		var result: Variant = await task.completed
		check_equal(task.operation, factory[0], "operation")
		check_equal(result, null, factory[0] + " result")
		check_equal(task.error, MISSING_ID, factory[0] + " error")


func test_a_stream_without_a_subscription_is_closed() -> void:
	var stream := GlimraEventStream.new()
	check_equal(stream.kind, 0, "kind")
	check_equal(String(property_class(stream, "kind")), "Glimra.EventStreamKind", "kind enum")
	check_equal(stream.try_get_next_event(), null, "nothing to read")
	var task := stream.wait_for_event()
	await task.completed
	check_equal(task.error, "The event stream is closed.", "wait error")
	stream.close()
	check(stream.is_closed(), "closed")


func test_trackers_declare_their_signals_and_refuse_a_missing_outcome() -> void:
	check_equal(signal_names(GlimraPoll.new()), ["ended", "updated"], "poll signals")
	check_equal(signal_names(GlimraPrediction.new()), ["ended", "locked", "updated"], "prediction signals")
	var resolve := GlimraPrediction.new().resolve(null)
	await resolve.completed
	check_equal(resolve.operation, "resolve_prediction", "operation")
	check_equal(resolve.error, "No winning outcome given.", "error")
	var poll := GlimraPoll.new()
	check_equal(str(poll), "GlimraPoll()", "open poll")
	poll.close()
	check_equal(str(poll), "GlimraPoll(, closed)", "closed poll")


func property_class(object: Object, name: String) -> StringName:
	for property in object.get_property_list():
		if property.name == name:
			return property.class_name
	return &""


func signal_names(object: Object) -> Array:
	var names := []
	for each in object.get_signal_list():
		if ClassDB.class_has_signal(object.get_class(), each.name) and not ClassDB.class_has_signal("RefCounted", each.name):
			names.append(each.name)
	names.sort()
	return names
