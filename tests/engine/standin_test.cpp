// The stand-in's own behaviour where the extension's tests rely on it matching the engine.
#include "engine_fixture.h"

#include <godot_cpp/classes/project_settings.hpp>
#include <godot_cpp/classes/ref_counted.hpp>
#include <godot_cpp/core/class_db.hpp>
#include <godot_cpp/variant/utility_functions.hpp>
#include <standin/class_records.hpp>
#include <standin/scripting.hpp>

namespace {

using godot::Object;
using godot::String;
using godot::Variant;

class StandinProbe : public godot::RefCounted {
	GDCLASS(StandinProbe, godot::RefCounted)

public:
	enum Mood {
		MOOD_CALM = 0,
		// The gap makes value and position differ: this is constant number 1 with value 3, so
		// mixing them up would fail the enum test.
		MOOD_CROSS = 3,
	};

protected:
	static void _bind_methods();

public:
	Mood get_mood() const { return MOOD_CROSS; }

	// A count of zero or less skips the loop and gives an empty string.
	String repeat(const String &p_text, int64_t p_times) const {
		String out;
		for (int64_t i = 0; i < p_times; i++) {
			out += p_text;
		}
		return out;
	}
};

} // namespace

// Specialises templates of the godot namespace, so it cannot stand inside the unnamed one, which
// is closed and reopened around it. It must come before get_mood is bound, as the binding needs
// the conversion for Mood.
VARIANT_ENUM_CAST(StandinProbe::Mood);

namespace {

void StandinProbe::_bind_methods() {
	// Default values fill from the last parameter backwards, so the 2 belongs to "times".
	godot::ClassDB::bind_method(godot::D_METHOD("repeat", "text", "times"), &StandinProbe::repeat, DEFVAL(2));
	godot::ClassDB::bind_method(godot::D_METHOD("get_mood"), &StandinProbe::get_mood);
	ADD_SIGNAL(godot::MethodInfo("poked"));
	BIND_ENUM_CONSTANT(MOOD_CALM);
	BIND_ENUM_CONSTANT(MOOD_CROSS);
}

class StandinTest : public ::testing::Test {
protected:
	standin::SimulatedEngine engine;

	// Registration runs _bind_methods, so it has to precede any instance or lookup of the class.
	void SetUp() override { godot::ClassDB::register_class<StandinProbe>(); }
	std::vector<std::string> errors() const { return engine.output_of(standin::OutputKind::ERROR); }
};

TEST_F(StandinTest, ByNameCallsFillDefaultsAndRejectWrongArgumentsAsTheEngineDoes) {
	godot::Ref<StandinProbe> probe;
	probe.instantiate();
	struct Case {
		std::vector<Variant> args;
		Variant result;
		std::string error;
	};
	// "ab" alone takes the default 2 and gives "abab"; the float 1.0 is accepted as the integer 1
	// and gives "ab". An int is not turned into a String, so 5 is rejected. A refused call leaves
	// a nil result.
	const std::vector<Case> cases = {
		{ { "ab" }, "abab", "" },
		{ { "ab", 3 }, "ababab", "" },
		{ { "ab", 1.0 }, "ab", "" },
		{ {}, Variant(), "Invalid call to function 'repeat' in base 'StandinProbe'. Expected 2 argument(s)." },
		{ { 5 }, Variant(), "Invalid type in function 'repeat' in base 'StandinProbe'. Cannot convert argument 1 from int to String." },
	};
	for (const Case &c : cases) {
		// Fresh for each case, so a message left by an earlier call cannot satisfy the next check.
		std::string error;
		EXPECT_EQ(standin::call_by_name(probe.ptr(), "repeat", c.args, &error), c.result);
		EXPECT_EQ(error, c.error);
	}
	std::string error;
	standin::call_by_name(probe.ptr(), "missing", {}, &error);
	EXPECT_EQ(error, "Invalid call. Nonexistent function 'missing' in base 'StandinProbe'.");
}

TEST_F(StandinTest, EnumsAreRecordedUnderTheirOwnNameAndTypedAsClassDotEnum) {
	const standin::ClassRecord *record = standin::find_class("StandinProbe");
	ASSERT_NE(record, nullptr);
	// Fatal, because constants[1] is read next.
	ASSERT_EQ(record->constants.size(), 2u);
	EXPECT_EQ(record->constants[1].enum_name, godot::StringName("Mood"));
	EXPECT_EQ(record->constants[1].name, godot::StringName("MOOD_CROSS"));
	EXPECT_EQ(record->constants[1].value, 3);
	// Index -1 asks for the return value; arguments count from 0.
	godot::PropertyInfo returned = record->find_method("get_mood")->get_argument_info(-1);
	EXPECT_EQ(returned.type, Variant::INT);
	EXPECT_EQ(returned.class_name, godot::StringName("StandinProbe.Mood"));
	// An enum travels as a plain INT; the usage flag is what marks class_name as an enum instead
	// of a class.
	EXPECT_EQ(returned.usage, godot::PROPERTY_USAGE_DEFAULT | godot::PROPERTY_USAGE_CLASS_IS_ENUM);
	EXPECT_TRUE(errors().empty());
}

TEST_F(StandinTest, ReferencesFromRefsAndVariantsKeepAnObjectAliveUntilTheLastGoes) {
	godot::Ref<StandinProbe> probe;
	probe.instantiate();
	// Kept as a number, because the object is gone by the last check and its pointer could no
	// longer be used.
	uint64_t id = probe->get_instance_id();
	Variant held = probe;
	// One reference from probe and one from held.
	EXPECT_EQ(probe->get_reference_count(), 2);
	probe.unref();
	// held alone keeps the object alive here; clearing it drops the count from 1 to 0 and frees
	// the object.
	EXPECT_NE(godot::ObjectDB::get_instance(id), nullptr);
	held = Variant();
	EXPECT_EQ(godot::ObjectDB::get_instance(id), nullptr);
}

TEST_F(StandinTest, SignalConnectionsFollowTheEngineRules) {
	godot::Ref<StandinProbe> probe;
	probe.instantiate();
	int plain = 0;
	int once = 0;
	int deferred = 0;
	godot::Callable count_plain = standin::function_callable([&plain](const std::vector<Variant> &) { plain++; });
	EXPECT_EQ(probe->connect("poked", count_plain), godot::OK);
	// The same callable may be connected to a signal once; the repeat is refused and not added,
	// which is why the list below has 3 entries and not 4.
	EXPECT_EQ(probe->connect("poked", count_plain), godot::ERR_INVALID_PARAMETER);
	probe->connect("poked", standin::function_callable([&once](const std::vector<Variant> &) { once++; }), Object::CONNECT_ONE_SHOT);
	probe->connect("poked", standin::function_callable([&deferred](const std::vector<Variant> &) { deferred++; }), Object::CONNECT_DEFERRED);
	EXPECT_EQ(probe->get_signal_connection_list("poked").size(), 3);

	probe->emit_signal("poked");
	probe->emit_signal("poked");
	EXPECT_EQ(plain, 2);
	EXPECT_EQ(once, 1);
	// A deferred call waits for the message queue to be flushed. No frame runs in this test, so it
	// stays at 0 after two emissions.
	EXPECT_EQ(deferred, 0);
	// The one-shot connection removed itself after the first emission, leaving the plain and the
	// deferred one.
	EXPECT_EQ(probe->get_signal_connection_list("poked").size(), 2);

	EXPECT_EQ(probe->emit_signal("unknown"), godot::ERR_UNAVAILABLE);
	EXPECT_EQ(probe->connect("unknown", count_plain), godot::ERR_INVALID_PARAMETER);
	// The number equals that of the refused calls: the duplicate connect, the emit of an unknown
	// signal and the connect to it.
	EXPECT_EQ(errors().size(), 3u);
}

TEST_F(StandinTest, ProjectSettingsAnnounceChangesOncePerFrameAndNilErases) {
	ASSERT_TRUE(engine.boot(glimrasdk_library_init));
	godot::ProjectSettings *settings = godot::ProjectSettings::get_singleton();
	int changes = 0;
	settings->connect("settings_changed", standin::function_callable([&changes](const std::vector<Variant> &) { changes++; }));
	// Lets a change announced because of the boot go out first; the counter then starts from 0.
	engine.frame();
	changes = 0;

	settings->set_setting("test/a", 1);
	settings->set_setting("test/b", 2);
	// Setting nil erases the entry instead of storing nil, yet it counts as a change. The three
	// calls together give one signal at the next frame.
	settings->set_setting("test/a", Variant());
	EXPECT_EQ(changes, 0);
	engine.frame();
	EXPECT_EQ(changes, 1);
	EXPECT_FALSE(settings->has_setting("test/a"));
	EXPECT_EQ(settings->get_setting("test/a", "fallback"), Variant("fallback"));

	// An initial value can be given just to a setting that exists; otherwise it ends in the error
	// below.
	settings->set_initial_value("test/missing", 1);
	EXPECT_EQ(errors(), std::vector<std::string>{ "Request for nonexistent project setting: test/missing." });
}

TEST_F(StandinTest, VerbosePrintingShowsOnlyInVerboseMode) {
	// Dropped, not held back: switching verbose mode on afterwards does not bring it out.
	godot::UtilityFunctions::print_verbose("hidden");
	engine.set_verbose(true);
	godot::UtilityFunctions::print_verbose("shown", 1);
	godot::UtilityFunctions::print("plain");
	// Arguments are joined without a separator, so "shown" and 1 print as "shown1".
	EXPECT_EQ(engine.output_of(standin::OutputKind::PRINT), (std::vector<std::string>{ "shown1", "plain" }));
}

} // namespace
