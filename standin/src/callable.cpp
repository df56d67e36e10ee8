/*
 * Implements Callable and Signal on object ids, so a standard Callable or a Signal does not keep
 * its object alive; each use looks the id up in ObjectDB and gets null once the object is gone. A
 * Callable is either standard, with an id and a method name, or custom, with a CallableCustom that
 * supplies the call, target, hash and comparison. Signal forwards connection work to its object
 * under its own name. Method-pointer callables are compared and hashed by their raw bytes.
 */
#include <godot_cpp/classes/object.hpp>
#include <godot_cpp/core/error_macros.hpp>
#include <godot_cpp/core/object.hpp>
#include <godot_cpp/variant/callable.hpp>
#include <godot_cpp/variant/callable_method_pointer.hpp>
#include <godot_cpp/variant/signal.hpp>
#include <godot_cpp/variant/variant.hpp>

#include "runtime.hpp"

#include <cstring>

namespace godot {

// The default for custom callables that report no argument count: the 0 means nothing while
// r_is_valid is false.
int CallableCustomBase::get_argument_count(bool &r_is_valid) const {
	r_is_valid = false;
	return 0;
}

// A null id means the callable is bound to no object and so cannot expire, which counts as valid.
// With any other id the object must still exist.
bool CallableCustom::is_valid() const {
	return ObjectDB::get_instance(get_object()) != nullptr || get_object().is_null();
}

Callable::Callable() {}
Callable::Callable(const Callable &p_from) = default;
// A null object is stored as id 0, which makes is_null() true and a later call fail with an error.
Callable::Callable(Object *p_object, const StringName &p_method) :
		_object_id(p_object ? p_object->get_instance_id() : 0),
		_method(p_method) {}
// Takes ownership of p_custom; copies of this Callable refer to the same instance.
Callable::Callable(CallableCustom *p_custom) :
		_custom(p_custom) {}
Callable::Callable(Callable &&p_other) = default;
Callable::~Callable() {}

Variant Callable::_call(const Variant **p_args, int p_argcount) const {
	if (_custom) {
		Variant ret;
		// Preset to OK, so a custom call that leaves the error untouched counts as a success.
		GDExtensionCallError error{ GDEXTENSION_CALL_OK, 0, 0 };
		_custom->call(p_args, p_argcount, ret, error);
		if (error.error != GDEXTENSION_CALL_OK) {
			ERR_PRINT(String("Error calling custom callable ") + _custom->get_as_text() + ".");
		}
		return ret;
	}
	Object *object = get_object();
	ERR_FAIL_NULL_V_MSG(object, Variant(), "Attempt to call a method on a freed or null instance.");
	// call_method takes a vector of values, so the arguments behind the pointers are copied here.
	std::vector<Variant> args;
	for (int i = 0; i < p_argcount; i++) {
		args.push_back(*p_args[i]);
	}
	return standin::internal::call_method(object, _method, args, nullptr);
}

// The pointers lead into p_arguments itself, which must not be resized while the call runs.
Variant Callable::callv(const Array &p_arguments) const {
	std::vector<const Variant *> args;
	for (int64_t i = 0; i < p_arguments.size(); i++) {
		args.push_back(&p_arguments[i]);
	}
	return _call(args.data(), int(args.size()));
}

// A custom callable is not null even when its target is gone; is_valid() tells that.
bool Callable::is_null() const { return !_custom && (_object_id == 0 || _method.is_empty()); }
bool Callable::is_custom() const { return bool(_custom); }
bool Callable::is_standard() const { return !_custom; }
// Stricter than the opposite of is_null(): a standard callable needs a living object that also has
// the method.
bool Callable::is_valid() const {
	if (_custom) {
		return _custom->is_valid();
	}
	Object *object = get_object();
	return object && object->has_method(_method);
}
Object *Callable::get_object() const {
	return ObjectDB::get_instance(_custom ? uint64_t(_custom->get_object()) : _object_id);
}
int64_t Callable::get_object_id() const { return int64_t(_custom ? uint64_t(_custom->get_object()) : _object_id); }
StringName Callable::get_method() const { return _custom ? StringName() : _method; }
// Mixing the id with the method's hash lets two methods of one object differ, while equal standard
// callables still hash alike.
int64_t Callable::hash() const { return _custom ? int64_t(_custom->hash()) : int64_t(_object_id) ^ _method.hash(); }
CallableCustom *Callable::get_custom() const { return _custom.get(); }

// A custom and a standard callable are never equal, even if they reach the same method. Two custom
// ones must share the same comparison function before it is called, because that function casts
// both sides to its own type.
bool Callable::operator==(const Callable &p_other) const {
	if (_custom || p_other._custom) {
		if (!_custom || !p_other._custom) {
			return false;
		}
		if (_custom == p_other._custom) {
			return true;
		}
		return _custom->get_compare_equal_func() == p_other._custom->get_compare_equal_func() && _custom->get_compare_equal_func()(_custom.get(), p_other._custom.get());
	}
	return _object_id == p_other._object_id && _method == p_other._method;
}
bool Callable::operator!=(const Callable &p_other) const { return !(*this == p_other); }
Callable &Callable::operator=(const Callable &p_other) = default;
Callable &Callable::operator=(Callable &&p_other) = default;

// The casts hold only if both sides derive from this base, which Callable::operator== ensures by
// matching the function pointers. Comparing sizes first keeps memcmp within the shorter block.
bool CallableCustomMethodPointerBase::compare_equal(const CallableCustom *p_a, const CallableCustom *p_b) {
	const auto *a = static_cast<const CallableCustomMethodPointerBase *>(p_a);
	const auto *b = static_cast<const CallableCustomMethodPointerBase *>(p_b);
	return a->comp_size == b->comp_size && memcmp(a->comp_ptr, b->comp_ptr, a->comp_size) == 0;
}

// Shorter blocks sort first and equal sizes sort by bytes. This gives a consistent order for
// sorting, without any meaning of its own.
bool CallableCustomMethodPointerBase::compare_less(const CallableCustom *p_a, const CallableCustom *p_b) {
	const auto *a = static_cast<const CallableCustomMethodPointerBase *>(p_a);
	const auto *b = static_cast<const CallableCustomMethodPointerBase *>(p_b);
	if (a->comp_size != b->comp_size) {
		return a->comp_size < b->comp_size;
	}
	return memcmp(a->comp_ptr, b->comp_ptr, a->comp_size) < 0;
}

// Keeps the pointer and not a copy, so the bytes must live as long as this object and stay
// unchanged, since h is computed only once. Padding inside them must be initialised too, or
// callables for the same method would compare as different.
void CallableCustomMethodPointerBase::_setup(const uintptr_t *p_base_ptr, uint32_t p_ptr_size) {
	comp_ptr = p_base_ptr;
	comp_size = p_ptr_size;
	h = 0;
	const unsigned char *bytes = reinterpret_cast<const unsigned char *>(p_base_ptr);
	for (uint32_t i = 0; i < p_ptr_size; i++) {
		// The multiplication makes the order of bytes count: 1, 2 gives 1 * 31 + 2 = 33, while 2,
		// 1 gives 63.
		h = h * 31 + bytes[i];
	}
}

String CallableCustomMethodPointerBase::get_as_text() const {
	return "<callable_mp>";
}

Signal::Signal() {}
Signal::Signal(const Signal &p_from) = default;
Signal::Signal(Object *p_object, const StringName &p_signal) :
		_object_id(p_object ? p_object->get_instance_id() : 0),
		_name(p_signal) {}
Signal::Signal(Signal &&p_other) = default;
Signal::~Signal() {}

// Tests only what was stored, so a signal whose object has since been freed is still not null.
bool Signal::is_null() const { return _object_id == 0 || _name.is_empty(); }
int64_t Signal::get_object_id() const { return int64_t(_object_id); }
Object *Signal::get_object() const { return ObjectDB::get_instance(_object_id); }
StringName Signal::get_name() const { return _name; }

// A missing object gives ERR_INVALID_PARAMETER; otherwise the object's own result is passed
// through.
int64_t Signal::connect(const Callable &p_callable, int64_t p_flags) {
	Object *object = get_object();
	ERR_FAIL_NULL_V(object, ERR_INVALID_PARAMETER);
	return object->connect(_name, p_callable, uint32_t(p_flags));
}

void Signal::disconnect(const Callable &p_callable) {
	Object *object = get_object();
	ERR_FAIL_NULL(object);
	object->disconnect(_name, p_callable);
}

// Unlike connect and disconnect, the two queries treat a missing object as an ordinary "no" and
// print no error.
bool Signal::is_connected(const Callable &p_callable) const {
	Object *object = get_object();
	return object && object->is_connected(_name, p_callable);
}

bool Signal::has_connections() const {
	Object *object = get_object();
	return object && object->has_connections(_name);
}

// Comparing ids needs no lookup, so it still works after the object has been freed.
bool Signal::operator==(const Signal &p_other) const { return _object_id == p_other._object_id && _name == p_other._name; }
bool Signal::operator!=(const Signal &p_other) const { return !(*this == p_other); }
Signal &Signal::operator=(const Signal &p_other) = default;
Signal &Signal::operator=(Signal &&p_other) = default;

} // namespace godot
