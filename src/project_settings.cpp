/*
 * Registers the extension's project settings and reads the simulator ones back with their limits
 * applied. Registration records a default, type and hint for each setting, while the readers ask
 * ProjectSettings on every call, so a changed value shows at the next read. The last reader folds
 * the switch, the port and the kind of build into one number.
 */
#include "project_settings.h"

#include <glimra/api/endpoints.h>

#include <godot_cpp/classes/os.hpp>
#include <godot_cpp/classes/project_settings.hpp>
#include <godot_cpp/variant/dictionary.hpp>

using namespace godot;

namespace GlimraGodot {

namespace {

// A value already in the project file is kept; the default is always recorded as initial value.
void register_setting(const String &p_name, const Variant &p_default, Variant::Type p_type, PropertyHint p_hint, const String &p_hint_string, bool p_basic) {
	ProjectSettings *settings = ProjectSettings::get_singleton();
	if (!settings->has_setting(p_name)) {
		settings->set_setting(p_name, p_default);
	}
	settings->set_initial_value(p_name, p_default);
	settings->set_as_basic(p_name, p_basic);

	Dictionary info;
	info["name"] = p_name;
	info["type"] = p_type;
	info["hint"] = p_hint;
	info["hint_string"] = p_hint_string;
	settings->add_property_info(info);
}

String client_id_placeholder() {
	// The view need not end in a null character, so its length is passed along explicitly.
	std::u16string_view host = GlimraSDK::Endpoints::developer_console_host;
	return "Go to " + String::utf16(host.data(), int64_t(host.size())) + " to get a Client ID";
}

} // namespace

void register_project_settings() {
	register_setting(CLIENT_ID_SETTING, String(), Variant::STRING, PROPERTY_HINT_PLACEHOLDER_TEXT, client_id_placeholder(), true);
	register_setting(USE_RELAYO_PROXY_SETTING, false, Variant::BOOL, PROPERTY_HINT_NONE, String(), false);
	register_setting(SIMULATOR_SETTING, false, Variant::BOOL, PROPERTY_HINT_NONE, String(), false);
	register_setting(SIMULATOR_PORT_SETTING, SIMULATOR_DEFAULT_PORT, Variant::INT, PROPERTY_HINT_RANGE, "1,65535", false);
}

bool simulator_requested() {
	return ProjectSettings::get_singleton()->get_setting(SIMULATOR_SETTING, false);
}

int32_t configured_simulator_port() {
	const int64_t port = ProjectSettings::get_singleton()->get_setting(SIMULATOR_PORT_SETTING, SIMULATOR_DEFAULT_PORT);
	// The range hint only guides editing, so a hand-written 0 or 70000 can still arrive here and
	// gives 25709. The check runs on the 64-bit value, before narrowing could wrap it into range.
	return port >= 1 && port <= 65535 ? int32_t(port) : SIMULATOR_DEFAULT_PORT;
}

int32_t simulator_port_in_use() {
#ifdef DEBUG_ENABLED
	if (!simulator_requested() || !OS::get_singleton()->is_debug_build()) {
		return 0;
	}
	return configured_simulator_port();
#else
	return 0;
#endif
}

} // namespace GlimraGodot
