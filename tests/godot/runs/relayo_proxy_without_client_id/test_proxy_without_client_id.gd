extends "res://glimra_test.gd"
## The RelayoProxy asked for, no Client ID: the library does not start, and the only warning, once,
## is about the Client ID (run.py checks the warnings).


func test_nothing_starts_and_the_missing_id_is_warned_about_once() -> void:
	check_equal(Glimra.initialize(), false, "initialize")
	check_equal(Glimra.initialize(), false, "initialize again")
	check(not Glimra.is_initialized(), "not running")
	check_equal(Glimra.get_use_relayo_proxy(), true, "the proxy would be used")
