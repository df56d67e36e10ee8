extends "res://glimra_test.gd"
## What loading the extension gives a script: ordinary classes and one singleton. The editor's
## classes are there too with an editor binary; that they stay unexposed is the class_reference
## check's (the engine would write a page for an exposed one).

const INTERNAL_CLASSES := ["GlimraNetworkProbe", "GlimraTaskProbe", "GlimraSettingsDock", "GlimraEditorPlugin", "GlimraExportPlugin",
	"GlimraSimulatorPanel", "GlimraSimulatorControl", "GlimraSimulatorTriggerForm"]


func test_every_class_can_be_instantiated() -> void:
	var ours := Array(ClassDB.get_class_list()).filter(func(name: String) -> bool: return name.begins_with("Glimra") and name not in INTERNAL_CLASSES)
	check_equal(ours.size(), 42, "classes")
	for name in ours:
		check(ClassDB.can_instantiate(name) and ClassDB.is_class_enabled(name), name + " can be instantiated")


func test_the_singleton_stays_one_object() -> void:
	var glimra := Engine.get_singleton("Glimra")
	for frame in 3:
		await tree.process_frame
		check(Engine.get_singleton("Glimra") == glimra, "the same object after frame %d" % frame)
