// Editor plug-ins, docks, controls and HTTPRequest of the simulated engine, as a settings dock uses them.
#include "engine_fixture.h"

#include <godot_cpp/classes/check_box.hpp>
#include <godot_cpp/classes/editor_plugin.hpp>
#include <godot_cpp/classes/http_request.hpp>
#include <godot_cpp/classes/line_edit.hpp>
#include <godot_cpp/classes/link_button.hpp>
#include <godot_cpp/classes/v_box_container.hpp>
#include <godot_cpp/core/memory.hpp>
#include <standin/editor.hpp>
#include <standin/network.hpp>
#include <standin/scripting.hpp>
#include <standin/user_input.hpp>

namespace {

using godot::Variant;

// A minimal plug-in that owns one dock for as long as it is in the tree, giving the tests a parent
// for their own controls.
class ProbePlugin : public godot::EditorPlugin {
	GDCLASS(ProbePlugin, godot::EditorPlugin)

protected:
	static void _bind_methods() {}

public:
	// Set between _enter_tree() and _exit_tree(), null otherwise.
	godot::VBoxContainer *dock = nullptr;

	godot::String _get_plugin_name() const override { return "Probe"; }
	void _enter_tree() override {
		dock = memnew(godot::VBoxContainer);
		// Godot titles a dock's tab with the name of its control, which is why the test expects
		// the title "Probe".
		dock->set_name("Probe");
		add_control_to_dock(DOCK_SLOT_RIGHT_UL, dock);
	}
	void _exit_tree() override {
		// Taken out of the dock slot before it is freed, since remove_control_from_docks() does
		// not free the control. queue_free() delays the deletion until the end of the frame.
		remove_control_from_docks(dock);
		dock->queue_free();
		dock = nullptr;
	}
};

standin::SimulatedEngine::Options editor_options() {
	standin::SimulatedEngine::Options options;
	options.editor = true;
	return options;
}

// Runs each test in a simulated editor whose main loop has already started with ProbePlugin added.
class EditorTest : public ::testing::Test {
protected:
	standin::SimulatedEngine engine{ editor_options() };

	void SetUp() override {
		// The class must be registered before it is added as a plug-in by type, and both must
		// happen before the main loop starts and the editor creates its plug-ins.
		godot::ClassDB::register_internal_class<ProbePlugin>();
		godot::EditorPlugins::add_by_type<ProbePlugin>();
		engine.start_main_loop();
	}
	// What an extension's EDITOR-level terminator does.
	void TearDown() override { godot::EditorPlugins::remove_by_type<ProbePlugin>(); }

	// Null when the editor holds no instance, as after finish_main_loop().
	ProbePlugin *plugin() { return godot::Object::cast_to<ProbePlugin>(standin::editor_plugin_instance("ProbePlugin")); }
};

TEST_F(EditorTest, TheEditorInstantiatesPluginsWhoseDocksEnterTheTree) {
	ASSERT_NE(plugin(), nullptr);
	std::vector<standin::DockRecord> docks = standin::editor_docks();
	ASSERT_EQ(docks.size(), 1u);
	EXPECT_EQ(docks[0].slot, godot::EditorPlugin::DOCK_SLOT_RIGHT_UL);
	EXPECT_EQ(docks[0].title, "Probe");
	EXPECT_TRUE(plugin()->dock->is_node_ready());

	// Ending the main loop takes the plug-in out of the tree, so its _exit_tree() has to clear the
	// dock without logging an error.
	engine.finish_main_loop();
	EXPECT_TRUE(standin::editor_docks().empty());
	EXPECT_EQ(plugin(), nullptr);
	EXPECT_TRUE(engine.output_of(standin::OutputKind::ERROR).empty());
}

TEST_F(EditorTest, UserInputReachesControlsThroughTheirSignals) {
	godot::VBoxContainer *dock = plugin()->dock;
	godot::LineEdit *field = memnew(godot::LineEdit);
	godot::CheckBox *check = memnew(godot::CheckBox);
	godot::LinkButton *link = memnew(godot::LinkButton);
	link->set_uri("https://dev.glimra.com/console/apps");
	dock->add_child(field);
	dock->add_child(check);
	dock->add_child(link);
	std::vector<std::string> events;
	// Builds a listener that logs the signal's name and, if there is one, its first argument:
	// "toggled true", but plain "pressed" for a signal without arguments.
	auto record = [&events](const char *p_name) {
		return standin::function_callable([&events, p_name](const std::vector<Variant> &p_args) {
			events.push_back(std::string(p_name) + (p_args.empty() ? "" : " " + utf8(p_args[0].stringify())));
		});
	};
	field->connect("text_changed", record("text_changed"));
	check->connect("toggled", record("toggled"));
	check->connect("pressed", record("pressed"));

	// Changes made by code, here and in set_pressed_no_signal() below, must leave no event. Only
	// the typing and the click do, with toggled ahead of pressed.
	field->set_text("set by code");
	standin::type_text(field, "typed");
	standin::click(check);
	check->set_pressed_no_signal(false);
	standin::click(link);

	EXPECT_EQ(events, (std::vector<std::string>{ "text_changed typed", "toggled true", "pressed" }));
	EXPECT_EQ(standin::opened_uris(), std::vector<std::string>{ "https://dev.glimra.com/console/apps" });
}

TEST_F(EditorTest, HttpRequestReportsThroughRequestCompletedAfterTheFrame) {
	standin::http_endpoint("auth.glimra.com", 443).handler = [](const standin::HttpRequest &p_request) {
		// Only the exact target with id=good gets 200, so the status code tells which request was
		// answered.
		return standin::HttpResponse{ p_request.target == "/validate?id=good" ? 200 : 400, {}, "{}", standin::BodyFraming::CONTENT_LENGTH };
	};
	godot::HTTPRequest *request = memnew(godot::HTTPRequest);
	plugin()->dock->add_child(request);
	std::vector<std::vector<Variant>> completions;
	// Stores the signal's arguments in order: result, response code, headers, body. The indices 0,
	// 1 and 3 below rely on that.
	request->connect("request_completed", standin::function_callable([&completions](const std::vector<Variant> &p_args) { completions.push_back(p_args); }));

	ASSERT_EQ(request->request("https://auth.glimra.com/validate?id=good"), godot::OK);
	// A node runs one request at a time. The refused call must not disturb the first, whose 200 is
	// checked below; id=again would have given 400.
	EXPECT_EQ(request->request("https://auth.glimra.com/validate?id=again"), godot::ERR_BUSY);
	// Stops at the first completion and gives up after six frames, so a lost signal fails the test
	// and does not hang it.
	for (int i = 0; i < 6 && completions.empty(); i++) {
		engine.frame();
	}
	ASSERT_EQ(completions.size(), 1u);
	EXPECT_EQ(int64_t(completions[0][0]), godot::HTTPRequest::RESULT_SUCCESS);
	EXPECT_EQ(int64_t(completions[0][1]), 200);
	EXPECT_EQ(godot::PackedByteArray(completions[0][3]).get_string_from_utf8(), godot::String("{}"));

	request->set_timeout(5.0);
	standin::http_endpoint("auth.glimra.com", 443).fault = standin::HttpFault::SILENT;
	ASSERT_EQ(request->request("https://auth.glimra.com/validate?id=good"), godot::OK);
	engine.frame();
	// Jumps exactly the 5 s set as timeout. The frames after it let the node notice this and the
	// signal arrive.
	engine.advance_msec(5000);
	engine.frame();
	engine.frame();
	ASSERT_EQ(completions.size(), 2u);
	EXPECT_EQ(int64_t(completions[1][0]), godot::HTTPRequest::RESULT_TIMEOUT);
	// No response came, so there is no HTTP status and the code is 0.
	EXPECT_EQ(int64_t(completions[1][1]), 0);
}

} // namespace
