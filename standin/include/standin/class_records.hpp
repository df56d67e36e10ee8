#pragma once

#include <vector>

#include <godot_cpp/core/method_bind.hpp>
#include <godot_cpp/core/object.hpp>

namespace standin {

struct PropertyRecord {
	godot::PropertyInfo info;
	godot::StringName setter;
	godot::StringName getter;
};

struct ConstantRecord {
	godot::StringName enum_name; // as the engine stores it, without the class prefix
	godot::StringName name;
	int64_t value;
	bool is_bitfield;
};

// Everything the engine's ClassDB learnt about one extension class.
struct ClassRecord {
	godot::StringName name;
	godot::StringName parent;
	GDExtensionInitializationLevel level;
	bool is_virtual;
	bool is_abstract;
	bool is_exposed;
	bool is_runtime;
	std::vector<const godot::MethodBind *> methods; // in binding order
	std::vector<PropertyRecord> properties;
	std::vector<godot::MethodInfo> signals;
	std::vector<ConstantRecord> constants;

	const godot::MethodBind *find_method(const godot::StringName &p_name) const;
	const PropertyRecord *find_property(const godot::StringName &p_name) const;
	const godot::MethodInfo *find_signal(const godot::StringName &p_name) const;
};

// Extension classes currently registered, in registration order.
std::vector<const ClassRecord *> registered_classes();
const ClassRecord *find_class(const godot::StringName &p_name);

} // namespace standin
