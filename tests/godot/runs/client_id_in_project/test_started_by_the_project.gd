extends "res://glimra_test.gd"
## A game whose project holds a Client ID (" abc123 ", blanks and all): the library runs before the
## first frame, with no warning, and quits with the game.

const CLIENT_ID_SETTING := "glimra/auth/client_id"


func test_the_library_runs_before_the_first_frame_with_the_stripped_id() -> void:
	check(Glimra.is_initialized(), "running")
	check_equal(Engine.get_process_frames(), 0, "frames drawn before the first test")
	check_equal(Glimra.get_client_id(), "abc123", "client id")
	check_equal(Glimra.get_use_relayo_proxy(), false, "no Relayo proxy")


func test_the_project_value_is_kept_and_the_default_stays_the_initial_value() -> void:
	check_equal(ProjectSettings.get_setting(CLIENT_ID_SETTING), " abc123 ", "value from the project")
	check_equal(ProjectSettings.property_get_revert(CLIENT_ID_SETTING), "", "initial value")
	check(ProjectSettings.property_can_revert(CLIENT_ID_SETTING), "revertable to the default")


# The main loop's end stops the library and drops this listener before the script that made it goes;
# run.py fails the run on an error or a crash at exit.
func test_a_log_listener_may_stay_connected_when_the_game_quits() -> void:
	Glimra.log_message.connect(func(_level: Glimra.LogLevel, message: String) -> void: print("log: " + message))
	check(Glimra.log_message.get_connections().size() > 0, "connected")
