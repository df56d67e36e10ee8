/*
 * Tests the life of a GlimraTask as a script sees it: created pending, finished once by resolve or
 * reject, then announced through its completed signal. Finishing and announcing are separate
 * steps, because the signal goes out with an engine frame; wait returns the signal until then and
 * the result afterwards. The fixture boots a new engine for each test, and the tests move time on
 * with game.engine.frame(). The last two tests check when a failed task leaves a warning as it is
 * freed.
 */
#include "engine_fixture.h"

#include <godot_cpp/variant/callable_method_pointer.hpp>
#include <godot_cpp/variant/signal.hpp>
#include <standin/scripting.hpp>
#include <standin/class_records.hpp>

namespace {

using godot::GlimraTask;
using godot::Ref;
using godot::String;
using godot::Variant;
using standin::call_by_name;

// Goes through the bound method, not the C++ one, so a call that fails by name fails the test and
// shows which method it was. Asking has_error this way also counts as handling the failure, which
// the warning cases rely on.
Variant call(const Ref<GlimraTask> &p_task, const char *p_method) {
	std::string error;
	Variant result = call_by_name(p_task.ptr(), p_method, {}, &error);
	EXPECT_EQ(error, "") << p_method;
	return result;
}

std::string text_of(const Ref<GlimraTask> &p_task) {
	return utf8(p_task->to_string());
}

class GlimraTaskTest : public ::testing::Test {
protected:
	BootedEngine game;

	void SetUp() override { ASSERT_TRUE(game.booted); }
};

struct BoundMethod {
	const char *name;
	bool is_const;
	Variant::Type return_type;
	uint32_t return_usage;
};

TEST_F(GlimraTaskTest, ScriptsSeeTheMethodsPropertiesAndSignalAsDeclared) {
	const uint32_t plain = godot::PROPERTY_USAGE_DEFAULT;
	// The extra flag tells a method that returns a value of any type from one that returns
	// nothing, since both report the type NIL.
	const uint32_t any = godot::PROPERTY_USAGE_DEFAULT | godot::PROPERTY_USAGE_NIL_IS_VARIANT;
	const std::vector<BoundMethod> methods = {
		{ "is_completed", true, Variant::BOOL, plain },
		{ "is_successful", true, Variant::BOOL, plain },
		{ "has_error", true, Variant::BOOL, plain },
		{ "get_result", true, Variant::NIL, any },
		{ "get_error", true, Variant::STRING, plain },
		{ "get_operation", true, Variant::STRING, plain },
		{ "wait", false, Variant::NIL, any },
	};
	const standin::ClassRecord *record = standin::find_class("GlimraTask");
	ASSERT_NE(record, nullptr);
	ASSERT_EQ(record->methods.size(), methods.size());
	for (size_t i = 0; i < methods.size(); i++) {
		SCOPED_TRACE(methods[i].name);
		const godot::MethodBind *method = record->methods[i];
		EXPECT_EQ(method->get_name(), godot::StringName(methods[i].name));
		EXPECT_EQ(method->is_const(), methods[i].is_const);
		EXPECT_EQ(method->get_argument_count(), 0);
		// Index -1 stands for the return value; arguments would start at 0, and these methods have
		// none.
		EXPECT_EQ(method->get_argument_info(-1).type, methods[i].return_type);
		EXPECT_EQ(method->get_argument_info(-1).usage, methods[i].return_usage);
	}

	const std::vector<std::pair<const char *, Variant::Type>> properties = { { "result", Variant::NIL }, { "error", Variant::STRING }, { "operation", Variant::STRING } };
	ASSERT_EQ(record->properties.size(), properties.size());
	for (size_t i = 0; i < properties.size(); i++) {
		SCOPED_TRACE(properties[i].first);
		const standin::PropertyRecord &property = record->properties[i];
		EXPECT_EQ(property.info.name, godot::StringName(properties[i].first));
		EXPECT_EQ(property.info.type, properties[i].second);
		// An empty setter name makes the property read-only for scripts. The getter follows from
		// the name: "result" is read through "get_result".
		EXPECT_TRUE(property.setter.is_empty());
		EXPECT_EQ(property.getter, godot::StringName(String("get_") + properties[i].first));
	}
	EXPECT_EQ(record->properties[0].info.usage, any);

	ASSERT_EQ(record->signals.size(), 1u);
	const godot::MethodInfo &completed = record->signals[0];
	EXPECT_EQ(completed.name, godot::StringName("completed"));
	ASSERT_EQ(completed.arguments.size(), 1u);
	EXPECT_EQ(completed.arguments[0].name, godot::StringName("result"));
	EXPECT_EQ(completed.arguments[0].type, Variant::NIL);
	EXPECT_TRUE(completed.arguments[0].usage & godot::PROPERTY_USAGE_NIL_IS_VARIANT);
}

TEST_F(GlimraTaskTest, AFreshTaskIsPendingAndOffersItsSignalToAwait) {
	Ref<GlimraTask> task = GlimraTask::create("log_out");
	EXPECT_EQ(text_of(task), "GlimraTask(log_out, pending)");
	EXPECT_EQ(call(task, "is_completed"), Variant(false));
	EXPECT_EQ(call(task, "is_successful"), Variant(false));
	EXPECT_EQ(call(task, "get_result").get_type(), Variant::NIL);
	EXPECT_EQ(task->get("operation"), Variant("log_out"));
	// A script that awaits the value of wait pauses here, because the value is the completed
	// signal itself.
	Variant waited = call(task, "wait");
	ASSERT_EQ(waited.get_type(), Variant::SIGNAL);
	EXPECT_EQ(godot::Signal(waited), godot::Signal(task.ptr(), "completed"));
}

TEST_F(GlimraTaskTest, RejectedInsideTheCreatingCallIsAnnouncedFromTheNextFrame) {
	Ref<GlimraTask> task = GlimraTask::create("get_my_user_info");
	// The task finishes before a listener has had a chance to connect. If the signal went out at
	// this point, the await below would not resume.
	task->reject("No Glimra Client ID is set.");

	EXPECT_EQ(call(task, "is_completed"), Variant(true));
	EXPECT_EQ(call(task, "is_successful"), Variant(false));
	standin::Await awaiting(godot::Signal(task.ptr(), "completed"));
	Variant waited = call(task, "wait");
	EXPECT_EQ(waited.get_type(), Variant::SIGNAL) << "completed but not yet announced";
	EXPECT_FALSE(awaiting.resumed());

	game.engine.frame();
	ASSERT_TRUE(awaiting.resumed());
	ASSERT_EQ(awaiting.arguments().size(), 1u);
	EXPECT_EQ(awaiting.arguments()[0].get_type(), Variant::NIL);
	// After the announcement wait gives the result, which is null for a rejected task; the error
	// has to be read separately.
	EXPECT_EQ(call(task, "wait").get_type(), Variant::NIL);
	EXPECT_EQ(text_of(task), "GlimraTask(get_my_user_info, error: No Glimra Client ID is set.)");
}

TEST_F(GlimraTaskTest, AnnouncedTaskWaitReturnsItsResultDirectly) {
	Ref<GlimraTask> task = GlimraTask::create("get_auth_state");
	task->resolve(42);
	game.engine.frame();
	// The signal has already been sent, so a script that awaited it now would hang; wait gives the
	// value instead.
	EXPECT_EQ(call(task, "wait"), Variant(42));
	EXPECT_EQ(task->get("result"), Variant(42));
	EXPECT_EQ(call(task, "is_successful"), Variant(true));
	EXPECT_EQ(text_of(task), "GlimraTask(get_auth_state, done)");
}

TEST_F(GlimraTaskTest, TheFirstFinishWinsAndTheTaskIsAnnouncedOnce) {
	Ref<GlimraTask> resolved_first = GlimraTask::create("a");
	resolved_first->resolve("value");
	resolved_first->reject("late error");
	resolved_first->resolve("late value");
	Ref<GlimraTask> rejected_first = GlimraTask::create("b");
	rejected_first->reject("first error");
	rejected_first->resolve("late value");

	int announcements = 0;
	godot::Signal(resolved_first.ptr(), "completed").connect(standin::function_callable([&announcements](const std::vector<Variant> &) { announcements++; }));
	// Two frames are run because a task left in the queue after its announcement would be
	// announced again in the second.
	game.engine.frame();
	game.engine.frame();

	EXPECT_EQ(announcements, 1);
	EXPECT_EQ(resolved_first->get("result"), Variant("value"));
	// The late rejection leaves no trace: neither the result nor the error text changes after the
	// first finish.
	EXPECT_EQ(resolved_first->get("error"), Variant(""));
	EXPECT_EQ(rejected_first->get("error"), Variant("first error"));
	EXPECT_EQ(rejected_first->get("result").get_type(), Variant::NIL);
}

TEST_F(GlimraTaskTest, AnEmptyRejectionBecomesUnknownError) {
	Ref<GlimraTask> task = GlimraTask::create("create_poll");
	// An empty error text is also what a successful task reports, so a failure without a message
	// needs a text of its own.
	task->reject("");
	EXPECT_EQ(call(task, "get_error"), Variant("unknown error"));
	EXPECT_EQ(call(task, "has_error"), Variant(true));
	EXPECT_EQ(text_of(task), "GlimraTask(create_poll, error: unknown error)");
}

TEST_F(GlimraTaskTest, TasksAreAnnouncedInFinishingOrderAndLateFinishersWaitAFrame) {
	std::vector<std::string> announced;
	Ref<GlimraTask> first = GlimraTask::create("first");
	Ref<GlimraTask> second = GlimraTask::create("second");
	Ref<GlimraTask> resumed_call = GlimraTask::create("resumed_call");
	for (const Ref<GlimraTask> &task : { first, second, resumed_call }) {
		godot::Signal(task.ptr(), "completed").connect(standin::function_callable([&announced, name = utf8(task->get_operation())](const std::vector<Variant> &) { announced.push_back(name); }));
	}
	// A script resuming from the first await starts another call that finishes at once.
	godot::Signal(first.ptr(), "completed").connect(standin::function_callable([resumed_call](const std::vector<Variant> &) { resumed_call->resolve(Variant()); }));

	// Finished in the opposite order to their creation, so the expected list shows which of the
	// two orders counts.
	second->resolve(2);
	first->reject("failed");
	game.engine.frame();
	EXPECT_EQ(announced, (std::vector<std::string>{ "second", "first" }));
	// It finished during the frame that announced "first" but was not added to that frame's round.
	// A script that keeps starting such calls therefore cannot hold up one frame forever.
	EXPECT_TRUE(resumed_call->is_completed());

	game.engine.frame();
	EXPECT_EQ(announced, (std::vector<std::string>{ "second", "first", "resumed_call" }));
}

TEST_F(GlimraTaskTest, TasksQueuedAtShutdownAreNeverAnnounced) {
	Ref<GlimraTask> task = GlimraTask::create("get_my_user_info");
	standin::Await awaiting(godot::Signal(task.ptr(), "completed"));
	task->resolve(1);
	// Shutdown drops the waiting announcement, so the task stays finished but unannounced and wait
	// goes on returning the signal.
	game.singleton()->shutdown();
	game.engine.frame();
	EXPECT_FALSE(awaiting.resumed());
	EXPECT_EQ(call(task, "wait").get_type(), Variant::SIGNAL);
}

// How a script dealt with a failed task decides whether freeing it warns.
struct WarningCase {
	const char *name;
	std::function<void(const Ref<GlimraTask> &, standin::SimulatedEngine &)> handle;
	bool warns;
};

TEST_F(GlimraTaskTest, AnUnobservedFailureWarnsWhenFreed) {
	const std::vector<WarningCase> cases = {
		{ "awaited", [](const Ref<GlimraTask> &p_task, standin::SimulatedEngine &p_engine) {
			 // The frame has to run while awaiting is in scope, so that the signal finds a
			 // listener.
			 standin::Await awaiting(godot::Signal(p_task.ptr(), "completed"));
			 p_engine.frame();
		 },
				false },
		{ "only polled", [](const Ref<GlimraTask> &p_task, standin::SimulatedEngine &p_engine) {
			 call(p_task, "is_completed");
			 call(p_task, "is_successful");
			 call(p_task, "get_result");
			 p_engine.frame();
		 },
				true },
		{ "has_error asked", [](const Ref<GlimraTask> &p_task, standin::SimulatedEngine &) { call(p_task, "has_error"); }, false },
		{ "error read", [](const Ref<GlimraTask> &p_task, standin::SimulatedEngine &) { p_task->get("error"); }, false },
		{ "announced without listeners", [](const Ref<GlimraTask> &, standin::SimulatedEngine &p_engine) { p_engine.frame(); }, true },
	};
	for (const WarningCase &c : cases) {
		SCOPED_TRACE(c.name);
		// Removes the warnings from startup and from earlier rows, so each row is compared with
		// its own output only.
		game.engine.clear_output();
		{
			Ref<GlimraTask> task = GlimraTask::create("get_my_user_info");
			task->reject("The Glimra library has shut down.");
			c.handle(task, game.engine);
			// Rows whose handler ran no frame get their announcement here, before the block ends
			// and releases the task.
			game.engine.frame();
		}
		std::vector<std::string> expected;
		if (c.warns) {
			expected.push_back("[GlimraSDK] get_my_user_info failed: The Glimra library has shut down.");
		}
		EXPECT_EQ(game.warnings(), expected);
	}
}

TEST_F(GlimraTaskTest, NoWarningOnceTheSingletonIsGoneOrWhenTheTaskSucceeded) {
	Ref<GlimraTask> succeeded = GlimraTask::create("log_out");
	succeeded->resolve(Variant());
	Ref<GlimraTask> failed = GlimraTask::create("log_out");
	failed->reject("broken");
	game.engine.frame();
	// Released while the singleton is still there, so the absence of a warning is due to the
	// success. The failed task is released only after quit.
	succeeded.unref();
	game.engine.quit();
	failed.unref();
	// The output is not cleared in this test, so the startup warning is still listed and must be
	// the only one.
	EXPECT_EQ(game.warnings(), std::vector<std::string>{ missing_client_id_warning });
}

} // namespace
