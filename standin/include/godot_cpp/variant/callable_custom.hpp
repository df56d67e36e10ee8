/*
 * Abstract interfaces for a callable with its own behaviour, which Callable holds by shared
 * pointer.
 */
#pragma once

#include <cstdint>

#include <gdextension_interface.h>
#include <godot_cpp/core/object_id.hpp>

namespace godot {

class String;
class Variant;

class CallableCustomBase {
public:
	virtual ObjectID get_object() const = 0;
	// Not pure, so an implementation may leave it out; r_is_valid tells whether the returned count
	// has meaning.
	virtual int get_argument_count(bool &r_is_valid) const;
	// The outcome is reported through r_call_error, so an implementation has to set it on success
	// as well as on failure.
	virtual void call(const Variant **p_arguments, int p_argcount, Variant &r_return_value, GDExtensionCallError &r_call_error) const = 0;
	virtual ~CallableCustomBase() {}
};

class CallableCustom : public CallableCustomBase {
public:
	typedef bool (*CompareEqualFunc)(const CallableCustom *p_a, const CallableCustom *p_b);
	typedef bool (*CompareLessFunc)(const CallableCustom *p_a, const CallableCustom *p_b);

	virtual uint32_t hash() const = 0;
	virtual String get_as_text() const = 0;
	virtual CompareEqualFunc get_compare_equal_func() const = 0;
	virtual CompareLessFunc get_compare_less_func() const = 0;
	virtual bool is_valid() const;
	virtual ObjectID get_object() const = 0;
	virtual void call(const Variant **p_arguments, int p_argcount, Variant &r_return_value, GDExtensionCallError &r_call_error) const = 0;
};

} // namespace godot
