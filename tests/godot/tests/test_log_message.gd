extends "res://glimra_test.gd"
## The log_message signal as a game's log listener sees it.


func test_starting_the_library_logs_through_log_message() -> void:
	var lines := []
	var listener := func(level: Glimra.LogLevel, message: String) -> void: lines.append([level, message])
	Glimra.log_message.connect(listener)
	check(not Glimra.is_initialized(), "not running without a Client ID")
	Glimra.set_client_id("abc123")
	Glimra.log_message.disconnect(listener)
	check(Glimra.is_initialized(), "running once a Client ID is set")
	check_equal(Glimra.get_client_id(), "abc123", "client id")
	check(lines.size() > 0, "something was logged")
	if lines.size() > 0:
		check_equal(lines[0], [Glimra.LOG_LEVEL_DEBUG, "Initializing with client id abc123"], "first line")
