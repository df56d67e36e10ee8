extends "res://glimra_test.gd"
## The test build's manual clock: every deadline of the extension follows it and nothing else.

const NEEDS_TEST_BUILD := true

const GET := 0


func frames(count: int) -> void:
	for i in count:
		await tree.process_frame


func test_deadlines_pass_only_when_the_clock_is_stepped() -> void:
	var probe := network_probe()
	if probe == null:
		return
	var socket := await open_echo_socket(probe)
	if socket < 0:
		return
	probe.use_manual_clock()
	var receive: GlimraTask = probe.websocket_receive(socket, 5)
	var request: GlimraTask = probe.http_request(GET, server_url("http", "/stall"), "")
	await frames(5)
	probe.advance_clock(5)
	await frames(3)
	check(not receive.is_completed(), "a receive waits its five seconds to the millisecond")
	probe.advance_clock(0.001)
	await frames(2)
	check_equal(receive.error, "websocket receive timed out", "receive after five seconds")
	probe.advance_clock(4.999)
	await frames(3)
	check(not request.is_completed(), "a request waits its ten seconds to the millisecond")
	probe.advance_clock(0.001)
	await frames(2)
	check_equal(request.error, "request timed out", "request after ten seconds")
	await probe.websocket_close(socket).completed


func test_tasks_are_shared_by_the_manual_clock() -> void:
	var probe := network_probe()
	if probe == null:
		return
	probe.use_manual_clock()
	var first: GlimraTask = Glimra.get_authentication_info([Glimra.OAUTH_SCOPE_CLIPS_EDIT])
	await frames(30)
	check(Glimra.get_authentication_info([Glimra.OAUTH_SCOPE_CLIPS_EDIT]) == first, "shared while the clock stands")
	probe.advance_clock(0.25)
	check(Glimra.get_authentication_info([Glimra.OAUTH_SCOPE_CLIPS_EDIT]) != first, "a new one 250 ms later")


func test_advancing_needs_the_manual_clock() -> void:
	var probe := network_probe()
	if probe == null:
		return
	expect_error("advance_clock needs use_manual_clock first.")
	probe.advance_clock(1)
	probe.use_manual_clock()
	expect_error("The clock does not run backwards.")
	probe.advance_clock(-1)
