/*
 * Drives the settings dock of the plug-in inside a simulated editor, the way a developer would,
 * and compares its labels, colours, stored settings and outgoing requests with what is expected.
 * Input goes in through typing, clicks, focus or an outside settings change. Time passes only when
 * a test runs frames, so each wait is chosen to fall just before or after the dock's 0.6 s typing
 * delay or 5 s request timeout. The simulated service records the requests that reach it, and the
 * tests count those to prove that a check did or did not happen.
 */
#include "engine_fixture.h"
#include "simulated_service_network.h"

#include "editor/glimra_settings_dock.h"

#include <godot_cpp/classes/button.hpp>
#include <godot_cpp/classes/check_box.hpp>
#include <godot_cpp/classes/h_box_container.hpp>
#include <godot_cpp/classes/http_request.hpp>
#include <godot_cpp/classes/label.hpp>
#include <godot_cpp/classes/line_edit.hpp>
#include <godot_cpp/classes/link_button.hpp>
#include <godot_cpp/classes/project_settings.hpp>
#include <godot_cpp/classes/timer.hpp>
#include <standin/class_records.hpp>
#include <standin/editor.hpp>
#include <standin/network.hpp>
#include <standin/project_settings_records.hpp>
#include <standin/user_input.hpp>

#include <string>
#include <vector>

namespace {

using godot::Color;
using godot::Object;
using godot::ProjectSettings;
using godot::String;
using godot::Variant;

// Compared for exact equality in coloured(), so these must match the dock's own colour values to
// the last digit.
const Color red(1.0, 0.45, 0.45, 1.0);
const Color green(0.45, 0.85, 0.45, 1.0);
constexpr const char *checking = "Status: Checking ...";

standin::SimulatedEngine::Options editor() {
	standin::SimulatedEngine::Options options;
	options.editor = true;
	return options;
}

// The editor with the plug-in's dock, on a network where the simulated identity host answers.
class SettingsDock : public ::testing::Test {
protected:
	// Declaration order matters: the network registers its endpoints with an engine that already
	// exists and keeps a reference to the service. Destruction runs in reverse, so the service
	// goes last.
	GlimraTest::SimulatedGlimraService service;
	standin::SimulatedEngine engine{ editor() };
	GlimraTest::SimulatedServiceNetwork network{ service };

	void SetUp() override {
		// The one id the service knows. A test that wants a valid check must use it.
		service.register_client("good-id");
		ASSERT_TRUE(engine.boot(glimrasdk_library_init));
		// The accessors below dereference dock() without a check. A fatal failure here keeps the
		// test body from running on a null dock.
		ASSERT_NE(dock(), nullptr);
		// The settings the extension registered announce themselves once.
		engine.frame();
	}

	// A developer clicks into the field and types.
	void type(const String &p_text) {
		field()->grab_focus();
		standin::type_text(field(), p_text);
	}

	// Looked up anew on each call, so no pointer is cached. Null when there is no dock or the
	// first one has another class.
	godot::GlimraSettingsDock *dock() const {
		const std::vector<standin::DockRecord> docks = standin::editor_docks();
		return docks.empty() ? nullptr : Object::cast_to<godot::GlimraSettingsDock>(docks[0].control);
	}
	// Children are found by position, so reordering the dock's controls means changing the indices
	// here. A child of another type gives null.
	template <class T>
	T *child(int p_index) const { return Object::cast_to<T>(dock()->get_child(p_index)); }

	godot::LineEdit *field() const { return child<godot::LineEdit>(2); }
	godot::Label *status() const { return child<godot::Label>(3); }
	godot::Button *test_button() const { return Object::cast_to<godot::Button>(child<godot::HBoxContainer>(4)->get_child(0)); }
	godot::CheckBox *proxy() const { return child<godot::CheckBox>(6); }

	std::string status_text() const { return utf8(status()->get_text()); }
	// The override is tested first because get_theme_color() also answers with an inherited theme
	// colour when none is set on the label.
	bool coloured(const Color &p_color) const {
		return status()->has_theme_color_override("font_color") && status()->get_theme_color("font_color") == p_color;
	}
	bool uncoloured() const { return !status()->has_theme_color_override("font_color"); }

	// Keeps only the Client ID checks, as "METHOD url" in order of arrival, so other traffic to
	// the service does not disturb the counts.
	std::vector<std::string> checks_sent() const {
		std::vector<std::string> targets;
		for (const auto &request : service.received()) {
			if (request.url.find("/oauth2/device") != std::string::npos) {
				targets.push_back(request.method + " " + request.url);
			}
		}
		return targets;
	}

	// Moves time in steps of 100 ms with a frame after each, so timers and requests are polled
	// along the way. run_msec(500) gives five frames; a value between steps is rounded up, 250 to
	// 300.
	void run_msec(uint64_t p_msec) {
		for (uint64_t elapsed = 0; elapsed < p_msec; elapsed += 100) {
			engine.advance_msec(100);
			engine.frame();
		}
	}
};

// Its place, title, version labels and first status are checked in the real editor (tests/editor).
TEST_F(SettingsDock, HasItsControlsAndSendsNothingWithoutAClientId) {
	EXPECT_EQ(dock()->get_theme_constant("separation"), 6);
	// Fatal, because the lookups below reach up to index 11.
	ASSERT_EQ(dock()->get_child_count(), 12);
	EXPECT_EQ(utf8(child<godot::Label>(0)->get_text()), "Glimra SDK");
	EXPECT_EQ(utf8(child<godot::Label>(1)->get_text()), "Client ID");
	EXPECT_EQ(utf8(field()->get_placeholder()), "Go to dev.glimra.com to get a Client ID");
	EXPECT_EQ(utf8(field()->get_tooltip_text()), "Your application's Client ID from the Glimra developer console.\nSaved as the glimra/auth/client_id project setting.");
	EXPECT_EQ(status()->get_autowrap_mode(), godot::TextServer::AUTOWRAP_WORD_SMART);
	EXPECT_EQ(utf8(test_button()->get_text()), "Test Client ID");
	EXPECT_EQ(utf8(test_button()->get_tooltip_text()), "Check the Client ID against Glimra now.");
	const godot::LinkButton *link = Object::cast_to<godot::LinkButton>(child<godot::HBoxContainer>(4)->get_child(1));
	ASSERT_NE(link, nullptr);
	EXPECT_EQ(utf8(link->get_text()), "Go to dev.glimra.com");
	EXPECT_EQ(utf8(link->get_uri()), "https://dev.glimra.com/console/apps");
	EXPECT_EQ(utf8(link->get_tooltip_text()), "Register your application and get a Client ID.");
	EXPECT_EQ(utf8(proxy()->get_text()), "Use Relayo Proxy (debugging)");
	EXPECT_EQ(child<godot::HTTPRequest>(10)->get_timeout(), 5.0);
	EXPECT_TRUE(child<godot::Timer>(11)->is_one_shot());
	EXPECT_DOUBLE_EQ(child<godot::Timer>(11)->get_wait_time(), 0.6);

	// Longer than the 0.6 s delay, so a check started at boot would have shown up by now.
	run_msec(1000);
	EXPECT_TRUE(checks_sent().empty());
}

// The second text replaces the first, and no frame runs between them. After 500 ms the 600 ms
// delay is still running, so nothing is sent; at 1100 ms it has ended and the answer has had time
// to arrive. The exact one-element list also proves that "good" was not checked.
TEST_F(SettingsDock, TypingStoresTheTrimmedIdAndChecksItAfterTheLastKeystroke) {
	type("  good");
	type("  good-id ");
	EXPECT_EQ(utf8(String(ProjectSettings::get_singleton()->get_setting("glimra/auth/client_id"))), "good-id");
	const int saves = standin::project_settings_save_count();
	EXPECT_EQ(status_text(), checking);
	EXPECT_TRUE(uncoloured());
	run_msec(500);
	EXPECT_TRUE(checks_sent().empty());
	run_msec(600);
	EXPECT_EQ(checks_sent(), std::vector<std::string>{ "POST https://auth.glimra.com/oauth2/device?client_id=good-id" });
	EXPECT_EQ(status_text(), "Status: Client ID is valid!");
	EXPECT_TRUE(coloured(green));

	// Read at the endpoint and not from the service, whose copy of a request holds only a few
	// headers and would lack User-Agent.
	const standin::HttpRequest &sent = standin::http_endpoint("auth.glimra.com", 443).received.back();
	EXPECT_EQ(sent.body, "");
	std::vector<std::string> ours;
	for (const std::string &line : sent.headers) {
		// rfind(prefix, 0) == 0 tests whether the line starts with the prefix. Headers added by
		// the engine itself are left out of the comparison.
		if (line.rfind("User-Agent", 0) == 0 || line.rfind("Content-Type", 0) == 0 || line.rfind("Content-Length", 0) == 0) {
			ours.push_back(line);
		}
	}
	EXPECT_EQ(ours, (std::vector<std::string>{ "User-Agent: Glimra-Vardo-27/2.1", "Content-Type: application/x-www-form-urlencoded", "Content-Length: 0" }));

	// Trims to the "good-id" already stored, so no further save may be counted.
	type("good-id  ");
	EXPECT_EQ(standin::project_settings_save_count(), saves) << "the trimmed value did not change";
}

TEST_F(SettingsDock, AnEmptyFieldIsStoredAndAskedForWithoutARequest) {
	type("good-id");
	run_msec(1500);
	type("");
	// Comparing with an empty String, not a nil Variant, shows that the setting is kept and
	// emptied.
	EXPECT_EQ(ProjectSettings::get_singleton()->get_setting("glimra/auth/client_id"), Variant(String()));
	run_msec(700);
	EXPECT_EQ(status_text(), "Status: Enter your Client ID.");
	EXPECT_TRUE(coloured(red));
	// The single request belongs to the "good-id" typed first; the empty field added none.
	EXPECT_EQ(checks_sent().size(), 1u);
}

// A known and an unknown id, and a refused connection, are checked in the real editor against glimra-sim.
TEST_F(SettingsDock, AnotherHttpStatusIsNamed) {
	service.inject_fault("/oauth2/device", 503, "{}");
	// Setting the text from code emits no text_changed, so the typing delay stays out of play and
	// the check comes from the button alone. Its answer is expected within 500 ms, less than that
	// delay.
	field()->set_text("good-id");
	standin::click(test_button());
	EXPECT_EQ(status_text(), checking);
	run_msec(500);
	EXPECT_EQ(status_text(), "Status: Unable to check the Client ID (HTTP 503).");
	EXPECT_TRUE(coloured(red));
}

TEST_F(SettingsDock, AnUnansweredCheckTimesOut) {
	field()->set_text("good-id");
	standin::http_endpoint("auth.glimra.com", 443).fault = standin::HttpFault::SILENT;
	standin::click(test_button());
	// 4800 ms lies just under the 5 s request timeout and the 400 ms that follow pass it, at 5200
	// ms. The 13 in the message is HTTPRequest::RESULT_TIMEOUT.
	run_msec(4800);
	EXPECT_EQ(status_text(), checking);
	run_msec(400);
	EXPECT_EQ(status_text(), "Status: Unable to check the Client ID (network error 13).");
	EXPECT_TRUE(coloured(red));
}

TEST_F(SettingsDock, ASecondPressCancelsTheFirstCheck) {
	// Holds the first answer back, so that check is still running after one frame when the button
	// is pressed again. HTTPRequest refuses a second request with ERR_BUSY until the first is
	// cancelled. The final status must come from "good-id", not from the earlier "unknown-id".
	standin::http_endpoint("auth.glimra.com", 443).polls_before_response = 3;
	field()->set_text("unknown-id");
	standin::click(test_button());
	engine.frame();
	field()->set_text("good-id");
	standin::click(test_button());
	run_msec(1000);
	EXPECT_EQ(status_text(), "Status: Client ID is valid!");
}

TEST_F(SettingsDock, TheIdIsSentEncoded) {
	// The space becomes %20, & becomes %26 and = becomes %3D. Sent raw, the & would end client_id
	// and start a second parameter named x.
	type("my id&x=1");
	run_msec(1200);
	EXPECT_EQ(checks_sent(), std::vector<std::string>{ "POST https://auth.glimra.com/oauth2/device?client_id=my%20id%26x%3D1" });
}

TEST_F(SettingsDock, AnOutsideChangeReachesTheFieldUnlessTheDeveloperIsTypingThere) {
	ProjectSettings::get_singleton()->set_setting("glimra/auth/client_id", "good-id");
	engine.frame();
	EXPECT_EQ(utf8(field()->get_text()), "good-id");
	run_msec(1200);
	EXPECT_EQ(checks_sent().size(), 1u);

	// With the focus in the field, the outside value must neither replace the text nor start a
	// check, so the count stays at the one request made above.
	field()->grab_focus();
	ProjectSettings::get_singleton()->set_setting("glimra/auth/client_id", "elsewhere");
	run_msec(1200);
	EXPECT_EQ(utf8(field()->get_text()), "good-id");
	EXPECT_EQ(checks_sent().size(), 1u);
}

// The round trip itself is checked in the real editor.
TEST_F(SettingsDock, TheProxyBoxFollowsItsSettingWithoutWritingBack) {
	standin::click(proxy());
	// Counted after the click, so the save made by ticking the box is not mistaken for a
	// write-back when the setting changes from outside.
	const int saves = standin::project_settings_save_count();
	ProjectSettings::get_singleton()->set_setting("glimra/debug/use_relayo_proxy", false);
	engine.frame();
	EXPECT_FALSE(proxy()->is_pressed());
	EXPECT_EQ(standin::project_settings_save_count(), saves);
	EXPECT_EQ(status_text(), "Status: Enter your Client ID.");
}

TEST(EditorClasses, ExistOnlyInTheEditorAndAreNotExposed) {
	{
		// The inner block ends the game engine before the editor one boots, so the class records
		// of the two runs do not mix.
		BootedEngine game;
		ASSERT_TRUE(game.booted);
		EXPECT_EQ(standin::find_class("GlimraSettingsDock"), nullptr);
		EXPECT_EQ(standin::find_class("GlimraEditorPlugin"), nullptr);
		EXPECT_TRUE(standin::editor_plugins().empty());
	}
	// Within this test the local variable hides the editor() helper above.
	BootedEngine editor(true);
	ASSERT_TRUE(editor.booted);
	for (const char *name : { "GlimraSettingsDock", "GlimraEditorPlugin" }) {
		const standin::ClassRecord *record = standin::find_class(name);
		ASSERT_NE(record, nullptr) << name;
		EXPECT_FALSE(record->is_exposed);
		EXPECT_EQ(record->level, GDEXTENSION_INITIALIZATION_EDITOR);
	}
	EXPECT_EQ(standin::editor_plugins(), std::vector<std::string>{ "GlimraEditorPlugin" });
}

} // namespace
