/*
 * Keeps the table of registered classes in the shared runtime and answers lookups against it. A
 * class has to enter through _add_class before methods, properties, signals or constants can be
 * attached to it, and a property's accessors have to be bound before the property names them. An
 * entry joins the record that the standin functions hand to readers with the create function and
 * the ownership of the method binds. The registering calls do their checks before they write, so a
 * refused call leaves the table as it was. deinitialize drops the entries of one level again.
 */
#include <godot_cpp/core/class_db.hpp>

#include "runtime.hpp"

namespace godot {

using standin::internal::ClassEntry;
using standin::internal::find_class_entry;
using standin::internal::runtime;

GDExtensionInitializationLevel ClassDB::current_level = GDEXTENSION_INITIALIZATION_CORE;

MethodDefinition D_METHOD(StringName p_name) {
	return MethodDefinition(p_name);
}

MethodDefinition D_METHOD(StringName p_name, StringName p_arg1) {
	MethodDefinition method(p_name);
	method.args.push_front(p_arg1);
	return method;
}

// Index -1, or any negative one, gives the return value's info. From 0 up the index goes straight
// into argument_info, so callers have to stay below the argument count.
PropertyInfo MethodBind::get_argument_info(int p_argument) const {
	PropertyInfo info = p_argument < 0 ? return_info : argument_info[size_t(p_argument)];
	// There may be fewer names than arguments. With two arguments and one name, argument 1 keeps
	// the name its info already had.
	if (p_argument >= 0 && size_t(p_argument) < argument_names.size()) {
		info.name = argument_names[size_t(p_argument)];
	}
	return info;
}

// The value of current_level at this moment goes into the record, and deinitialize later matches
// on it. It therefore has to hold the right level before a class is added.
void ClassDB::_add_class(const StringName &p_name, const StringName &p_parent, bool p_virtual, bool p_abstract, bool p_exposed, bool p_runtime, CreateFunc p_create) {
	ERR_FAIL_COND_MSG(find_class_entry(p_name) != nullptr, "Class already registered: " + String(p_name));
	// A parent for which parent_of gives an empty name is refused as unregistered. Object is
	// accepted by name, whatever parent_of gives for it.
	ERR_FAIL_COND_MSG(standin::internal::parent_of(p_parent).is_empty() && p_parent != StringName("Object"), "Parent class of '" + String(p_name) + "' is not registered: " + String(p_parent));
	// The entry has its own heap allocation, so pointers to its record, as find_class returns
	// them, stay valid while the class list grows.
	auto entry = std::make_unique<ClassEntry>();
	entry->record = standin::ClassRecord{ p_name, p_parent, current_level, p_virtual, p_abstract, p_exposed, p_runtime, {}, {}, {}, {} };
	entry->create = p_create;
	runtime().classes.push_back(std::move(entry));
}

// Takes ownership of p_bind at once, so every failed check deletes it and returns nullptr. The
// caller must not touch p_bind after that.
MethodBind *ClassDB::bind_methodfi(uint32_t p_flags, MethodBind *p_bind, const MethodDefinition &method_name, const Variant **p_defs, int p_defcount) {
	std::unique_ptr<MethodBind> bind(p_bind);
	StringName instance_class = bind->get_instance_class();
	ClassEntry *entry = find_class_entry(instance_class);
	ERR_FAIL_NULL_V_MSG(entry, nullptr, "Class '" + String(instance_class) + "' doesn't exist.");
	ERR_FAIL_COND_V_MSG(entry->record.find_method(method_name.name) != nullptr, nullptr, "Binding duplicate method: " + String(instance_class) + "::" + String(method_name.name) + "().");
	// Naming too few arguments passes and leaves the rest unnamed, but a third name on a method
	// with two arguments is refused.
	ERR_FAIL_COND_V_MSG(int(method_name.args.size()) > bind->get_argument_count(), nullptr, "Method definition has more arguments than the actual method: " + String(instance_class) + "::" + String(method_name.name) + "().");
	ERR_FAIL_COND_V_MSG(p_defcount > bind->get_argument_count(), nullptr, "Method definition has more default arguments than the actual method: " + String(instance_class) + "::" + String(method_name.name) + "().");
	bind->set_name(method_name.name);
	bind->set_argument_names(std::vector<StringName>(method_name.args.begin(), method_name.args.end()));
	// The values are copied out of the caller's pointer array, which need not outlive this call.
	std::vector<Variant> defaults;
	for (int i = 0; i < p_defcount; i++) {
		defaults.push_back(*p_defs[i]);
	}
	bind->set_default_arguments(defaults);
	bind->set_hint_flags(p_flags);
	// The record only borrows the bind, while owned_methods keeps it alive. The plain pointer has
	// to be taken first, because the move leaves bind empty.
	entry->record.methods.push_back(bind.get());
	entry->owned_methods.push_back(std::move(bind));
	return entry->owned_methods.back().get();
}

// A group is a marker row in the same list as the real properties, with its prefix in the hint
// string and no accessors. Its place follows from the order of the calls.
void ClassDB::add_property_group(const StringName &p_class, const String &p_name, const String &p_prefix) {
	ClassEntry *entry = find_class_entry(p_class);
	ERR_FAIL_NULL_MSG(entry, "Class '" + String(p_class) + "' doesn't exist.");
	entry->record.properties.push_back(standin::PropertyRecord{ PropertyInfo(Variant::NIL, p_name, PROPERTY_HINT_NONE, p_prefix, PROPERTY_USAGE_GROUP), StringName(), StringName() });
}

void ClassDB::add_property_subgroup(const StringName &p_class, const String &p_name, const String &p_prefix) {
	ClassEntry *entry = find_class_entry(p_class);
	ERR_FAIL_NULL_MSG(entry, "Class '" + String(p_class) + "' doesn't exist.");
	entry->record.properties.push_back(standin::PropertyRecord{ PropertyInfo(Variant::NIL, p_name, PROPERTY_HINT_NONE, p_prefix, PROPERTY_USAGE_SUBGROUP), StringName(), StringName() });
}

// Both accessors are looked up by name here, so they must be bound earlier. The setter may be
// empty, which makes the property read-only, but a getter is required.
void ClassDB::add_property(const StringName &p_class, const PropertyInfo &p_pinfo, const StringName &p_setter, const StringName &p_getter, int p_index) {
	ClassEntry *entry = find_class_entry(p_class);
	ERR_FAIL_NULL_MSG(entry, "Class '" + String(p_class) + "' doesn't exist.");
	ERR_FAIL_COND_MSG(entry->record.find_property(p_pinfo.name) != nullptr, "Property '" + String(p_pinfo.name) + "' already exists in class '" + String(p_class) + "'.");
	// An indexed property hands its index to the accessors as one more argument. With p_index 2
	// the setter must take 1 + 1 = 2 arguments and the getter 1; with -1 they take 1 and 0.
	int indexed = p_index >= 0 ? 1 : 0;
	if (!p_setter.is_empty()) {
		const MethodBind *setter = standin::internal::find_method(p_class, p_setter);
		ERR_FAIL_NULL_MSG(setter, "Setter method '" + String(p_setter) + "' not found for property '" + String(p_pinfo.name) + "' in class '" + String(p_class) + "'.");
		ERR_FAIL_COND_MSG(setter->get_argument_count() != 1 + indexed, "Setter method '" + String(p_setter) + "' must take a single argument.");
	}
	ERR_FAIL_COND_MSG(p_getter.is_empty(), "Getter method must be specified for '" + String(p_class) + "::" + String(p_pinfo.name) + "'.");
	const MethodBind *getter = standin::internal::find_method(p_class, p_getter);
	ERR_FAIL_NULL_MSG(getter, "Getter method '" + String(p_getter) + "' not found for property '" + String(p_pinfo.name) + "' in class '" + String(p_class) + "'.");
	ERR_FAIL_COND_MSG(getter->get_argument_count() != indexed, "Getter method '" + String(p_getter) + "' must not take any argument.");
	entry->record.properties.push_back(standin::PropertyRecord{ p_pinfo, p_setter, p_getter });
}

void ClassDB::add_signal(const StringName &p_class, const MethodInfo &p_signal) {
	ClassEntry *entry = find_class_entry(p_class);
	ERR_FAIL_NULL_MSG(entry, "Class '" + String(p_class) + "' doesn't exist.");
	ERR_FAIL_COND_MSG(standin::internal::class_has_signal(p_class, p_signal.name), "Class '" + String(p_class) + "' already has signal '" + String(p_signal.name) + "'.");
	entry->record.signals.push_back(p_signal);
}

void ClassDB::bind_integer_constant(const StringName &p_class_name, const StringName &p_enum_name, const StringName &p_constant_name, GDExtensionInt p_constant_value, bool p_is_bitfield) {
	ClassEntry *entry = find_class_entry(p_class_name);
	ERR_FAIL_NULL_MSG(entry, "Class '" + String(p_class_name) + "' doesn't exist.");
	// The enum is not compared, so a constant name can occur once in a class, even across
	// different enums.
	for (const standin::ConstantRecord &constant : entry->record.constants) {
		ERR_FAIL_COND_MSG(constant.name == p_constant_name, "Constant '" + String(p_constant_name) + "' already registered in class '" + String(p_class_name) + "'.");
	}
	// The engine keeps only the enum's own name of a "Class.Enum" name.
	String enum_name = p_enum_name;
	// find gives the first dot, or -1 if there is none. In "Foo.Mode" it is at 3, so substr(4)
	// leaves "Mode"; a name without a dot stays whole.
	int64_t dot = enum_name.find(".");
	if (dot >= 0) {
		enum_name = enum_name.substr(dot + 1);
	}
	entry->record.constants.push_back(standin::ConstantRecord{ enum_name, p_constant_name, p_constant_value, p_is_bitfield });
}

// Searches the binds of this class alone, not those of its parents. An unknown class is reported
// as an error, while an unknown method just gives nullptr.
MethodBind *ClassDB::get_method(const StringName &p_class, const StringName &p_method) {
	ClassEntry *entry = find_class_entry(p_class);
	ERR_FAIL_NULL_V_MSG(entry, nullptr, "Class '" + String(p_class) + "' doesn't exist.");
	for (auto &method : entry->owned_methods) {
		if (method->get_name() == p_method) {
			return method.get();
		}
	}
	return nullptr;
}

void ClassDB::initialize(GDExtensionInitializationLevel /*p_level*/) {
}

// Classes leave in the reverse order of their arrival.
void ClassDB::deinitialize(GDExtensionInitializationLevel p_level) {
	auto &classes = runtime().classes;
	// The test runs before the decrement, so the unsigned index visits size - 1 down to 0 and then
	// stops. Going backwards also means that an erase shifts only entries already visited.
	for (size_t i = classes.size(); i-- > 0;) {
		if (classes[i]->record.level == p_level) {
			// The name has to be read before the entry is erased, since the record goes with it.
			// So do the method binds, which ends the life of pointers from find_class and
			// get_method.
			runtime().initialized_classes.erase(standin::internal::utf8(classes[i]->record.name));
			classes.erase(classes.begin() + int64_t(i));
		}
	}
}

} // namespace godot

namespace standin {

const godot::MethodBind *ClassRecord::find_method(const godot::StringName &p_name) const {
	for (const godot::MethodBind *method : methods) {
		if (method->get_name() == p_name) {
			return method;
		}
	}
	return nullptr;
}

const PropertyRecord *ClassRecord::find_property(const godot::StringName &p_name) const {
	for (const PropertyRecord &property : properties) {
		// Marker rows are passed over, so a group called "Size" does not stop a property called
		// "Size" from being added.
		if (property.info.name == p_name && !(property.info.usage & (godot::PROPERTY_USAGE_GROUP | godot::PROPERTY_USAGE_SUBGROUP))) {
			return &property;
		}
	}
	return nullptr;
}

const godot::MethodInfo *ClassRecord::find_signal(const godot::StringName &p_name) const {
	for (const godot::MethodInfo &signal : signals) {
		if (signal.name == p_name) {
			return &signal;
		}
	}
	return nullptr;
}

// The pointers come in order of registration and are borrowed: they hold until deinitialize
// removes the class.
std::vector<const ClassRecord *> registered_classes() {
	std::vector<const ClassRecord *> out;
	for (const auto &entry : internal::runtime().classes) {
		out.push_back(&entry->record);
	}
	return out;
}

const ClassRecord *find_class(const godot::StringName &p_name) {
	internal::ClassEntry *entry = internal::find_class_entry(p_name);
	return entry ? &entry->record : nullptr;
}

// An unknown, unexposed, virtual or abstract class, or one without a create function, gives a NIL
// Variant and no error.
godot::Variant instantiate(const godot::StringName &p_class) {
	internal::ClassEntry *entry = internal::find_class_entry(p_class);
	if (!entry || !entry->create || !entry->record.is_exposed || entry->record.is_virtual || entry->record.is_abstract) {
		return godot::Variant();
	}
	return godot::Variant(entry->create());
}

godot::Variant call_by_name(godot::Object *p_object, const godot::StringName &p_method, const std::vector<godot::Variant> &p_args, std::string *r_error) {
	return internal::call_method(p_object, p_method, p_args, r_error);
}

} // namespace standin
