extends RefCounted
## The base of every test file: checks that record failures, and what tests need from the engine.

var tree: SceneTree
var failures: PackedStringArray = []


func check(condition: bool, what: String) -> void:
	if not condition:
		failures.append(what)


func check_equal(actual: Variant, expected: Variant, what: String) -> void:
	if typeof(actual) != typeof(expected) or actual != expected:
		failures.append("%s: expected %s, got %s" % [what, var_to_str(expected), var_to_str(actual)])


## Tells the runner that the engine is about to print an error containing this text.
func expect_error(text: String) -> void:
	print("[expect-error] " + text)


## Tells the runner that the library is about to warn with this text, once per call.
func expect_warning(text: String) -> void:
	print("[expect-warning] " + text)


## The test builds' handle on the engine platform layer, advanced once per frame like the singleton's.
func network_probe() -> Object:
	if not Engine.has_singleton("GlimraNetworkProbe"):
		failures.append("GlimraNetworkProbe is missing: build with -DGLIMRA_TEST_HOOKS=ON")
		return null
	var probe := Engine.get_singleton("GlimraNetworkProbe")
	if not tree.process_frame.is_connected(probe.pump):
		tree.process_frame.connect(probe.pump)
	return probe


## The loopback server that run.py starts for the duration of the run.
func server_url(scheme: String, path: String) -> String:
	return "%s://127.0.0.1:%s%s" % [scheme, OS.get_environment("GLIMRA_TEST_PORT"), path]


## A websocket of the test build's platform layer to the loopback server's echo: its id, or -1 with
## the failure recorded.
func open_echo_socket(probe: Object) -> int:
	var opened: GlimraTask = probe.websocket_open(server_url("ws", "/ws/echo"))
	await opened.completed
	check(opened.is_successful(), "opened: " + opened.error)
	return opened.result if opened.is_successful() else -1


func refused_url(scheme: String) -> String:
	return "%s://127.0.0.1:%s/" % [scheme, OS.get_environment("GLIMRA_TEST_REFUSED_PORT")]


## The test builds' handle on tasks and trackers as the engine layer makes and finishes them.
func task_probe() -> Object:
	if not Engine.has_singleton("GlimraTaskProbe"):
		failures.append("GlimraTaskProbe is missing: build with -DGLIMRA_TEST_HOOKS=ON")
		return null
	return Engine.get_singleton("GlimraTaskProbe")
