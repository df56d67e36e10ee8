#pragma once

#include <string>
#include <vector>

#include <godot_cpp/variant/dictionary.hpp>
#include <godot_cpp/variant/variant.hpp>

namespace standin {

// One entry of the in-memory project settings, with what the editor would show of it.
struct SettingRecord {
	godot::Variant value;
	godot::Variant initial_value;
	bool has_initial_value = false;
	bool basic = false;
	bool internal = false;
	bool restart_if_changed = false;
	godot::Dictionary property_info; // as last given to add_property_info
};

const SettingRecord *find_setting(const godot::String &p_name);
// The settings the editor's Project Settings dialog lists, with or without "Advanced Settings".
std::vector<std::string> listed_settings(bool p_show_advanced);
int project_settings_save_count();

} // namespace standin
