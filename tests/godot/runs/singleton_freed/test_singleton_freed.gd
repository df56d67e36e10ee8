extends "res://glimra_test.gd"
## A script may free the singleton: frames go on without it, and the game quits cleanly (run.py fails
## the run on an error or a crash at exit).


func test_frames_go_on_after_the_singleton_is_freed() -> void:
	var glimra := Engine.get_singleton("Glimra")
	var task: GlimraTask = glimra.get_auth_state()
	glimra.free()
	check(not is_instance_valid(glimra), "freed")
	var frames := Engine.get_process_frames()
	for frame in 5:
		await tree.process_frame
	check(Engine.get_process_frames() > frames, "frames drawn")
	check(task.is_completed(), "a task that outlived it stays finished")
