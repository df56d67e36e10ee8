/*
 * Tests when the Glimra singleton starts and stops its core, which client ID and proxy setting it
 * uses, and what it reports on the way. Each test boots a Session from a Launch, calls the
 * singleton by method name as a script would, and compares warnings, errors, log_message lines and
 * task errors. A game tries to start the core while booting, whereas the editor waits for the
 * first call that needs it, so tests that must listen from the first log line use the editor. Two
 * tests add a simulated service to see which ID the core really sends.
 */
#include "engine_fixture.h"
#include "simulated_service_network.h"

#include <glimra_sdk.h>

#include <godot_cpp/classes/project_settings.hpp>
#include <godot_cpp/variant/signal.hpp>
#include <standin/class_records.hpp>
#include <standin/scripting.hpp>

#include <algorithm>
#include <memory>
#include <utility>

namespace {

using godot::Glimra;
using godot::GlimraTask;
using godot::ProjectSettings;
using godot::Ref;
using godot::String;
using godot::Variant;

const std::string shut_down_message = "The Glimra library has shut down.";
const std::string missing_id_message = "No Glimra Client ID is set. Set glimra/auth/client_id in Project Settings or call Glimra.set_client_id() first.";
const std::string not_started_message = "The Glimra library could not be started.";
const std::string proxy_warning = "[GlimraSDK] Using the local RelayoProxy (glimra/debug/use_relayo_proxy). Never enable this in releases.";
const std::string proxy_refused_warning = "[GlimraSDK] Ignoring glimra/debug/use_relayo_proxy: a release build never uses the local RelayoProxy.";

// What the engine and the project file hold before the extension loads. The functions below fill
// it by position, so a new or moved field means changing each of their braced lists.
struct Launch {
	bool editor = false;
	bool verbose = false;
	const char *client_id = nullptr; // nullptr: the project file has no value
	bool use_relayo_proxy = false;
	bool debug_build = true;

	static Launch game(const char *p_client_id = nullptr) { return Launch{ false, false, p_client_id, false, true }; }
	static Launch in_editor(const char *p_client_id = nullptr) { return Launch{ true, false, p_client_id, false, true }; }
	// These return a changed copy and leave the original alone, so they can be chained:
	// game("abc123").with_proxy().as_release_export() gives a game with the proxy setting on and
	// debug_build off.
	Launch with_proxy(bool p_proxy = true) const { return Launch{ editor, verbose, client_id, p_proxy, debug_build }; }
	Launch with_verbose(bool p_verbose) const { return Launch{ editor, p_verbose, client_id, use_relayo_proxy, debug_build }; }
	Launch as_release_export() const { return Launch{ editor, verbose, client_id, use_relayo_proxy, false }; }
};

// A game or editor whose project file holds the given settings when the extension loads.
class Session {
public:
	// The settings are written after the engine is constructed and before boot, because a game
	// looks for its client ID while the extension loads. Written after boot, they would come too
	// late for that first start.
	explicit Session(const Launch &p_launch) :
			engine(options(p_launch)) {
		// A null pointer leaves the setting out of the project; an empty string would still be
		// written.
		if (p_launch.client_id) {
			ProjectSettings::get_singleton()->set_setting("glimra/auth/client_id", p_launch.client_id);
		}
		if (p_launch.use_relayo_proxy) {
			ProjectSettings::get_singleton()->set_setting("glimra/debug/use_relayo_proxy", true);
		}
		// Stored instead of asserted, since a fatal gtest assertion cannot be used in a
		// constructor. Each test checks it before going on.
		booted = engine.boot(glimrasdk_library_init);
	}

	standin::SimulatedEngine engine;
	bool booted = false;

	Glimra *glimra() const { return GlimraTest::glimra_singleton(); }

	// A call as a script makes it on the singleton.
	Variant call(const char *p_method, const std::vector<Variant> &p_args = {}) const { return GlimraTest::call_on(glimra(), p_method, p_args); }

	// What a service method does first: a task, then the core or the reason there is none.
	std::pair<Ref<GlimraTask>, bool> acquire() const {
		Ref<GlimraTask> task = GlimraTask::create("get_my_user_info");
		const bool acquired = glimra()->acquire_api(task) != nullptr;
		// Exactly one of the two must hold: a core is handed out and the task is still pending, or
		// there is no core and the task has already been rejected.
		EXPECT_NE(acquired, task->is_completed());
		return { task, acquired };
	}

	std::vector<std::string> warnings() const { return engine.output_of(standin::OutputKind::WARNING); }
	std::vector<std::string> errors() const { return engine.output_of(standin::OutputKind::ERROR); }

	void set_setting(const char *p_name, const Variant &p_value) {
		ProjectSettings::get_singleton()->set_setting(p_name, p_value);
	}

private:
	static standin::SimulatedEngine::Options options(const Launch &p_launch) {
		standin::SimulatedEngine::Options result;
		result.editor = p_launch.editor;
		result.verbose = p_launch.verbose;
		result.debug_build = p_launch.debug_build;
		return result;
	}
};

struct LoggedLine {
	// The type is kept beside the value because the conversion to int64_t would hide a level sent
	// as something other than INT.
	Variant::Type level_type;
	int64_t level;
	std::string message;
};

// Everything log_message carries, recorded the way a script's handler sees it.
std::shared_ptr<std::vector<LoggedLine>> record_log(Glimra *p_glimra) {
	// Owned by both the handler and the caller, so the handler can still store a line after the
	// caller has let go of its pointer.
	auto lines = std::make_shared<std::vector<LoggedLine>>();
	p_glimra->connect("log_message", standin::function_callable([lines](const std::vector<Variant> &p_args) {
		lines->push_back({ p_args.at(0).get_type(), int64_t(p_args.at(0)), utf8(String(p_args.at(1))) });
	}));
	return lines;
}

size_t count_logged(const std::vector<LoggedLine> &p_lines, const std::string &p_message) {
	size_t count = 0;
	for (const LoggedLine &line : p_lines) {
		count += line.message == p_message;
	}
	return count;
}

std::string error_of(const Ref<GlimraTask> &p_task) {
	return utf8(p_task->get_error());
}

TEST(GlimraLifecycle, AGameWithoutClientIdWarnsOnceAndStartsWhenAScriptSetsOne) {
	Session game(Launch::game());
	ASSERT_TRUE(game.booted);
	EXPECT_EQ(game.warnings(), std::vector<std::string>{ missing_client_id_warning });

	// Booting has already tried once and warned. Neither this attempt, nor the acquire, nor the
	// empty ID may add a second warning, which the comparison further down checks.
	EXPECT_EQ(game.call("initialize"), Variant(false));
	EXPECT_EQ(game.call("is_initialized"), Variant(false));
	auto [task, acquired] = game.acquire();
	EXPECT_FALSE(acquired);
	EXPECT_EQ(error_of(task), missing_id_message);
	game.call("set_client_id", { "" });
	EXPECT_EQ(game.call("is_initialized"), Variant(false));
	EXPECT_EQ(game.warnings(), std::vector<std::string>{ missing_client_id_warning }) << "warned once per object";

	// Connected before the ID is set, as the line it waits for is logged during the start that
	// set_client_id triggers.
	auto log = record_log(game.glimra());
	game.call("set_client_id", { "  abc123\t" });
	EXPECT_EQ(game.call("is_initialized"), Variant(true));
	EXPECT_EQ(game.call("get_client_id"), Variant("abc123"));
	EXPECT_EQ(count_logged(*log, "Initializing with client id abc123"), 1u) << "the core runs with the stripped ID";
	EXPECT_EQ(game.call("initialize"), Variant(true));
	EXPECT_TRUE(game.acquire().second);

	// Once a script has set an ID, the project setting no longer counts, even after the frame that
	// delivers the change.
	game.set_setting("glimra/auth/client_id", "from-the-project");
	game.engine.frame();
	EXPECT_EQ(game.call("get_client_id"), Variant("abc123"));
	EXPECT_TRUE(game.errors().empty());
}

TEST(GlimraLifecycle, TheProjectSettingIsReadStrippedUntilAScriptOverridesIt) {
	Session editor(Launch::in_editor(" from-project "));
	ASSERT_TRUE(editor.booted);
	EXPECT_EQ(editor.call("get_client_id"), Variant("from-project"));
	// No frame is run before the next check: while the library is stopped, get_client_id follows
	// the setting at once.
	editor.set_setting("glimra/auth/client_id", "\tedited ");
	EXPECT_EQ(editor.call("get_client_id"), Variant("edited")) << "not running: the setting as it is now";

	editor.call("set_client_id", { " scripted " });
	editor.set_setting("glimra/auth/client_id", "edited-again");
	editor.engine.frame();
	EXPECT_EQ(editor.call("get_client_id"), Variant("scripted"));
	EXPECT_EQ(editor.call("is_initialized"), Variant(true)) << "set_client_id starts the editor's library too";
}

TEST(GlimraLifecycle, SetClientIdWithNothingNeitherStartsNorWarns) {
	Session editor(Launch::in_editor());
	ASSERT_TRUE(editor.booted);
	editor.call("set_client_id", { "   " });
	EXPECT_EQ(editor.call("is_initialized"), Variant(false));
	EXPECT_TRUE(editor.warnings().empty());

	// The first call that needs the library reports what is missing.
	auto [task, acquired] = editor.acquire();
	EXPECT_FALSE(acquired);
	EXPECT_EQ(error_of(task), missing_id_message);
	EXPECT_EQ(editor.warnings(), std::vector<std::string>{ missing_client_id_warning });
}

TEST(GlimraLifecycle, TheEditorStartsOnTheFirstCallThatNeedsTheLibrary) {
	Session editor(Launch::in_editor("abc123"));
	ASSERT_TRUE(editor.booted);
	editor.engine.frame();
	EXPECT_EQ(editor.call("is_initialized"), Variant(false));
	EXPECT_TRUE(editor.warnings().empty());

	EXPECT_TRUE(editor.acquire().second);
	EXPECT_EQ(editor.call("is_initialized"), Variant(true));
}

TEST(GlimraLifecycle, AfterShutdownNothingStartsAgainAndCallsFail) {
	Session game(Launch::game("abc123"));
	ASSERT_TRUE(game.booted);
	ASSERT_EQ(game.call("is_initialized"), Variant(true));

	game.call("shutdown");
	EXPECT_EQ(game.call("is_initialized"), Variant(false));
	EXPECT_EQ(game.call("initialize"), Variant(false));
	// A new ID would otherwise start a stopped library, but a shutdown is final for this object.
	game.call("set_client_id", { "other" });
	EXPECT_EQ(game.call("is_initialized"), Variant(false));
	game.call("shutdown");

	auto [task, acquired] = game.acquire();
	EXPECT_FALSE(acquired);
	EXPECT_EQ(error_of(task), shut_down_message);
	// The task was rejected inside acquire, yet its signal is sent only with the next frame, so a
	// listener connected now still hears it.
	standin::Await awaiting(godot::Signal(task.ptr(), "completed"));
	game.engine.frame();
	EXPECT_TRUE(awaiting.resumed()) << "a failed call is still announced";
	EXPECT_TRUE(game.errors().empty());
}

// An unpaired surrogate is a character an engine string can hold but the core cannot encode.
TEST(GlimraLifecycle, AFailingStartIsReportedAtEveryAttemptAndCanBeRetried) {
	Session game(Launch::game());
	ASSERT_TRUE(game.booted);
	// 0xD800 is a high surrogate and has no partner here, so converting the ID for the core fails
	// with the text below.
	const String broken_id = "id-" + String::chr(0xD800);
	const std::string failure = "[GlimraSDK] Failed to start: bad conversion";

	game.call("set_client_id", { broken_id });
	EXPECT_EQ(game.call("is_initialized"), Variant(false));
	EXPECT_EQ(game.errors(), std::vector<std::string>{ failure });

	auto [task, acquired] = game.acquire();
	EXPECT_FALSE(acquired);
	// The broken ID is still in place, so acquire tries to start again. That attempt adds a second
	// copy of the engine error, while the task gets only the general text.
	EXPECT_EQ(error_of(task), not_started_message);
	EXPECT_EQ(game.errors(), (std::vector<std::string>{ failure, failure }));
	game.engine.frame();

	game.call("set_client_id", { "abc123" });
	EXPECT_EQ(game.call("is_initialized"), Variant(true));
	EXPECT_EQ(game.errors().size(), 2u);
}

TEST(GlimraLifecycle, TheRelayoProxyIsWarnedAboutWhenTheLibraryStartsWithItAndRefusedInReleases) {
	struct ProxyCase {
		const char *name;
		Launch launch;
		bool running;
		bool proxy_used;
		std::vector<std::string> warnings;
	};
	// In the "no id" row the library does not start, so the getter reports the proxy setting but
	// no proxy warning appears. In the "release export" row it starts without the proxy: the
	// getter is false and a different warning says that the setting was ignored.
	const std::vector<ProxyCase> cases = {
		{ "no proxy", Launch::game("abc123"), true, false, {} },
		{ "debug game", Launch::game("abc123").with_proxy(), true, true, { proxy_warning } },
		{ "editor", Launch::in_editor("abc123").with_proxy(), true, true, { proxy_warning } },
		{ "no id", Launch::game().with_proxy(), false, true, { missing_client_id_warning } },
		{ "release export", Launch::game("abc123").with_proxy().as_release_export(), true, false, { proxy_refused_warning } },
		{ "release export without the proxy", Launch::game("abc123").as_release_export(), true, false, {} },
	};
	for (const ProxyCase &c : cases) {
		SCOPED_TRACE(c.name);
		Session game(c.launch);
		ASSERT_TRUE(game.booted);
		// In the editor the library starts with the first call that needs it.
		EXPECT_EQ(game.call("initialize"), Variant(c.running));
		EXPECT_EQ(game.call("get_use_relayo_proxy"), Variant(c.proxy_used));
		EXPECT_EQ(game.warnings(), c.warnings);
	}
}

TEST(GlimraLifecycle, DebugLinesReachLogMessageWhetherOrNotTheEngineIsVerbose) {
	for (bool verbose : { false, true }) {
		SCOPED_TRACE(verbose);
		Session editor(Launch::in_editor("abc123").with_verbose(verbose));
		ASSERT_TRUE(editor.booted);
		// The editor has not started its library yet, so the recorder is in place before the first
		// line. A game with this ID would have logged it during boot.
		auto log = record_log(editor.glimra());
		ASSERT_TRUE(editor.acquire().second);

		ASSERT_FALSE(log->empty());
		const LoggedLine &line = log->front();
		EXPECT_EQ(line.level_type, Variant::INT);
		EXPECT_EQ(line.level, Glimra::LOG_LEVEL_DEBUG);
		EXPECT_EQ(line.message, "Initializing with client id abc123");
		const std::vector<std::string> printed = editor.engine.output_of(standin::OutputKind::PRINT);
		// Only the printed copy has the [GlimraSDK] prefix and depends on the verbose flag; the
		// signal carries the bare message in both runs.
		const bool shown = std::find(printed.begin(), printed.end(), "[GlimraSDK] Initializing with client id abc123") != printed.end();
		EXPECT_EQ(shown, verbose);
	}
}

TEST(GlimraLifecycle, LogMessageIsDeclaredWithTheLogLevelEnum) {
	Session game(Launch::game());
	ASSERT_TRUE(game.booted);
	const standin::ClassRecord *record = standin::find_class("Glimra");
	ASSERT_NE(record, nullptr);
	const godot::MethodInfo *signal = record->find_signal("log_message");
	ASSERT_NE(signal, nullptr);
	ASSERT_EQ(signal->arguments.size(), 2u);
	EXPECT_EQ(signal->arguments[0].name, godot::StringName("level"));
	EXPECT_EQ(signal->arguments[0].type, Variant::INT);
	// An enum argument is an INT whose class_name holds the enum's name and whose usage has the
	// enum flag, so the three are checked together.
	EXPECT_EQ(signal->arguments[0].class_name, godot::StringName("Glimra.LogLevel"));
	EXPECT_TRUE(signal->arguments[0].usage & godot::PROPERTY_USAGE_CLASS_IS_ENUM);
	EXPECT_EQ(signal->arguments[1].name, godot::StringName("message"));
	EXPECT_EQ(signal->arguments[1].type, Variant::STRING);

	// The first constants bound; the service's enums follow them.
	std::vector<std::pair<std::string, int64_t>> levels;
	// Reads at most four constants and stops early if there are fewer. The comparison after the
	// loop then fails, instead of the index going out of range.
	for (size_t i = 0; i < 4 && i < record->constants.size(); i++) {
		const standin::ConstantRecord &constant = record->constants[i];
		EXPECT_EQ(constant.enum_name, godot::StringName("LogLevel"));
		EXPECT_FALSE(constant.is_bitfield);
		levels.emplace_back(utf8(String(constant.name)), constant.value);
	}
	EXPECT_EQ(levels, (std::vector<std::pair<std::string, int64_t>>{ { "LOG_LEVEL_DEBUG", 0 }, { "LOG_LEVEL_INFO", 1 }, { "LOG_LEVEL_WARNING", 2 }, { "LOG_LEVEL_ERROR", 3 } }));
}

TEST(GlimraLifecycle, TheMainLoopShutdownStopsTheLibraryAndDisconnectsLogListeners) {
	Session game(Launch::game("abc123"));
	ASSERT_TRUE(game.booted);
	auto first = record_log(game.glimra());
	auto second = record_log(game.glimra());
	ASSERT_EQ(game.glimra()->get_signal_connection_list("log_message").size(), 2);

	// The singleton outlives the main loop: it still answers calls here, but as a library that has
	// shut down, until the levels are taken down.
	game.engine.finish_main_loop();
	EXPECT_EQ(game.call("is_initialized"), Variant(false));
	EXPECT_EQ(game.glimra()->get_signal_connection_list("log_message").size(), 0);
	auto [task, acquired] = game.acquire();
	EXPECT_EQ(error_of(task), shut_down_message);
	game.engine.deinitialize_levels();
	EXPECT_TRUE(game.errors().empty());
}

// Glimra is an instantiable class: a script may make and free an instance of its own.
TEST(GlimraLifecycle, FreeingAnotherInstanceLeavesTheSingletonDrivingTheFrames) {
	Session game(Launch::game("abc123"));
	ASSERT_TRUE(game.booted);
	Glimra *extra = godot::Object::cast_to<Glimra>(standin::instantiate("Glimra"));
	ASSERT_NE(extra, nullptr);
	// The newest instance takes over as the live one, so freeing it has to hand the role back to
	// the singleton.
	EXPECT_EQ(Glimra::get_live_instance(), extra);
	godot::memdelete(extra);
	EXPECT_EQ(Glimra::get_live_instance(), game.glimra());

	auto [task, acquired] = game.acquire();
	ASSERT_TRUE(acquired);
	// A task announced by the next frame is the proof that frames still reach the singleton after
	// the other instance is gone.
	task->resolve(1);
	standin::Await awaiting(godot::Signal(task.ptr(), "completed"));
	game.engine.frame();
	EXPECT_TRUE(awaiting.resumed());
}

// A script listening to log_message may call back into the singleton while the core is being created.
TEST(GlimraLifecycle, AScriptReactingToTheStartupLogCannotStartASecondCoreOrUndoAShutdown) {
	// One call made from inside the log handler, and the state expected after it. A null
	// client_id_in_use marks the row where the library ends up stopped, for which the ID checks
	// are skipped.
	struct Reaction {
		const char *method;
		std::vector<Variant> args;
		bool running_afterwards;
		const char *client_id_in_use;
	};
	const std::vector<Reaction> reactions = {
		{ "initialize", {}, true, "abc123" },
		{ "shutdown", {}, false, nullptr },
		{ "set_client_id", { " second-id " }, true, "second-id" },
	};
	for (const Reaction &reaction : reactions) {
		SCOPED_TRACE(reaction.method);
		GlimraTest::SimulatedGlimraService service;
		service.register_client("abc123");
		service.register_client("second-id");
		Session editor(Launch::in_editor("abc123"));
		ASSERT_TRUE(editor.booted);
		GlimraTest::SimulatedServiceNetwork network(service);
		auto log = record_log(editor.glimra());
		Glimra *glimra = editor.glimra();
		// Reacts to the first line only, which the core logs while it is being created.
		const godot::Error connected = glimra->connect("log_message", standin::function_callable([glimra, &reaction](const std::vector<Variant> &) {
			// Runs inside the outer initialize call, before that call has a finished core. One
			// shot matters: the reaction may itself cause log lines, and a lasting connection
			// would react to those too.
			standin::call_by_name(glimra, reaction.method, reaction.args);
		}),
				godot::Object::CONNECT_ONE_SHOT);
		ASSERT_EQ(connected, godot::OK);

		editor.call("initialize");
		// A second core created for the first ID would log this line again.
		EXPECT_EQ(count_logged(*log, "Initializing with client id abc123"), 1u);
		EXPECT_EQ(editor.call("is_initialized"), Variant(reaction.running_afterwards));
		EXPECT_EQ(editor.call("initialize"), Variant(reaction.running_afterwards));
		if (!reaction.client_id_in_use) {
			continue;
		}
		EXPECT_EQ(editor.call("get_client_id"), Variant(reaction.client_id_in_use));
		std::shared_ptr<GlimraSDK::GlimraSDKApi> api = glimra->acquire_api(GlimraTask::create("get_authentication_info"));
		ASSERT_NE(api, nullptr);
		api->get_authentication_info(
				u"user:read", [](const GlimraSDK::AuthenticationInfo &) {}, [](const std::exception &) {});
		// Waits for at most ten frames of 100 ms, one simulated second, and stops as soon as the
		// service has issued a device code.
		for (int i = 0; i < 10 && !service.newest_device_code(); i++) {
			editor.engine.advance_msec(100);
			editor.engine.frame();
		}
		ASSERT_NE(service.newest_device_code(), nullptr);
		EXPECT_EQ(service.newest_device_code()->client_id, reaction.client_id_in_use) << "the core asks with the ID the singleton reports";
	}
}

// What the running core does with a new Client ID shows in the requests it sends.
TEST(GlimraLifecycle, TheRunningCoreTakesEachNewClientIdWithoutRestarting) {
	GlimraTest::SimulatedGlimraService service;
	for (const char *id : { "first-id", "edited-id", "scripted-id" }) {
		service.register_client(id);
	}
	Session editor(Launch::in_editor("first-id"));
	ASSERT_TRUE(editor.booted);
	GlimraTest::SimulatedServiceNetwork network(service);
	// Moves the simulated clock 100 ms per frame, so 10 frames cover one second and 100 frames
	// cover ten.
	auto run_frames = [&editor](int p_count) {
		for (int i = 0; i < p_count; i++) {
			editor.engine.advance_msec(100);
			editor.engine.frame();
		}
	};

	// The added space changes the stored setting but not the stripped ID, so the handler has a
	// change to react to while the ID stays the same.
	editor.set_setting("glimra/auth/client_id", "first-id ");
	editor.engine.frame();
	EXPECT_EQ(editor.call("is_initialized"), Variant(false)) << "the settings-changed handler never starts the library";
	// Held to the end of the test so that the pointer can be compared after a later ID change; an
	// equal pointer means that the core was not replaced.
	std::shared_ptr<GlimraSDK::GlimraSDKApi> api = editor.glimra()->acquire_api(GlimraTask::create("get_authentication_info"));
	ASSERT_NE(api, nullptr);

	editor.set_setting("glimra/auth/client_id", " edited-id ");
	EXPECT_EQ(editor.call("get_client_id"), Variant("first-id")) << "settings_changed arrives with the next frame";
	editor.engine.frame();
	EXPECT_EQ(editor.call("get_client_id"), Variant("edited-id"));
	bool code_shown = false;
	api->get_authentication_info(
			u"user:read", [&code_shown](const GlimraSDK::AuthenticationInfo &) { code_shown = true; }, [](const std::exception &) {});
	run_frames(10);
	ASSERT_TRUE(code_shown);
	ASSERT_NE(service.newest_device_code(), nullptr);
	EXPECT_EQ(service.newest_device_code()->client_id, "edited-id");

	// The device code was requested as edited-id. From here on the core must keep polling for it
	// under scripted-id.
	editor.call("set_client_id", { " scripted-id " });
	EXPECT_EQ(editor.glimra()->acquire_api(GlimraTask::create("get_auth_state")), api);
	// Counted before the frames run, so the check after them proves that a poll was sent after the
	// ID changed.
	const size_t polls = service.count_requests("POST", "/oauth2/token");
	run_frames(100);
	ASSERT_GT(service.count_requests("POST", "/oauth2/token"), polls);
	// The editor's dock checks Client IDs on the same host, so the code's number is not ours to know.
	EXPECT_EQ(service.last_request().body.rfind("client_id=scripted-id&device_code=device-", 0), 0u) << service.last_request().body;

	editor.set_setting("glimra/auth/client_id", "edited-again");
	editor.engine.frame();
	EXPECT_EQ(editor.call("get_client_id"), Variant("scripted-id"));
}

} // namespace
