extends "res://glimra_test.gd"
## GlimraTask as scripts use it: returned at once, finished later, announced from a frame.

const NEEDS_TEST_BUILD := true

const GET := 0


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
	var called_in_frame := Engine.get_process_frames()
	await task.completed
	check_equal(emitted.size(), 1, "completed emitted once")
	check(Engine.get_process_frames() > called_in_frame, "announced in a later frame")
	check(task.has_error(), "the task failed")
	check_equal(task.error, "invalid URL: no url at all", "error")
