extends "res://glimra_test.gd"
## GlimraTask as scripts use it: returned at once, finished later, announced from a frame.

const NEEDS_TEST_BUILD := true
const EngineOutput := preload("res://tests/engine_output.gd")

const GET := 0
const ANY := PROPERTY_USAGE_DEFAULT | PROPERTY_USAGE_NIL_IS_VARIANT
const SHUT_DOWN := "The Glimra library has shut down."


func test_a_task_finishes_in_a_later_frame_and_is_awaited() -> void:
	var probe := network_probe()
	if probe == null:
		return
	var called_in_frame := Engine.get_process_frames()
	var task: GlimraTask = probe.http_request(GET, server_url("http", "/hello"), "")
	check(not task.is_completed(), "pending right after the call")
	check(task.wait() is Signal, "wait() hands out the signal while pending")
	var result: Variant = await task.completed
	check(Engine.get_process_frames() > called_in_frame, "finished in a later frame")
	check(task.is_successful(), "successful: " + task.error)
	check_equal(result, {"status": 200, "body": "hello"}, "result carried by completed")
	check_equal(task.result, result, "result property")
	check_equal(task.wait(), result, "wait() returns the result once announced")
	check_equal(task.operation, "http_request", "operation")


func test_completed_is_never_emitted_inside_the_call() -> void:
	var probe := network_probe()
	if probe == null:
		return
	# A malformed URL fails inside the call: the task is finished, but announced only from a frame.
	var task: GlimraTask = probe.http_request(GET, "no url at all", "")
	var emitted := []
	task.completed.connect(func(_result: Variant) -> void: emitted.append(Engine.get_process_frames()))
	check(task.is_completed(), "finished inside the call")
	check(task.wait() is Signal, "not yet announced inside the call")
	await task.completed
	check_equal(emitted.size(), 1, "completed emitted once")
	check(task.has_error(), "the task failed")
	check_equal(task.error, "invalid URL: no url at all", "error")


func test_scripts_see_the_methods_properties_and_signal_as_declared() -> void:
	var methods := {
		"is_completed": [true, TYPE_BOOL, PROPERTY_USAGE_DEFAULT],
		"is_successful": [true, TYPE_BOOL, PROPERTY_USAGE_DEFAULT],
		"has_error": [true, TYPE_BOOL, PROPERTY_USAGE_DEFAULT],
		"get_result": [true, TYPE_NIL, ANY],
		"get_error": [true, TYPE_STRING, PROPERTY_USAGE_DEFAULT],
		"get_operation": [true, TYPE_STRING, PROPERTY_USAGE_DEFAULT],
		"wait": [false, TYPE_NIL, ANY],
	}
	var listed := ClassDB.class_get_method_list("GlimraTask", true)
	check_equal(listed.map(func(m: Dictionary) -> String: return m.name), methods.keys(), "methods")
	for method in listed:
		if not methods.has(method.name):
			continue
		var expected: Array = methods[method.name]
		check_equal(bool(method.flags & METHOD_FLAG_CONST), expected[0], method.name + " const")
		check_equal(method.args.size(), 0, method.name + " arguments")
		check_equal(method.return.type, expected[1], method.name + " return type")
		check_equal(method.return.usage, expected[2], method.name + " return usage")

	var properties := {"result": [TYPE_NIL, ANY], "error": [TYPE_STRING, PROPERTY_USAGE_DEFAULT], "operation": [TYPE_STRING, PROPERTY_USAGE_DEFAULT]}
	var declared := ClassDB.class_get_property_list("GlimraTask", true)
	check_equal(declared.map(func(p: Dictionary) -> String: return p.name), properties.keys(), "properties")
	for property in declared:
		if not properties.has(property.name):
			continue
		check_equal([property.type, property.usage], properties[property.name], property.name + " type and usage")
		check_equal(String(ClassDB.class_get_property_setter("GlimraTask", property.name)), "", property.name + " is read-only")
		check_equal(String(ClassDB.class_get_property_getter("GlimraTask", property.name)), "get_" + property.name, property.name + " getter")

	var signals := ClassDB.class_get_signal_list("GlimraTask", true)
	check_equal(signals.map(func(s: Dictionary) -> String: return s.name), ["completed"], "signals")
	if signals.size() == 1:
		var args: Array = signals[0].args
		check_equal(args.size(), 1, "completed arguments")
		if args.size() == 1:
			check_equal([args[0].name, args[0].type], ["result", TYPE_NIL], "completed argument")
			check(args[0].usage & PROPERTY_USAGE_NIL_IS_VARIANT, "the result may be any value")


func test_a_task_names_its_operation_and_state_until_it_is_announced() -> void:
	var probe := task_probe()
	if probe == null:
		return
	var task: GlimraTask = probe.create_task("log_out")
	check_equal(str(task), "GlimraTask(log_out, pending)", "pending")
	check(not task.is_completed() and not task.is_successful(), "pending, not successful")
	check_equal(task.result, null, "no result yet")
	check(task.wait() == Signal(task, "completed"), "wait() hands out the completed signal")

	var cases := [
		{"operation": "get_auth_state", "finish": ["resolve", 42], "text": "GlimraTask(get_auth_state, done)", "result": 42, "error": ""},
		{"operation": "get_my_user_info", "finish": ["reject", "No Glimra Client ID is set."], "result": null,
			"text": "GlimraTask(get_my_user_info, error: No Glimra Client ID is set.)", "error": "No Glimra Client ID is set."},
		{"operation": "create_poll", "finish": ["reject", ""], "text": "GlimraTask(create_poll, error: unknown error)", "result": null, "error": "unknown error"},
	]
	for each in cases:
		task = probe.create_task(each.operation)
		probe.call(each.finish[0] + "_task", task, each.finish[1])
		check_equal(str(task), each.text, each.operation)
		check(task.wait() is Signal, each.operation + ": only the signal until it is announced")
		var announced: Variant = await task.completed
		check_equal(announced, each.result, each.operation + ": announced result")
		check_equal(task.wait(), each.result, each.operation + ": wait() returns the result once announced")
		check_equal(task.error, each.error, each.operation + ": error")
		check_equal(task.has_error(), not each.error.is_empty(), each.operation + ": has_error")


func test_the_first_finish_wins_and_a_task_is_announced_once() -> void:
	var probe := task_probe()
	if probe == null:
		return
	var resolved_first: GlimraTask = probe.create_task("a")
	probe.resolve_task(resolved_first, "value")
	probe.reject_task(resolved_first, "late error")
	probe.resolve_task(resolved_first, "late value")
	var rejected_first: GlimraTask = probe.create_task("b")
	probe.reject_task(rejected_first, "first error")
	probe.resolve_task(rejected_first, "late value")
	var announcements := []
	resolved_first.completed.connect(func(result: Variant) -> void: announcements.append(result))
	await rejected_first.completed
	await tree.process_frame
	await tree.process_frame
	check_equal(announcements, ["value"], "announced once, with the first result")
	check_equal([resolved_first.result, resolved_first.error], ["value", ""], "resolved first")
	check_equal([rejected_first.result, rejected_first.error], [null, "first error"], "rejected first")


func test_tasks_are_announced_in_finishing_order_and_late_finishers_wait_a_frame() -> void:
	var probe := task_probe()
	if probe == null:
		return
	var announced := []
	var first: GlimraTask = probe.create_task("first")
	var second: GlimraTask = probe.create_task("second")
	var resumed_call: GlimraTask = probe.create_task("resumed_call")
	for task in [first, second, resumed_call]:
		# Bound, not captured: a task holding a callable that holds the task would never be freed.
		task.completed.connect((func(_result: Variant, operation: String) -> void: announced.append([operation, Engine.get_process_frames()])).bind(task.operation))
	# A script resuming from the first await starts another call that finishes at once.
	first.completed.connect(func(_result: Variant) -> void: probe.resolve_task(resumed_call, null))
	probe.resolve_task(second, 2)
	probe.reject_task(first, "failed")
	await resumed_call.completed
	check_equal(announced.map(func(a: Array) -> String: return a[0]), ["second", "first", "resumed_call"], "order")
	if announced.size() == 3:
		check_equal(announced[1][1], announced[0][1], "finished together, announced in one frame")
		check_equal(announced[2][1], announced[1][1] + 1, "finished while announcing, announced a frame later")


func test_tasks_queued_at_shutdown_are_never_announced() -> void:
	var probe := task_probe()
	if probe == null:
		return
	# A library of its own: the newest instance is the one that announces.
	var glimra: Object = ClassDB.instantiate("Glimra")
	var task: GlimraTask = probe.create_task("get_my_user_info")
	var announced := []
	task.completed.connect(func(_result: Variant) -> void: announced.append(true))
	probe.resolve_task(task, 1)
	glimra.shutdown()
	for frame in 3:
		await tree.process_frame
	check_equal(announced, [], "never announced")
	check(task.wait() is Signal, "wait() still hands out the signal")
	glimra.free()


# How a script dealt with a failed task decides whether freeing it warns.
func test_an_unobserved_failure_warns_when_freed_and_a_success_never_does() -> void:
	var probe := task_probe()
	if probe == null:
		return
	var warning := "[GlimraSDK] get_my_user_info failed: " + SHUT_DOWN
	var cases := [
		["awaited", false],
		["only polled", true],
		["has_error asked", false],
		["error read", false],
		["announced without listeners", true],
		["succeeded", false],
	]
	for each in cases:
		var output := EngineOutput.new()
		OS.add_logger(output)
		var task: GlimraTask = probe.create_task("get_my_user_info")
		if each[0] == "succeeded":
			probe.resolve_task(task, null)
		else:
			probe.reject_task(task, SHUT_DOWN)
		match each[0]:
			"awaited":
				await task.completed
			"only polled":
				task.is_completed()
				task.is_successful()
				task.result
			"has_error asked":
				task.has_error()
			"error read":
				task.error
		task = null
		# The announcement lets go of the task.
		await tree.process_frame
		await tree.process_frame
		OS.remove_logger(output)
		var expected := PackedStringArray([warning] if each[1] else [])
		check_equal(output.warnings, expected, each[0])


func test_no_warning_once_a_script_freed_the_library() -> void:
	var said := []
	var args := ["--headless", "--path", ProjectSettings.globalize_path("res://"), "--script", "res://tests/frees_the_library.gd"]
	var code := OS.execute(OS.get_executable_path(), args, said, true)
	check_equal(code, 0, "a Godot of its own: " + "".join(said))
