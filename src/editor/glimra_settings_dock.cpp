/*
 * Builds the settings dock and keeps its controls in step with the project settings. Typing a
 * Client ID changes the setting in memory at once; after a pause the debounce timer runs _check(),
 * which saves the project file and asks the service, or glimra-sim, about the ID. The answer
 * arrives in _on_request_completed() and ends up in the status label. Changes made elsewhere come
 * in through _on_settings_changed(), which ignores signals that arrive while the dock itself is
 * writing.
 */
#include "glimra_settings_dock.h"

#include "editor_colors.h"
#include "glimra.h"
#include "platform/simulator_hosts.h"
#include "plugin_version.h"
#include "project_settings.h"
#include "string_conversion.h"

#include <glimra/api/endpoints.h>

#include <godot_cpp/classes/button.hpp>
#include <godot_cpp/classes/check_box.hpp>
#include <godot_cpp/classes/h_box_container.hpp>
#include <godot_cpp/classes/h_separator.hpp>
#include <godot_cpp/classes/http_client.hpp>
#include <godot_cpp/classes/http_request.hpp>
#include <godot_cpp/classes/label.hpp>
#include <godot_cpp/classes/line_edit.hpp>
#include <godot_cpp/classes/link_button.hpp>
#include <godot_cpp/classes/project_settings.hpp>
#include <godot_cpp/classes/text_server.hpp>
#include <godot_cpp/classes/timer.hpp>
#include <godot_cpp/core/memory.hpp>
#include <godot_cpp/variant/callable_method_pointer.hpp>

namespace godot {

namespace {

const char *const CHECKING = "Checking ...";

String developer_console_host() {
	return GlimraGodot::to_godot_string(GlimraSDK::Endpoints::developer_console_host);
}

Label *add_label(Node *p_parent, const String &p_text) {
	Label *label = memnew(Label);
	label->set_text(p_text);
	// The parent owns the label from here on and frees it; the returned pointer is only for
	// changing the text later.
	p_parent->add_child(label);
	return label;
}

} // namespace

// The editor reads the tab title from the node name when the dock is added, before it is ready.
GlimraSettingsDock::GlimraSettingsDock() {
	set_name("Glimra");
}

void GlimraSettingsDock::_bind_methods() {
}

void GlimraSettingsDock::_notification(int p_what) {
	// Ready comes once, so entering the tree again doesn't build a second set of children.
	if (p_what == NOTIFICATION_READY) {
		_build_children();
	} else if (p_what == NOTIFICATION_EXIT_TREE) {
		// A Client ID typed less than a pause ago is so far only in memory; without this it would
		// miss the project file.
		_write_typed_client_id();
	}
}

void GlimraSettingsDock::_build_children() {
	add_theme_constant_override("separation", 6);

	add_label(this, "Glimra SDK");
	add_label(this, "Client ID");

	client_id_field = memnew(LineEdit);
	client_id_field->set_placeholder("Go to " + developer_console_host() + " to get a Client ID");
	client_id_field->set_tooltip_text("Your application's Client ID from the Glimra developer console.\nSaved as the glimra/auth/client_id project setting.");
	client_id_field->connect("text_changed", callable_mp(this, &GlimraSettingsDock::_on_text_changed));
	add_child(client_id_field);

	status_label = add_label(this, String());
	status_label->set_autowrap_mode(TextServer::AUTOWRAP_WORD_SMART);

	HBoxContainer *buttons = memnew(HBoxContainer);
	test_button = memnew(Button);
	test_button->set_text("Test Client ID");
	test_button->set_tooltip_text("Check the Client ID against Glimra now.");
	test_button->connect("pressed", callable_mp(this, &GlimraSettingsDock::_check));
	buttons->add_child(test_button);
	LinkButton *console_link = memnew(LinkButton);
	console_link->set_text("Go to " + developer_console_host());
	console_link->set_uri(GlimraGodot::to_godot_string(GlimraSDK::Endpoints::developer_console_url()));
	console_link->set_tooltip_text("Register your application and get a Client ID.");
	// A link is shorter than the button beside it: centred, its text stands on the button's line.
	console_link->set_v_size_flags(Control::SIZE_SHRINK_CENTER);
	buttons->add_child(console_link);
	add_child(buttons);

	add_child(memnew(HSeparator));

	proxy_check_box = memnew(CheckBox);
	proxy_check_box->set_text("Use Relayo Proxy (debugging)");
	proxy_check_box->set_tooltip_text("Connect to a local RelayoProxy instead of Glimra, to simulate events.\nNever enable this in releases. Takes effect the next time the game starts.");
	proxy_check_box->connect("toggled", callable_mp(this, &GlimraSettingsDock::_on_proxy_toggled));
	add_child(proxy_check_box);

	simulator_check_box = memnew(CheckBox);
	simulator_check_box->set_text("Simulator mode (offline)");
	simulator_check_box->set_tooltip_text("Send logins, API calls and live events to glimra-sim on this computer instead of Glimra.\nStart it in the Glimra Simulator panel. Release exports ignore it. Takes effect the next time the game starts.");
	simulator_check_box->connect("toggled", callable_mp(this, &GlimraSettingsDock::_on_simulator_toggled));
	add_child(simulator_check_box);
	simulator_label = add_label(this, String());
	simulator_label->set_autowrap_mode(TextServer::AUTOWRAP_WORD_SMART);

	add_child(memnew(HSeparator));

	Glimra *glimra = Glimra::get_live_instance();
	add_label(this, "Plugin version: " + (glimra ? glimra->get_plugin_version() : String("?")));
	add_label(this, "Installed core library: " + (glimra ? glimra->get_version() : String("?")));

	check_request = memnew(HTTPRequest);
	// In seconds. A request that runs out of time still completes, with a result other than
	// RESULT_SUCCESS, so the status doesn't stay at "Checking ...".
	check_request->set_timeout(5.0);
	check_request->connect("request_completed", callable_mp(this, &GlimraSettingsDock::_on_request_completed));
	add_child(check_request);

	debounce_timer = memnew(Timer);
	debounce_timer->set_one_shot(true);
	// Each start() begins the wait again: with keys at 0.0, 0.3 and 0.5 seconds, the check runs
	// once, at about 1.1.
	debounce_timer->set_wait_time(0.6);
	debounce_timer->connect("timeout", callable_mp(this, &GlimraSettingsDock::_check));
	add_child(debounce_timer);

	ProjectSettings::get_singleton()->connect("settings_changed", callable_mp(this, &GlimraSettingsDock::_on_settings_changed));
	// Must come after all children exist, since it fills the field and the check boxes and may
	// start the timer. The _check() that follows stops that timer again, so opening the dock sends
	// one request, at once.
	_on_settings_changed();
	_check();
}

void GlimraSettingsDock::_show_status(const String &p_message) {
	status_label->set_text("Status: " + p_message);
	// Without this the text would keep the red or green of the result before it.
	status_label->remove_theme_color_override("font_color");
}

void GlimraSettingsDock::_show_status(const String &p_message, const Color &p_color) {
	status_label->set_text("Status: " + p_message);
	status_label->add_theme_color_override("font_color", p_color);
}

void GlimraSettingsDock::_save_setting(const String &p_name, const Variant &p_value) {
	ProjectSettings *settings = ProjectSettings::get_singleton();
	// While this is set, _on_settings_changed() returns early, so the dock's own write isn't taken
	// for an outside change.
	saving = true;
	settings->set_setting(p_name, p_value);
	settings->save();
	saving = false;
}

// Once per pause in typing, not per keystroke.
void GlimraSettingsDock::_write_typed_client_id() {
	if (client_id_unwritten) {
		client_id_unwritten = false;
		ProjectSettings::get_singleton()->save();
	}
}

// While the developer types, the field is theirs: an outside change only lands when it has no focus.
void GlimraSettingsDock::_on_settings_changed() {
	if (saving || !client_id_field) {
		return;
	}
	ProjectSettings *settings = ProjectSettings::get_singleton();
	const String configured = settings->get_setting(GlimraGodot::CLIENT_ID_SETTING, String());
	// The stored ID is trimmed, the field's text may not be: a field left holding "abc " is reset
	// to "abc" by the next change signal once it has lost focus. set_text() doesn't emit
	// text_changed, so the check has to be started here.
	if (configured != client_id_field->get_text() && !client_id_field->has_focus()) {
		client_id_field->set_text(configured);
		debounce_timer->start();
	}
	// Set without the toggled signal, so that showing a stored value isn't handled like a click.
	proxy_check_box->set_pressed_no_signal(settings->get_setting(GlimraGodot::USE_RELAYO_PROXY_SETTING, false));
	_show_simulator_mode();
}

void GlimraSettingsDock::_show_simulator_mode() {
	// Port 0 means that simulator mode is off: the box is unchecked and the note hidden.
	const int32_t port = GlimraGodot::simulator_port_in_use();
	simulator_check_box->set_pressed_no_signal(port != 0);
	simulator_label->set_visible(port != 0);
	simulator_label->set_text("Games started from the editor use glimra-sim at 127.0.0.1:" + String::num_int64(port) + ", and the Client ID check asks it.");
}

void GlimraSettingsDock::_on_text_changed(const String &p_new_text) {
	const String client_id = p_new_text.strip_edges();
	const Variant stored = ProjectSettings::get_singleton()->get_setting(GlimraGodot::CLIENT_ID_SETTING);
	// Compares the trimmed ID, so adding a space to "abc" writes nothing. A missing value or one
	// of another type counts as different and is replaced by text. The check restarts in either
	// case.
	if (stored.get_type() != Variant::STRING || String(stored) != client_id) {
		saving = true;
		ProjectSettings::get_singleton()->set_setting(GlimraGodot::CLIENT_ID_SETTING, client_id);
		saving = false;
		client_id_unwritten = true;
	}
	_show_status(CHECKING);
	debounce_timer->start();
}

void GlimraSettingsDock::_on_proxy_toggled(bool p_pressed) {
	const Variant stored = ProjectSettings::get_singleton()->get_setting(GlimraGodot::USE_RELAYO_PROXY_SETTING);
	// The type counts too: a stored 1 equals true as a bool but is still rewritten as a real
	// boolean.
	if (stored.get_type() != Variant::BOOL || bool(stored) != p_pressed) {
		_save_setting(GlimraGodot::USE_RELAYO_PROXY_SETTING, p_pressed);
	}
}

void GlimraSettingsDock::_on_simulator_toggled(bool p_pressed) {
	const Variant stored = ProjectSettings::get_singleton()->get_setting(GlimraGodot::SIMULATOR_SETTING);
	if (stored.get_type() != Variant::BOOL || bool(stored) != p_pressed) {
		_save_setting(GlimraGodot::SIMULATOR_SETTING, p_pressed);
	}
	// Reads the port again, so the box shows the mode in use and not merely the click. The check
	// is then repeated because the host that answers it may have changed.
	_show_simulator_mode();
	_check();
}

// Only asks whether the service (or in simulator mode glimra-sim) knows the Client ID; it starts no login.
void GlimraSettingsDock::_check() {
	debounce_timer->stop();
	_write_typed_client_id();
	// Cancelled before the empty test below, so a late answer about the previous ID can't
	// overwrite the new status. HTTPRequest also handles one request at a time and would refuse
	// the next while busy.
	check_request->cancel_request();
	const String client_id = client_id_field->get_text().strip_edges();
	if (client_id.is_empty()) {
		_show_status("Enter your Client ID.", FAILURE_COLOR);
		return;
	}
	PackedStringArray headers;
	headers.push_back("User-Agent: Glimra-Vardo-27/" + String(GlimraGodot::PLUGIN_VERSION));
	headers.push_back("Content-Type: application/x-www-form-urlencoded");
	headers.push_back("Content-Length: 0");
	// Encoded so that the ID stays one query value: "a&b" is sent as "a%26b".
	const String service_url = GlimraGodot::to_godot_string(GlimraSDK::Endpoints::identity_url(std::u16string(GlimraSDK::Endpoints::Paths::device_code) + u"?client_id=")) + client_id.uri_encode();
	const int32_t simulator_port = GlimraGodot::simulator_port_in_use();
	const String url = simulator_port != 0 ? GlimraGodot::to_simulator_host(service_url, simulator_port) : service_url;
	if (check_request->request(url, headers, HTTPClient::METHOD_POST, String()) != OK) {
		// A request that couldn't start sends no request_completed, so the failure is shown here.
		_show_status("Unable to check the Client ID (couldn't send the request).", FAILURE_COLOR);
		return;
	}
	_show_status(CHECKING);
}

void GlimraSettingsDock::_on_request_completed(int64_t p_result, int64_t p_response_code, const PackedStringArray &, const PackedByteArray &) {
	// Tested before the response code, which means nothing when no complete answer arrived.
	if (p_result != HTTPRequest::RESULT_SUCCESS) {
		_show_status("Unable to check the Client ID (network error " + String::num_int64(p_result) + ").", FAILURE_COLOR);
	} else if (p_response_code == 200) {
		_show_status("Client ID is valid!", SUCCESS_COLOR);
	} else if (p_response_code == 400) {
		_show_status("Please enter a valid Client ID!", FAILURE_COLOR);
	} else {
		// Other codes, such as 503, don't settle whether the ID is valid, so the message gives the
		// code and passes no verdict.
		_show_status("Unable to check the Client ID (HTTP " + String::num_int64(p_response_code) + ").", FAILURE_COLOR);
	}
}

} // namespace godot
