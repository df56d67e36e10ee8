/*
 * Wires the extension into Godot. The entry point hands the engine an initializer and a
 * terminator, called once per level, and three main-loop callbacks. SCENE level registers the
 * runtime classes and project settings and publishes one Glimra object as the engine singleton;
 * EDITOR level adds the editor classes and the plugin. Teardown removes the plugin first, then the
 * probes of test builds, then the singleton.
 */
#include "register_types.h"

#include "editor/glimra_editor_plugin.h"
#include "editor/glimra_export_plugin.h"
#include "editor/glimra_settings_dock.h"
#include "editor/simulator_control.h"
#include "editor/simulator_panel.h"
#include "editor/simulator_trigger_form.h"
#include "generated/glimra_records.gen.h"
#include "glimra.h"
#include "glimra_event_stream.h"
#include "glimra_poll.h"
#include "glimra_prediction.h"
#include "glimra_task.h"
#include "project_settings.h"
#ifdef GLIMRA_TEST_HOOKS
#include "testing/network_probe.h"
#include "testing/task_probe.h"
#endif

#include <godot_cpp/classes/editor_plugin_registration.hpp>
#include <godot_cpp/classes/engine.hpp>
#include <godot_cpp/core/class_db.hpp>
#include <godot_cpp/core/memory.hpp>
#include <godot_cpp/core/object.hpp>
#include <godot_cpp/core/object_id.hpp>

using namespace godot;

namespace {

// The object created at SCENE level and registered as the engine singleton. Held by id:
// a script may free it (Glimra.free()) long before the SCENE level ends.
ObjectID registered_instance;

void initialize_glimra(ModuleInitializationLevel p_level) {
	if (p_level == MODULE_INITIALIZATION_LEVEL_SCENE) {
		GDREGISTER_CLASS(GlimraTask);
		GlimraGodot::register_record_classes();
		GDREGISTER_CLASS(GlimraEventStream);
		GDREGISTER_CLASS(GlimraPoll);
		GDREGISTER_CLASS(GlimraPrediction);
		GDREGISTER_CLASS(Glimra);

		// Comes before the Glimra object is created, so the settings already exist when its
		// constructor runs.
		GlimraGodot::register_project_settings();

		Glimra *glimra = memnew(Glimra);
		registered_instance = ObjectID(glimra->get_instance_id());
		Engine::get_singleton()->register_singleton("Glimra", glimra);

#ifdef GLIMRA_TEST_HOOKS
		GlimraGodot::register_network_probe();
		GlimraGodot::register_task_probe();
#endif
	}
	if (p_level == MODULE_INITIALIZATION_LEVEL_EDITOR) {
		// Internal classes work in the engine but stay out of the API that scripts see.
		GDREGISTER_INTERNAL_CLASS(GlimraSettingsDock);
		GDREGISTER_INTERNAL_CLASS(GlimraSimulatorControl);
		GDREGISTER_INTERNAL_CLASS(GlimraSimulatorTriggerForm);
		GDREGISTER_INTERNAL_CLASS(GlimraSimulatorPanel);
		GDREGISTER_INTERNAL_CLASS(GlimraEditorPlugin);
		GDREGISTER_INTERNAL_CLASS(GlimraExportPlugin);
		EditorPlugins::add_by_type<GlimraEditorPlugin>();
	}
}

void uninitialize_glimra(ModuleInitializationLevel p_level) {
	if (p_level == MODULE_INITIALIZATION_LEVEL_EDITOR) {
		// Levels end in reverse order, so the plugin goes while the SCENE classes are still
		// registered.
		EditorPlugins::remove_by_type<GlimraEditorPlugin>();
	}
#ifdef GLIMRA_TEST_HOOKS
	if (p_level == MODULE_INITIALIZATION_LEVEL_SCENE) {
		// The reverse of the order in which the probes were registered.
		GlimraGodot::unregister_task_probe();
		GlimraGodot::unregister_network_probe();
	}
#endif
	if (p_level == MODULE_INITIALIZATION_LEVEL_SCENE && registered_instance.is_valid()) {
		// The name goes first, so Engine does not list a freed object. It must also go when a
		// script has already freed the object and the lookup below finds nothing.
		Engine::get_singleton()->unregister_singleton("Glimra");
		if (Object *glimra = ObjectDB::get_instance(registered_instance)) {
			memdelete(glimra);
		}
		// With the id cleared, another SCENE teardown would skip this block.
		registered_instance = ObjectID();
	}
}

// The main loop talks to the newest Glimra, which may outlive or replace the registered one.
void on_startup() {
	if (Glimra *glimra = Glimra::get_live_instance()) {
		glimra->on_main_loop_startup();
	}
}

void on_shutdown() {
	if (Glimra *glimra = Glimra::get_live_instance()) {
		glimra->on_main_loop_shutdown();
	}
}

void on_frame() {
	if (Glimra *glimra = Glimra::get_live_instance()) {
		glimra->pump_frame();
	}
}

} // namespace

extern "C" GDExtensionBool GDE_EXPORT glimrasdk_library_init(GDExtensionInterfaceGetProcAddress p_get_proc_address, GDExtensionClassLibraryPtr p_library, GDExtensionInitialization *r_initialization) {
	GDExtensionBinding::InitObject init_obj(p_get_proc_address, p_library, r_initialization);

	init_obj.register_initializer(initialize_glimra);
	init_obj.register_terminator(uninitialize_glimra);
	// The CORE and SERVERS levels are skipped; the EDITOR level follows only when the editor runs.
	init_obj.set_minimum_library_initialization_level(MODULE_INITIALIZATION_LEVEL_SCENE);
	init_obj.register_startup_callback(on_startup);
	init_obj.register_shutdown_callback(on_shutdown);
	init_obj.register_frame_callback(on_frame);

	return init_obj.init();
}
