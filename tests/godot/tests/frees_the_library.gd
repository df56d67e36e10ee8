extends SceneTree
## Started by test_task.gd in a Godot of its own, since the singleton cannot come back: a script
## frees the Glimra singleton, then a failed task it never looked at. Prints what the engine warned
## and quits with 0 when that was nothing.

const EngineOutput := preload("res://tests/engine_output.gd")


func _initialize() -> void:
	var probe := Engine.get_singleton("GlimraTaskProbe")
	var output := EngineOutput.new()
	OS.add_logger(output)
	var task: GlimraTask = probe.create_task("log_out")
	probe.reject_task(task, "broken")
	Glimra.free()
	task = null
	OS.remove_logger(output)
	print("warnings: ", output.warnings)
	quit(0 if output.warnings.is_empty() else 1)
