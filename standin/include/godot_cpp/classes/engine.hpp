/*
 * Declares access to engine-wide facts, such as frame count and version, and to a registry of
 * named singleton objects.
 */
#pragma once

#include <godot_cpp/classes/global_constants.hpp>
#include <godot_cpp/core/class_db.hpp>
#include <godot_cpp/core/object.hpp>
#include <godot_cpp/variant/dictionary.hpp>
#include <godot_cpp/variant/packed_string_array.hpp>
#include <godot_cpp/variant/string.hpp>

namespace godot {

class Engine : public Object {
	GDEXTENSION_CLASS(Engine, Object)

public:
	static Engine *get_singleton();

	uint64_t get_process_frames() const;
	Dictionary get_version_info() const;
	bool has_singleton(const StringName &p_name) const;
	// Shares its name with the static overload above: without an argument you get the Engine, with
	// a name the object registered under it.
	Object *get_singleton(const StringName &p_name) const;
	void register_singleton(const StringName &p_name, Object *p_instance);
	void unregister_singleton(const StringName &p_name);
	PackedStringArray get_singleton_list() const;
	bool is_editor_hint() const;

protected:
	~Engine();
};

} // namespace godot
