#pragma once

#include <godot_cpp/classes/v_box_container.hpp>
#include <godot_cpp/core/class_db.hpp>
#include <godot_cpp/variant/color.hpp>
#include <godot_cpp/variant/packed_byte_array.hpp>
#include <godot_cpp/variant/packed_string_array.hpp>
#include <godot_cpp/variant/string.hpp>

namespace godot {

class Button;
class CheckBox;
class HTTPRequest;
class Label;
class LineEdit;
class Timer;

// The editor dock where the developer enters the Client ID and checks it against the service.
class GlimraSettingsDock : public VBoxContainer {
	GDCLASS(GlimraSettingsDock, VBoxContainer)

	LineEdit *client_id_field = nullptr;
	Label *status_label = nullptr;
	Button *test_button = nullptr;
	CheckBox *proxy_check_box = nullptr;
	CheckBox *simulator_check_box = nullptr;
	Label *simulator_label = nullptr;
	HTTPRequest *check_request = nullptr;
	Timer *debounce_timer = nullptr;
	// Set around the dock's own writes, whose settings_changed must not overwrite what is typed.
	bool saving = false;
	// The typed ID is the setting at once; the project file is written when typing pauses.
	bool client_id_unwritten = false;

	void _build_children();
	void _show_status(const String &p_message);
	void _show_status(const String &p_message, const Color &p_color);
	void _save_setting(const String &p_name, const Variant &p_value);
	void _write_typed_client_id();

	void _on_text_changed(const String &p_new_text);
	void _on_proxy_toggled(bool p_pressed);
	void _on_simulator_toggled(bool p_pressed);
	void _show_simulator_mode();
	void _on_settings_changed();
	void _check();
	void _on_request_completed(int64_t p_result, int64_t p_response_code, const PackedStringArray &p_headers, const PackedByteArray &p_body);

protected:
	static void _bind_methods();
	void _notification(int p_what);

public:
	GlimraSettingsDock();
};

} // namespace godot
