extends "res://glimra_test.gd"
## The engine platform layer on the engine's own HTTPClient and WebSocketPeer, against the loopback
## server that run.py starts.

const NEEDS_TEST_BUILD := true

const GET := 0
const POST := 1


func test_http_requests() -> void:
	var probe := network_probe()
	if probe == null:
		return
	var echoed: GlimraTask = probe.http_request(POST, server_url("http", "/echo"), "{\"n\": 1}")
	var missing: GlimraTask = probe.http_request(GET, server_url("http", "/missing"), "")
	await echoed.completed
	if missing.wait() is Signal:
		await missing.completed
	check(echoed.is_successful(), "POST succeeded: " + echoed.error)
	check_equal(echoed.result.status, 201, "POST status")
	check_equal(JSON.parse_string(echoed.result.body), {"method": "POST", "path": "/echo", "body": "{\"n\": 1}"}, "what the server received")
	check(missing.is_successful(), "a 404 is an answer, not a failure: " + missing.error)
	check_equal(missing.result, {"status": 404, "body": "not here"}, "404 answer")


func test_http_answers_the_server_closes_after_or_that_are_too_large() -> void:
	var probe := network_probe()
	if probe == null:
		return
	var closing: GlimraTask = probe.http_request(GET, server_url("http", "/closing"), "")
	var huge: GlimraTask = probe.http_request(GET, server_url("http", "/huge"), "")
	await closing.completed
	if huge.wait() is Signal:
		await huge.completed
	check(closing.is_successful(), "an answer followed by the server closing succeeded: " + closing.error)
	check_equal(closing.result, {"status": 200, "body": "closing"}, "answer before the close")
	check(huge.has_error(), "an answer over 4 MiB fails")
	check_equal(huge.error, "response too large (over 4 MiB)", "error")


func test_http_to_a_refused_port_fails() -> void:
	var probe := network_probe()
	if probe == null:
		return
	var task: GlimraTask = probe.http_request(GET, refused_url("http"), "")
	await task.completed
	check(task.has_error(), "failed")
	check_equal(task.error, "unable to connect", "error")


func test_websocket_echo_and_server_close() -> void:
	var probe := network_probe()
	if probe == null:
		return
	var socket := await open_echo_socket(probe)
	if socket < 0:
		return

	var sent: GlimraTask = probe.websocket_send(socket, "héllo")
	var received: GlimraTask = probe.websocket_receive(socket, 5)
	await received.completed
	check(sent.is_successful(), "sent: " + sent.error)
	check_equal(received.result, "héllo", "echo")

	# The server answers "bye" with a close frame; a waiting receive learns that the socket closed.
	var waiting: GlimraTask = probe.websocket_receive(socket, 5)
	probe.websocket_send(socket, "bye")
	await waiting.completed
	check(waiting.has_error(), "receive after the server closed fails")
	check_equal(waiting.error, "websocket closed", "error")

	var after: GlimraTask = probe.websocket_send(socket, "anyone?")
	await after.completed
	check(after.has_error(), "send after the server closed fails")
	var closed: GlimraTask = probe.websocket_close(socket)
	await closed.completed
	check(closed.is_completed(), "close finishes")


func test_websocket_opens_that_fail() -> void:
	var probe := network_probe()
	if probe == null:
		return
	var cases := [
		{"what": "refused connection", "url": refused_url("ws"), "engine_errors": []},
		{"what": "upgrade answered 404", "url": server_url("ws", "/ws/nowhere"),
			"engine_errors": ["Invalid status code. Got: '404', expected '101'.", "Invalid response headers."]},
	]
	for case in cases:
		for text in case.engine_errors:
			expect_error(text)
		var task: GlimraTask = probe.websocket_open(case.url)
		await task.completed
		check(task.has_error(), case.what + " fails")
		check_equal(task.error, "websocket connection failed", case.what)
