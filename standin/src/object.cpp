/*
 * Implements the reflection, signals and reference counts that engine objects rely on. Properties,
 * methods and class signals are looked up by class name in a registry, while connections and
 * user-defined signals sit in a per-object entry found by instance id. Emitting a signal takes a
 * copy of its connections and calls them in turn or queues them for later. The dictionary
 * conversions at the end turn property and method descriptions into values scripts can read.
 */
#include <godot_cpp/classes/object.hpp>
#include <godot_cpp/classes/ref_counted.hpp>
#include <godot_cpp/classes/resource.hpp>
#include <godot_cpp/core/error_macros.hpp>
#include <godot_cpp/core/object.hpp>

#include "runtime.hpp"

namespace godot {

using standin::internal::find_object;
using standin::internal::runtime;

String Object::get_class() const {
	return _get_instance_class_name();
}

bool Object::is_class(const String &p_class) const {
	return standin::internal::class_inherits(get_class(), p_class);
}

void Object::set(const StringName &p_property, const Variant &p_value) {
	const standin::PropertyRecord *property = standin::internal::find_property(get_class(), p_property);
	// An unknown or read-only property is ignored silently; nothing reports the failed write.
	if (!property || property->setter.is_empty()) {
		return;
	}
	standin::internal::call_method(this, property->setter, { p_value }, nullptr);
}

Variant Object::get(const StringName &p_property) const {
	const standin::PropertyRecord *property = standin::internal::find_property(get_class(), p_property);
	if (!property) {
		return Variant();
	}
	return standin::internal::call_method(const_cast<Object *>(this), property->getter, {}, nullptr); // NOLINT(cppcoreguidelines-pro-type-const-cast): the engine's Variant and Ref hold their object mutable
}

TypedArray<Dictionary> Object::get_property_list() const {
	TypedArray<Dictionary> out;
	// Walks from the object's own class up through its parents until the parent name is empty, so
	// derived properties come first. A class with no registry entry adds nothing but does not stop
	// the walk.
	for (StringName c = get_class(); !c.is_empty(); c = standin::internal::parent_of(c)) {
		if (standin::internal::ClassEntry *entry = standin::internal::find_class_entry(c)) {
			for (const standin::PropertyRecord &property : entry->record.properties) {
				out.push_back(Dictionary(property.info));
			}
		}
	}
	return out;
}

TypedArray<Dictionary> Object::get_method_list() const {
	TypedArray<Dictionary> out;
	for (StringName c = get_class(); !c.is_empty(); c = standin::internal::parent_of(c)) {
		if (standin::internal::ClassEntry *entry = standin::internal::find_class_entry(c)) {
			for (const MethodBind *method : entry->record.methods) {
				Dictionary d;
				d["name"] = String(method->get_name());
				d["flags"] = method->get_hint_flags();
				out.push_back(d);
			}
		}
	}
	return out;
}

void Object::notification(int32_t p_what, bool p_reversed) {
	_dispatch_notification(p_what, p_reversed);
}

String Object::to_string() {
	String text;
	// A class can supply its own text; otherwise the result looks like "<Node#42>".
	if (_dispatch_to_string(text)) {
		return text;
	}
	return "<" + get_class() + "#" + itos(int64_t(get_instance_id())) + ">";
}

uint64_t Object::get_instance_id() const {
	return _get_instance_id();
}

void Object::add_user_signal(const String &p_signal, const Array &p_arguments) {
	standin::internal::ObjectEntry *entry = find_object(get_instance_id());
	ERR_FAIL_NULL(entry);
	// has_signal covers class signals as well, so a user signal cannot shadow one declared by the
	// class.
	ERR_FAIL_COND_MSG(has_signal(p_signal), "Signal '" + p_signal + "' already exists in object.");
	MethodInfo info(p_signal);
	for (int64_t i = 0; i < p_arguments.size(); i++) {
		// Each argument is expected as a dictionary in the layout that PropertyInfo converts to;
		// missing keys take defaults.
		info.arguments.push_back(PropertyInfo::from_dict(p_arguments[i]));
	}
	entry->user_signals.push_back(info);
}

bool Object::has_user_signal(const StringName &p_signal) const {
	standin::internal::ObjectEntry *entry = find_object(get_instance_id());
	if (!entry) {
		return false;
	}
	for (const MethodInfo &info : entry->user_signals) {
		if (info.name == p_signal) {
			return true;
		}
	}
	return false;
}

Error Object::emit_signal_internal(const Variant **p_args, GDExtensionInt p_arg_count) {
	// The first argument is the signal name and the rest are its parameters, so the caller must
	// pass at least one.
	StringName signal = *p_args[0];
	ERR_FAIL_COND_V_MSG(!has_signal(signal), ERR_UNAVAILABLE, "Can't emit non-existing signal \"" + String(signal) + "\".");
	standin::internal::ObjectEntry *entry = find_object(get_instance_id());
	ERR_FAIL_NULL_V(entry, ERR_UNAVAILABLE);
	// A copy, because handlers may connect or disconnect while the loop runs. New connections wait
	// for the next emission, and an ordinary one removed by an earlier handler is still called in
	// this one.
	std::vector<standin::internal::Connection> connections = entry->connections[signal];
	std::vector<Variant> args;
	for (GDExtensionInt i = 1; i < p_arg_count; i++) {
		args.push_back(*p_args[i]);
	}
	for (const standin::internal::Connection &connection : connections) {
		// Disconnected before the call, so a handler that emits the same signal again does not run
		// twice. The is_connected check covers the reverse case, where a nested emission or
		// another handler has already used up or removed the connection.
		if (connection.flags & CONNECT_ONE_SHOT) {
			if (!is_connected(signal, connection.callable)) {
				continue;
			}
			disconnect(signal, connection.callable);
		}
		Callable callable = connection.callable;
		// A nonzero id with no object means the target has been freed. An id of 0 marks a callable
		// not tied to an object, which is still called.
		if (callable.get_object_id() != 0 && callable.get_object() == nullptr) {
			continue;
		}
		// Built afresh for each connection, because Array shares its contents when copied and one
		// handler's changes would otherwise reach the next.
		Array arguments;
		for (const Variant &arg : args) {
			arguments.push_back(arg);
		}
		if (connection.flags & CONNECT_DEFERRED) {
			// The callable and arguments are captured by value, since this function's locals are
			// gone by the time the queue runs.
			runtime().deferred.push_back([callable, arguments]() { callable.callv(arguments); });
		} else {
			callable.callv(arguments);
		}
	}
	return OK;
}

Variant Object::call_internal(const Variant **p_args, GDExtensionInt p_arg_count) {
	std::vector<Variant> args;
	// Index 0 holds the method name, so the arguments start at 1.
	for (GDExtensionInt i = 1; i < p_arg_count; i++) {
		args.push_back(*p_args[i]);
	}
	return standin::internal::call_method(this, *p_args[0], args, nullptr);
}

Variant Object::callv(const StringName &p_method, const Array &p_arg_array) {
	std::vector<Variant> args;
	for (int64_t i = 0; i < p_arg_array.size(); i++) {
		args.push_back(p_arg_array[i]);
	}
	return standin::internal::call_method(this, p_method, args, nullptr);
}

bool Object::has_method(const StringName &p_method) const {
	return standin::internal::find_method(get_class(), p_method) != nullptr;
}

bool Object::has_signal(const StringName &p_signal) const {
	// Class signals come from the registry and user signals from this object's entry; emitting and
	// connecting both accept either kind.
	return standin::internal::class_has_signal(get_class(), p_signal) || has_user_signal(p_signal);
}

TypedArray<Dictionary> Object::get_signal_list() const {
	TypedArray<Dictionary> out;
	// Lists class signals, nearest class first; signals from add_user_signal are left out.
	for (StringName c = get_class(); !c.is_empty(); c = standin::internal::parent_of(c)) {
		if (standin::internal::ClassEntry *entry = standin::internal::find_class_entry(c)) {
			for (const MethodInfo &info : entry->record.signals) {
				out.push_back(Dictionary(info));
			}
		}
	}
	return out;
}

TypedArray<Dictionary> Object::get_signal_connection_list(const StringName &p_signal) const {
	TypedArray<Dictionary> out;
	standin::internal::ObjectEntry *entry = find_object(get_instance_id());
	if (!entry) {
		return out;
	}
	// Uses find rather than indexing, so asking about a signal does not create an empty list for
	// it.
	auto it = entry->connections.find(p_signal);
	if (it == entry->connections.end()) {
		return out;
	}
	for (const standin::internal::Connection &connection : it->second) {
		Dictionary d;
		d["signal"] = Signal(const_cast<Object *>(this), p_signal); // NOLINT(cppcoreguidelines-pro-type-const-cast): the engine's Variant and Ref hold their object mutable
		d["callable"] = connection.callable;
		d["flags"] = connection.flags;
		out.push_back(d);
	}
	return out;
}

Error Object::connect(const StringName &p_signal, const Callable &p_callable, uint32_t p_flags) {
	ERR_FAIL_COND_V_MSG(p_callable.is_null(), ERR_INVALID_PARAMETER, "Cannot connect to '" + String(p_signal) + "': the provided callable is null.");
	ERR_FAIL_COND_V_MSG(!has_signal(p_signal), ERR_INVALID_PARAMETER, "In Object of type '" + get_class() + "': Attempt to connect nonexistent signal '" + String(p_signal) + "' to callable.");
	standin::internal::ObjectEntry *entry = find_object(get_instance_id());
	ERR_FAIL_NULL_V(entry, ERR_INVALID_PARAMETER);
	// Keeps each callable at most once per signal, which is what lets disconnect stop at its first
	// match. A repeat is an error unless it carries CONNECT_REFERENCE_COUNTED, and then the list
	// stays unchanged.
	if (is_connected(p_signal, p_callable)) {
		ERR_FAIL_COND_V_MSG(!(p_flags & CONNECT_REFERENCE_COUNTED), ERR_INVALID_PARAMETER, "Signal '" + String(p_signal) + "' is already connected to given callable in that object.");
		return OK;
	}
	entry->connections[p_signal].push_back(standin::internal::Connection{ p_callable, p_flags });
	return OK;
}

void Object::disconnect(const StringName &p_signal, const Callable &p_callable) {
	standin::internal::ObjectEntry *entry = find_object(get_instance_id());
	ERR_FAIL_NULL(entry);
	auto &list = entry->connections[p_signal];
	for (auto it = list.begin(); it != list.end(); ++it) {
		if (it->callable == p_callable) {
			list.erase(it);
			// Must return at once, because the erase has invalidated the iterator.
			return;
		}
	}
	ERR_FAIL_MSG("Attempt to disconnect a nonexistent connection from '" + to_string() + "'. Signal: '" + String(p_signal) + "'.");
}

bool Object::is_connected(const StringName &p_signal, const Callable &p_callable) const {
	standin::internal::ObjectEntry *entry = find_object(get_instance_id());
	if (!entry) {
		return false;
	}
	auto it = entry->connections.find(p_signal);
	if (it == entry->connections.end()) {
		return false;
	}
	for (const standin::internal::Connection &connection : it->second) {
		if (connection.callable == p_callable) {
			return true;
		}
	}
	return false;
}

bool Object::has_connections(const StringName &p_signal) const {
	standin::internal::ObjectEntry *entry = find_object(get_instance_id());
	if (!entry) {
		return false;
	}
	auto it = entry->connections.find(p_signal);
	// A signal may keep an empty list after its last disconnect, so finding the key is not enough.
	return it != entry->connections.end() && !it->second.empty();
}

bool RefCounted::init_ref() {
	// The first call claims the count the object was created with instead of adding to it: a count
	// of 1 stays 1, and a second call raises it to 2.
	if (refcount_init) {
		refcount_init = false;
		return refcount > 0;
	}
	return reference();
}

bool RefCounted::reference() {
	// An object whose count has reached zero cannot be revived; the false result tells the caller
	// that no reference was taken.
	if (refcount <= 0) {
		return false;
	}
	refcount++;
	return true;
}

bool RefCounted::unreference() {
	refcount--;
	// True just for the drop that lands on zero: going from 2 to 1 gives false, from 1 to 0 gives
	// true.
	return refcount == 0;
}

int32_t RefCounted::get_reference_count() const {
	return refcount;
}

void Resource::set_name(const String &p_name) {
	name = p_name;
}

String Resource::get_name() const {
	return name;
}

PropertyInfo::operator Dictionary() const {
	// These keys are the ones from_dict reads back, so the two must change together.
	Dictionary d;
	d["name"] = name;
	d["class_name"] = class_name;
	d["type"] = type;
	d["hint"] = hint;
	d["hint_string"] = hint_string;
	d["usage"] = usage;
	return d;
}

PropertyInfo PropertyInfo::from_dict(const Dictionary &p_dict) {
	PropertyInfo info;
	// Absent keys fall back to defaults, so an empty dictionary gives a NIL property with no name.
	// The type passes through int64_t because a Variant holds integers in that width.
	info.type = Variant::Type(int64_t(p_dict.get("type", Variant::NIL)));
	info.name = p_dict.get("name", StringName());
	info.class_name = p_dict.get("class_name", StringName());
	info.hint = uint32_t(p_dict.get("hint", PROPERTY_HINT_NONE));
	info.hint_string = p_dict.get("hint_string", String());
	info.usage = uint32_t(p_dict.get("usage", PROPERTY_USAGE_DEFAULT));
	return info;
}

MethodInfo::MethodInfo() :
		flags(GDEXTENSION_METHOD_FLAG_NORMAL) {}
MethodInfo::MethodInfo(StringName p_name) :
		name(p_name),
		flags(GDEXTENSION_METHOD_FLAG_NORMAL) {}
MethodInfo::MethodInfo(Variant::Type ret) :
		flags(GDEXTENSION_METHOD_FLAG_NORMAL) {
	// Sets just the type; the return value's other fields keep their defaults.
	return_val.type = ret;
}
MethodInfo::MethodInfo(Variant::Type ret, StringName p_name) :
		name(p_name),
		flags(GDEXTENSION_METHOD_FLAG_NORMAL) {
	return_val.type = ret;
}
MethodInfo::MethodInfo(const PropertyInfo &p_ret, StringName p_name) :
		name(p_name),
		return_val(p_ret),
		flags(GDEXTENSION_METHOD_FLAG_NORMAL) {}

MethodInfo::operator Dictionary() const {
	Dictionary d;
	d["name"] = name;
	Array args;
	for (const PropertyInfo &argument : arguments) {
		// Arguments and the return value use the PropertyInfo dictionary form, so they nest inside
		// this one.
		args.push_back(Dictionary(argument));
	}
	d["args"] = args;
	Array defaults;
	for (const Variant &value : default_arguments) {
		defaults.push_back(value);
	}
	d["default_args"] = defaults;
	d["flags"] = flags;
	d["id"] = id;
	d["return"] = Dictionary(return_val);
	return d;
}

} // namespace godot
