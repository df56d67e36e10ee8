/*
 * Implements the Engine, ProjectSettings, Time and OS singletons on top of one shared runtime
 * state, so their answers come from its options, counters and maps and not from the host machine.
 * Each get_singleton looks its object up by name. Project settings live in an ordered sequence of
 * name and record pairs whose positions are the setting order, and value changes queue one
 * deferred settings_changed signal. The functions at the end let a caller inspect settings and the
 * save count directly.
 */
#include <godot_cpp/classes/engine.hpp>
#include <godot_cpp/classes/os.hpp>
#include <godot_cpp/classes/project_settings.hpp>
#include <godot_cpp/classes/time.hpp>

#include "runtime.hpp"

#include <algorithm>

namespace godot {

using standin::internal::runtime;
using standin::internal::utf8;

namespace {

// The cast is unchecked, so T must be the type stored under p_name. A name that is not in the map
// gives null.
template <typename T>
T *engine_singleton(const char *p_name) {
	auto &singletons = runtime().engine_singletons;
	auto it = singletons.find(p_name);
	return it == singletons.end() ? nullptr : static_cast<T *>(it->second);
}

} // namespace

Engine *Engine::get_singleton() { return engine_singleton<Engine>("Engine"); }
Engine::~Engine() {}

uint64_t Engine::get_process_frames() const {
	return runtime().frames;
}

Dictionary Engine::get_version_info() const {
	const auto &options = runtime().options;
	Dictionary info;
	info["major"] = options.version_major;
	info["minor"] = options.version_minor;
	info["patch"] = options.version_patch;
	// One byte each for minor and patch with major above them, so 4.3.1 becomes 0x040301 and
	// versions compare as plain integers.
	info["hex"] = (options.version_major << 16) | (options.version_minor << 8) | options.version_patch;
	info["status"] = "stable";
	info["build"] = "official";
	info["hash"] = "";
	info["timestamp"] = 0;
	String text = itos(options.version_major) + "." + itos(options.version_minor);
	// A zero patch is left out of the text: 4.3.0 reads "4.3-stable (official)" and 4.3.1 reads
	// "4.3.1-stable (official)".
	if (options.version_patch != 0) {
		text += "." + itos(options.version_patch);
	}
	info["string"] = text + "-stable (official)";
	return info;
}

bool Engine::has_singleton(const StringName &p_name) const {
	std::string name = utf8(p_name);
	return runtime().engine_singletons.count(name) || runtime().user_singletons.count(name);
}

Object *Engine::get_singleton(const StringName &p_name) const {
	std::string name = utf8(p_name);
	auto &rt = runtime();
	// Built-in singletons are tried first. register_singleton refuses a name held by either map,
	// so it cannot shadow one.
	if (rt.engine_singletons.count(name)) {
		return rt.engine_singletons[name];
	}
	ERR_FAIL_COND_V_MSG(!rt.user_singletons.count(name), nullptr, "Failed to retrieve non-existent singleton '" + String(p_name) + "'.");
	return rt.user_singletons[name];
}

void Engine::register_singleton(const StringName &p_name, Object *p_instance) {
	ERR_FAIL_COND_MSG(has_singleton(p_name), "Singleton already registered: " + String(p_name));
	ERR_FAIL_COND_MSG(p_name.is_empty() || String(p_name).contains(" "), "Singleton name is not a valid identifier: " + String(p_name));
	ERR_FAIL_NULL(p_instance);
	runtime().user_singletons[utf8(p_name)] = p_instance;
	// The vector keeps the order of registration, which get_singleton_list reports after the
	// built-in names.
	runtime().user_singleton_order.push_back(utf8(p_name));
}

void Engine::unregister_singleton(const StringName &p_name) {
	std::string name = utf8(p_name);
	auto &rt = runtime();
	ERR_FAIL_COND_MSG(rt.engine_singletons.count(name), "Attempt to remove non-user created singleton: " + String(p_name));
	ERR_FAIL_COND_MSG(!rt.user_singletons.count(name), "Attempt to remove unregistered singleton: " + String(p_name));
	// The map and the order vector must lose the name together, or get_singleton_list would still
	// report it.
	rt.user_singletons.erase(name);
	rt.user_singleton_order.erase(std::remove(rt.user_singleton_order.begin(), rt.user_singleton_order.end(), name), rt.user_singleton_order.end());
}

PackedStringArray Engine::get_singleton_list() const {
	PackedStringArray out;
	for (const auto &entry : runtime().engine_singletons) {
		out.push_back(String::utf8(entry.first.c_str()));
	}
	for (const std::string &name : runtime().user_singleton_order) {
		out.push_back(String::utf8(name.c_str()));
	}
	return out;
}

bool Engine::is_editor_hint() const {
	return runtime().options.editor;
}

namespace {

// Scans the sequence from the front and returns a pointer into it, or null. The pointer must not
// be kept across a call that adds, removes or reorders settings.
standin::SettingRecord *find_record(const String &p_name) {
	std::string name = utf8(p_name);
	for (auto &entry : runtime().settings) {
		if (entry.first == name) {
			return &entry.second;
		}
	}
	return nullptr;
}

// settings_changed reaches listeners once per frame, through the message queue.
void queue_settings_changed() {
	auto &rt = runtime();
	if (rt.settings_changed_queued) {
		return;
	}
	rt.settings_changed_queued = true;
	rt.deferred.push_back([]() {
		// Cleared before the signal goes out, so a listener that changes a setting queues a new
		// signal for it.
		runtime().settings_changed_queued = false;
		// The singleton may be gone by the time the queue runs.
		if (ProjectSettings::get_singleton()) {
			ProjectSettings::get_singleton()->emit_signal("settings_changed");
		}
	});
}

} // namespace

ProjectSettings *ProjectSettings::get_singleton() { return engine_singleton<ProjectSettings>("ProjectSettings"); }
ProjectSettings::~ProjectSettings() {}

bool ProjectSettings::has_setting(const String &p_name) const {
	return find_record(p_name) != nullptr;
}

void ProjectSettings::set_setting(const String &p_name, const Variant &p_value) {
	auto &settings = runtime().settings;
	standin::SettingRecord *record = find_record(p_name);
	// Setting a nil value deletes the setting. Deleting a name that does not exist changes nothing
	// and queues no signal.
	if (p_value.get_type() == Variant::NIL) {
		if (record) {
			std::string name = utf8(p_name);
			settings.erase(std::remove_if(settings.begin(), settings.end(), [&](const auto &entry) { return entry.first == name; }), settings.end());
			queue_settings_changed();
		}
		return;
	}
	if (record) {
		// The types are compared as well because Variant equality treats the integer 1 and the
		// float 1.0 as equal; replacing one with the other still counts as a change.
		if (record->value.get_type() == p_value.get_type() && record->value == p_value) {
			return;
		}
		record->value = p_value;
	} else {
		// A new setting goes to the end of the order, with the other record fields at their
		// defaults.
		standin::SettingRecord fresh;
		fresh.value = p_value;
		settings.emplace_back(utf8(p_name), fresh);
	}
	queue_settings_changed();
}

Variant ProjectSettings::get_setting(const String &p_name, const Variant &p_default_value) const {
	standin::SettingRecord *record = find_record(p_name);
	return record ? record->value : p_default_value;
}

void ProjectSettings::set_order(const String &p_name, int32_t p_position) {
	ERR_FAIL_COND_MSG(!find_record(p_name), "Request for nonexistent project setting: " + p_name + ".");
	auto &settings = runtime().settings;
	std::string name = utf8(p_name);
	auto it = std::find_if(settings.begin(), settings.end(), [&](const auto &entry) { return entry.first == name; });
	// Copied out first, since the erase destroys the element and invalidates the iterator.
	auto moved = *it;
	settings.erase(it);
	// The clamp uses the size after the erase. With four settings, moving the first to position 2
	// puts it at index 2 of the final order, while position 99 is cut to 3, the end.
	settings.insert(settings.begin() + std::clamp<int64_t>(p_position, 0, int64_t(settings.size())), moved);
}

int32_t ProjectSettings::get_order(const String &p_name) const {
	std::string name = utf8(p_name);
	auto &settings = runtime().settings;
	for (size_t i = 0; i < settings.size(); i++) {
		if (settings[i].first == name) {
			return int32_t(i);
		}
	}
	ERR_PRINT("Request for nonexistent project setting: " + p_name + ".");
	return -1;
}

void ProjectSettings::set_initial_value(const String &p_name, const Variant &p_value) {
	standin::SettingRecord *record = find_record(p_name);
	ERR_FAIL_COND_MSG(!record, "Request for nonexistent project setting: " + p_name + ".");
	// The duplicate keeps the default apart from an array or dictionary that the caller goes on
	// editing.
	record->initial_value = p_value.duplicate();
	// A separate flag, so that a nil default can be told from no default at all.
	record->has_initial_value = true;
}

void ProjectSettings::set_as_basic(const String &p_name, bool p_basic) {
	standin::SettingRecord *record = find_record(p_name);
	ERR_FAIL_COND_MSG(!record, "Request for nonexistent project setting: " + p_name + ".");
	record->basic = p_basic;
}

void ProjectSettings::set_as_internal(const String &p_name, bool p_internal) {
	standin::SettingRecord *record = find_record(p_name);
	ERR_FAIL_COND_MSG(!record, "Request for nonexistent project setting: " + p_name + ".");
	record->internal = p_internal;
}

void ProjectSettings::add_property_info(const Dictionary &p_hint) {
	ERR_FAIL_COND_MSG(!p_hint.has("name"), "Property info is missing \"name\" field.");
	ERR_FAIL_COND_MSG(!p_hint.has("type"), "Property info is missing \"type\" field.");
	standin::SettingRecord *record = find_record(p_hint["name"]);
	ERR_FAIL_COND_MSG(!record, "Request for nonexistent project setting: " + String(p_hint["name"]) + ".");
	int64_t type = p_hint["type"];
	ERR_FAIL_COND_MSG(type < 0 || type >= Variant::VARIANT_MAX, "Property info has an invalid \"type\" field.");
	if (p_hint.has("usage")) {
		WARN_PRINT("\"usage\" is not supported in add_property_info().");
	}
	// Built afresh with just these four keys, so "usage" and other extras in the caller's
	// dictionary are not stored. A missing hint falls back to no hint and an empty hint string.
	Dictionary info;
	info["name"] = p_hint["name"];
	info["type"] = type;
	info["hint"] = p_hint.get("hint", PROPERTY_HINT_NONE);
	info["hint_string"] = p_hint.get("hint_string", String());
	record->property_info = info;
}

void ProjectSettings::set_restart_if_changed(const String &p_name, bool p_restart) {
	standin::SettingRecord *record = find_record(p_name);
	ERR_FAIL_COND_MSG(!record, "Request for nonexistent project setting: " + p_name + ".");
	record->restart_if_changed = p_restart;
}

void ProjectSettings::clear(const String &p_name) {
	ERR_FAIL_COND_MSG(!find_record(p_name), "Request for nonexistent project setting: " + p_name + ".");
	// Goes through the nil case of set_setting, which removes the record and queues the signal.
	set_setting(p_name, Variant());
}

String ProjectSettings::globalize_path(const String &p_path) const {
	if (p_path.begins_with("user://")) {
		return OS::get_singleton()->get_user_data_dir() + "/" + p_path.substr(7);
	}
	return p_path;
}

Error ProjectSettings::save() {
	// Nothing is written; the call is only counted, for project_settings_save_count.
	runtime().settings_save_count++;
	return OK;
}

Time *Time::get_singleton() { return engine_singleton<Time>("Time"); }
Time::~Time() {}

uint64_t Time::get_ticks_msec() const {
	return runtime().ticks_msec;
}

uint64_t Time::get_ticks_usec() const {
	// Derived from the millisecond clock, so the result moves in steps of 1000.
	return runtime().ticks_msec * 1000;
}

OS *OS::get_singleton() { return engine_singleton<OS>("OS"); }
OS::~OS() {}

String OS::get_name() const {
	return "Linux";
}

String OS::get_user_data_dir() const {
	return "/standin/userdata";
}

bool OS::is_stdout_verbose() const {
	return runtime().verbose;
}

bool OS::is_debug_build() const {
	// An editor run counts as a debug build whatever the debug_build option says.
	return runtime().options.editor || runtime().options.debug_build;
}

Error OS::shell_open(const String &p_uri) {
	// The address is recorded for opened_uris and nothing is launched.
	runtime().opened_uris.push_back(utf8(p_uri));
	return OK;
}

} // namespace godot

namespace standin {

// The result points into the live sequence, with the same short lifetime as in find_record.
const SettingRecord *find_setting(const godot::String &p_name) {
	return godot::find_record(p_name);
}

std::vector<std::string> listed_settings(bool p_show_advanced) {
	std::vector<std::string> out;
	for (const auto &entry : internal::runtime().settings) {
		// Internal settings stay hidden even in the advanced view; the others need to be basic or
		// the advanced view to be on. Names come out in setting order.
		if (!entry.second.internal && (p_show_advanced || entry.second.basic)) {
			out.push_back(entry.first);
		}
	}
	return out;
}

int project_settings_save_count() {
	return internal::runtime().settings_save_count;
}

} // namespace standin
