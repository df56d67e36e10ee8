extends SceneTree
## Runs the C++ suites compiled into the test build (tests/in_engine/) inside this engine and quits
## with their exit code. run.py starts it: godot --headless --path tests/godot --script res://run_engine_tests.gd -- [GoogleTest options]


func _initialize() -> void:
	if not Engine.has_singleton("GlimraNetworkProbe") or not Engine.get_singleton("GlimraNetworkProbe").has_method("run_engine_tests"):
		printerr("ERROR: the add-on is not a Linux test build with the C++ suites (-DGLIMRA_TEST_HOOKS=ON)")
		quit(1)
		return
	quit(Engine.get_singleton("GlimraNetworkProbe").run_engine_tests(OS.get_cmdline_user_args()))
