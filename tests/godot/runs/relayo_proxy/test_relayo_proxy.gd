extends "res://glimra_test.gd"
## A debug game whose project asks for the local RelayoProxy: the library starts with it and warns
## once (run.py checks the warning).


func test_the_library_runs_with_the_proxy() -> void:
	check(Glimra.is_initialized(), "running")
	check_equal(Glimra.get_use_relayo_proxy(), true, "proxy in use")
