extends "res://glimra_test.gd"
## The settings as the Project Settings dialog shows them; their names, types, hints and values
## are in test_classes.gd, a value from the project file in runs/client_id_in_project.


func test_only_the_client_id_is_a_basic_setting_and_all_revert_to_their_defaults() -> void:
	var cases := [
		["glimra/auth/client_id", true, ""],
		["glimra/debug/use_relayo_proxy", false, false],
		["glimra/debug/simulator", false, false],
		["glimra/debug/simulator_port", false, 25709],
	]
	for each in cases:
		var info := setting_info(each[0])
		check_equal(bool(info.get("usage", 0) & PROPERTY_USAGE_EDITOR_BASIC_SETTING), each[1], each[0] + " shown without advanced settings")
		check_equal(ProjectSettings.property_get_revert(each[0]), each[2], each[0] + " initial value")


func test_registering_them_leaves_the_project_file_alone() -> void:
	check(not FileAccess.get_file_as_string("res://project.godot").contains("[glimra]"), "project.godot has no Glimra section")


func setting_info(name: String) -> Dictionary:
	for property in ProjectSettings.get_property_list():
		if property.name == name:
			return property
	return {}
