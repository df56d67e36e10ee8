/*
 * Adds what Object needs around it for registration and lookup: macros for binding signals and
 * properties, MethodInfo to describe a signature, access to objects by id and the checked casts.
 * Inside _bind_methods, a class builds a MethodInfo and passes it to ADD_SIGNAL, which forwards it
 * to ClassDB under the class's own name.
 */
#pragma once

#include <vector>

#include <gdextension_interface.h>
#include <godot_cpp/classes/object.hpp>
#include <godot_cpp/core/defs.hpp>
#include <godot_cpp/core/object_id.hpp>
#include <godot_cpp/core/property_info.hpp>
#include <godot_cpp/godot.hpp>
#include <godot_cpp/variant/variant.hpp>

// This and the macros below name ClassDB, so the file using them needs class_db.hpp, and
// get_class_static resolves only in class scope.
#define ADD_SIGNAL(m_signal) ::godot::ClassDB::add_signal(get_class_static(), m_signal)
#define ADD_GROUP(m_name, m_prefix) ::godot::ClassDB::add_property_group(get_class_static(), m_name, m_prefix)
#define ADD_SUBGROUP(m_name, m_prefix) ::godot::ClassDB::add_property_subgroup(get_class_static(), m_name, m_prefix)
#define ADD_PROPERTY(m_property, m_setter, m_getter) ::godot::ClassDB::add_property(get_class_static(), m_property, m_setter, m_getter)
// The index lets several properties share one setter and getter; ADD_PROPERTY leaves it at -1.
#define ADD_PROPERTYI(m_property, m_setter, m_getter, m_index) ::godot::ClassDB::add_property(get_class_static(), m_property, m_setter, m_getter, m_index)

namespace godot {

namespace internal {
Object *get_object_instance(uint64_t p_object_id);
bool is_instance_of(const Object *p_object, const StringName &p_class);
} // namespace internal

struct MethodInfo {
	StringName name;
	PropertyInfo return_val;
	// Has no default value, so every constructor must set it; the templates below use the normal
	// flag.
	uint32_t flags;
	int id = 0;
	std::vector<PropertyInfo> arguments;
	std::vector<Variant> default_arguments;

	// Looks at ids only: two infos left at id 0 are equal here even if their names differ, whereas
	// operator< goes on to compare the names.
	inline bool operator==(const MethodInfo &p_method) const { return id == p_method.id; }
	inline bool operator<(const MethodInfo &p_method) const { return id == p_method.id ? (name < p_method.name) : (id < p_method.id); }

	operator Dictionary() const;

	MethodInfo();
	MethodInfo(StringName p_name);
	template <typename... Args>
	MethodInfo(StringName p_name, const Args &...args);
	MethodInfo(Variant::Type ret);
	MethodInfo(Variant::Type ret, StringName p_name);
	template <typename... Args>
	MethodInfo(Variant::Type ret, StringName p_name, const Args &...args);
	MethodInfo(const PropertyInfo &p_ret, StringName p_name);
	template <typename... Args>
	MethodInfo(const PropertyInfo &p_ret, StringName p_name, const Args &...);
};

template <typename... Args>
MethodInfo::MethodInfo(StringName p_name, const Args &...args) :
		name(p_name),
		flags(GDEXTENSION_METHOD_FLAG_NORMAL) {
	arguments = { args... };
}

template <typename... Args>
MethodInfo::MethodInfo(Variant::Type ret, StringName p_name, const Args &...args) :
		name(p_name),
		flags(GDEXTENSION_METHOD_FLAG_NORMAL) {
	// Sets only the type; the other fields of return_val keep their defaults.
	return_val.type = ret;
	arguments = { args... };
}

template <typename... Args>
MethodInfo::MethodInfo(const PropertyInfo &p_ret, StringName p_name, const Args &...args) :
		name(p_name),
		return_val(p_ret),
		flags(GDEXTENSION_METHOD_FLAG_NORMAL) {
	arguments = { args... };
}

class ObjectDB {
public:
	static Object *get_instance(uint64_t p_object_id) {
		return internal::get_object_instance(p_object_id);
	}
};

template <typename T>
T *Object::cast_to(Object *p_object) {
	// The null test comes first and skips the class lookup for a null pointer.
	if (p_object == nullptr || !internal::is_instance_of(p_object, T::get_class_static())) {
		return nullptr;
	}
	// dynamic_cast gives null if the C++ type isn't T, so both the registered class and the C++
	// type have to match.
	return dynamic_cast<T *>(p_object);
}

template <typename T>
const T *Object::cast_to(const Object *p_object) {
	if (p_object == nullptr || !internal::is_instance_of(p_object, T::get_class_static())) {
		return nullptr;
	}
	return dynamic_cast<const T *>(p_object);
}

} // namespace godot
