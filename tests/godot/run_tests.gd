extends SceneTree
## Runs every test_* function of every test_*.gd in res://tests, or in the folder named after "--",
## awaiting each, and quits with 1 when any check failed. Start it with:
## godot --headless --path tests/godot --script res://run_tests.gd [-- runs/<folder>]
## With GLIMRA_TEST_PACKAGE set (the add-on as it ships), files that declare NEEDS_TEST_BUILD are
## skipped, and the add-on must have none of the test build's hooks.

var tests_dir := "res://tests"


func _initialize() -> void:
	var folders := OS.get_cmdline_user_args()
	if not folders.is_empty():
		tests_dir = "res://" + folders[0]
	_run_all()


func _run_all() -> void:
	var failed := 0
	var passed := 0
	var skipped := 0
	var shipped := not OS.get_environment("GLIMRA_TEST_PACKAGE").is_empty()
	for hook in ["GlimraNetworkProbe", "GlimraTaskProbe"]:
		if shipped and Engine.has_singleton(hook):
			failed += 1
			print("FAIL the shipped add-on has the test build's " + hook)
	for file in _test_files():
		var script: GDScript = load(tests_dir.path_join(file))
		if script == null or not script.can_instantiate():
			failed += 1
			print("FAIL %s does not load" % file)
			continue
		if shipped and script.get_script_constant_map().get("NEEDS_TEST_BUILD", false):
			print("skip %s: it drives the test build's hooks" % file)
			skipped += 1
			continue
		var suite: RefCounted = script.new()
		suite.tree = self
		for test in _test_names(suite):
			suite.failures.clear()
			await suite.call(test)
			# A test that stopped the clock would leave it stopped for the next.
			if Engine.has_singleton("GlimraNetworkProbe"):
				Engine.get_singleton("GlimraNetworkProbe").use_real_clock()
			if suite.failures.is_empty():
				passed += 1
				print("ok   %s %s" % [file, test])
			else:
				failed += 1
				print("FAIL %s %s" % [file, test])
				for failure in suite.failures:
					print("       " + failure)
	print("%d passed, %d failed" % [passed, failed])
	var found := passed + failed + skipped > 0
	if not found:
		print("FAIL no tests found in " + tests_dir)
	quit(1 if failed > 0 or not found else 0)


func _test_files() -> PackedStringArray:
	var files := PackedStringArray()
	for file in DirAccess.get_files_at(tests_dir):
		if file.begins_with("test_") and file.ends_with(".gd"):
			files.append(file)
	files.sort()
	return files


func _test_names(suite: RefCounted) -> PackedStringArray:
	var names := PackedStringArray()
	for method in suite.get_script().get_script_method_list():
		if method.name.begins_with("test_"):
			names.append(method.name)
	names.sort()
	return names
