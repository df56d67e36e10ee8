/*
 * Checks how the extension enters and leaves a simulated engine: which classes it registers and in
 * what order, how long its singleton lives, and which engine version it refuses. Some tests drive
 * a standin::SimulatedEngine by hand through load, levels, main loop and quit; the others take a
 * BootedEngine and check its booted flag before going on. Class records come from free functions
 * in standin, not from an engine object, so the tests also check that the registry is empty after
 * an unload and fills again on the next load.
 */
#include "engine_fixture.h"

#include <godot_cpp/core/memory.hpp>
#include <standin/class_records.hpp>

namespace {

using godot::StringName;

struct RegisteredClass {
	const char *name;
	const char *parent;
};

// The classes, in the order the table of classes fixes: the task, the records (each element class
// before the records that hold it), the event stream and the two trackers, the singleton.
const std::vector<RegisteredClass> expected_classes = {
	{ "GlimraTask", "RefCounted" },
	{ "GlimraAuthState", "Resource" },
	{ "GlimraAuthenticationInfo", "Resource" },
	{ "GlimraBitsLeaderboardEntry", "Resource" },
	{ "GlimraBitsLeaderboard", "Resource" },
	{ "GlimraBitsLeaderboardRequest", "Resource" },
	{ "GlimraCrowdSurgeContribution", "Resource" },
	{ "GlimraChannelSubscribeEvent", "Resource" },
	{ "GlimraChannelFollowEvent", "Resource" },
	{ "GlimraChannelCheerEvent", "Resource" },
	{ "GlimraCustomRewardEvent", "Resource" },
	{ "GlimraCrowdSurgeEvent", "Resource" },
	{ "GlimraChannelRaidEvent", "Resource" },
	{ "GlimraClipInfo", "Resource" },
	{ "GlimraCustomRewardDefinition", "Resource" },
	{ "GlimraCustomRewardList", "Resource" },
	{ "GlimraCustomRewardResolveRequest", "Resource" },
	{ "GlimraDropEntitlement", "Resource" },
	{ "GlimraDropEntitlementList", "Resource" },
	{ "GlimraDropEntitlementQuery", "Resource" },
	{ "GlimraEndPollRequest", "Resource" },
	{ "GlimraEndPredictionRequest", "Resource" },
	{ "GlimraEventStreamDesc", "Resource" },
	{ "GlimraEventStreamRequest", "Resource" },
	{ "GlimraFulfillDropEntitlementsRequest", "Resource" },
	{ "GlimraModifyChannelInfoRequest", "Resource" },
	{ "GlimraPollChoiceInfo", "Resource" },
	{ "GlimraPollDefinition", "Resource" },
	{ "GlimraPollInfo", "Resource" },
	{ "GlimraPredictionDefinition", "Resource" },
	{ "GlimraPredictionOutcome", "Resource" },
	{ "GlimraPredictionInfo", "Resource" },
	{ "GlimraStreamInfo", "Resource" },
	{ "GlimraStreamMarkerInfo", "Resource" },
	{ "GlimraStreamQuery", "Resource" },
	{ "GlimraStreamQueryResult", "Resource" },
	{ "GlimraUserInfo", "Resource" },
	{ "GlimraUserSubscriptionCheckResult", "Resource" },
	{ "GlimraEventStream", "RefCounted" },
	{ "GlimraPoll", "RefCounted" },
	{ "GlimraPrediction", "RefCounted" },
	{ "Glimra", "Object" },
};

// Each class is checked by position, so a class added to the extension needs a row in
// expected_classes at the place where it is registered. A game and the editor must give the same
// list.
TEST(ExtensionLoading, RegistersClassesInTableOrderAsOrdinaryExposedClasses) {
	for (bool editor : { false, true }) {
		BootedEngine booted(editor);
		ASSERT_TRUE(booted.booted);
		// The editor's own classes come at the EDITOR level and are not exposed.
		std::vector<const standin::ClassRecord *> classes;
		for (const standin::ClassRecord *record : standin::registered_classes()) {
			if (record->level == GDEXTENSION_INITIALIZATION_SCENE) {
				classes.push_back(record);
			}
		}
		// This has to be fatal: the loop below uses the position in classes as an index into
		// expected_classes, and a longer classes list would read past the end of the table.
		ASSERT_EQ(classes.size(), expected_classes.size()) << "editor " << editor;
		for (size_t i = 0; i < classes.size(); i++) {
			SCOPED_TRACE(expected_classes[i].name);
			EXPECT_EQ(classes[i]->name, StringName(expected_classes[i].name));
			EXPECT_EQ(classes[i]->parent, StringName(expected_classes[i].parent));
			EXPECT_EQ(classes[i]->level, GDEXTENSION_INITIALIZATION_SCENE);
			EXPECT_FALSE(classes[i]->is_virtual);
			EXPECT_FALSE(classes[i]->is_abstract);
			EXPECT_TRUE(classes[i]->is_exposed);
			EXPECT_FALSE(classes[i]->is_runtime);
		}
		EXPECT_TRUE(booted.errors().empty());
	}
}

TEST(ExtensionLoading, SingletonIsTheSameObjectForTheWholeRunAndGoesAwayWithTheSceneLevel) {
	standin::SimulatedEngine engine;
	ASSERT_TRUE(engine.load(glimrasdk_library_init));
	engine.initialize_levels();
	godot::Engine *godot_engine = godot::Engine::get_singleton();
	ASSERT_TRUE(godot_engine->has_singleton("Glimra"));
	godot::Object *glimra = godot_engine->get_singleton("Glimra");
	ASSERT_NE(godot::Object::cast_to<godot::Glimra>(glimra), nullptr);
	// The live instance is checked besides the engine's lookup because they are separate ways to
	// reach the object, and quit has to clear both.
	EXPECT_EQ(godot::Glimra::get_live_instance(), glimra);
	// Read now: the object is freed by the time it is looked up again.
	const uint64_t glimra_id = glimra->get_instance_id();

	engine.start_main_loop();
	for (int i = 0; i < 3; i++) {
		engine.frame();
		EXPECT_EQ(godot_engine->get_singleton("Glimra"), glimra);
	}
	engine.quit();

	// After quit the name, the live pointer and the object itself must be gone. The lookup by ID
	// shows the last of these without touching the freed pointer.
	EXPECT_FALSE(godot_engine->has_singleton("Glimra"));
	EXPECT_EQ(godot::Glimra::get_live_instance(), nullptr);
	EXPECT_EQ(godot::ObjectDB::get_instance(glimra_id), nullptr);
	EXPECT_TRUE(standin::registered_classes().empty());
	EXPECT_TRUE(engine.output_of(standin::OutputKind::ERROR).empty());
}

TEST(ExtensionLoading, LoadsAndUnloadsRepeatedlyInOneProcess) {
	for (int run = 0; run < 2; run++) {
		// Run 0 boots a game and run 1 the editor. The object is local to the loop body, so the
		// first engine is destroyed before the second one loads.
		BootedEngine booted(run == 1);
		ASSERT_TRUE(booted.booted);
		ASSERT_NE(booted.singleton(), nullptr);
		booted.engine.frame();
		EXPECT_EQ(standin::find_class("GlimraTask")->methods.size(), 7u);
	}
}

TEST(ExtensionLoading, RefusesAnOlderEngine) {
	standin::SimulatedEngine::Options options;
	// Only the minor version is changed, which gives 4.4.0, one step below the 4.5.0 the extension
	// asks for.
	options.version_minor = 4;
	standin::SimulatedEngine engine(options);
	EXPECT_FALSE(engine.load(glimrasdk_library_init));
	EXPECT_EQ(engine.output_of(standin::OutputKind::ERROR),
			std::vector<std::string>{ "Cannot load a GDExtension built for Godot 4.5.0 using an older version of Godot (4.4.0)." });
}

// A script may free the singleton; the main loop and the unload must cope.
TEST(ExtensionLoading, MainLoopCallbacksAndUnloadTolerateAFreedSingleton) {
	BootedEngine booted;
	ASSERT_TRUE(booted.booted);
	// Made while the singleton lives and finished after it is gone, so resolve and the next frame
	// both run without it.
	godot::Ref<godot::GlimraTask> task = godot::GlimraTask::create("log_out");
	godot::memdelete(booted.singleton());
	EXPECT_EQ(godot::Glimra::get_live_instance(), nullptr);

	task->resolve(1);
	booted.engine.frame();
	EXPECT_TRUE(task->is_completed());
	// The object is already freed at this point, so the unload must not free it again, yet it
	// still has to remove the engine's singleton entry.
	booted.engine.quit();
	EXPECT_FALSE(godot::Engine::get_singleton()->has_singleton("Glimra"));
	EXPECT_TRUE(booted.errors().empty());
}

} // namespace
