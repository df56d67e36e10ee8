/*
 * Declares a callable value that takes one of two forms: an object id with a method name, or a
 * CallableCustom that carries its own call logic and is shared between copies.
 */
#pragma once

#include <array>
#include <cstdint>
#include <memory>

#include <godot_cpp/core/defs.hpp>
#include <godot_cpp/variant/callable_custom.hpp>
#include <godot_cpp/variant/string_name.hpp>

namespace godot {

class Array;
class Object;
class Variant;

class Callable {
	std::shared_ptr<CallableCustom> _custom;
	// An id rather than a pointer, so that a freed object can be noticed by lookup instead of
	// being dereferenced.
	uint64_t _object_id = 0;
	StringName _method;

	Variant _call(const Variant **p_args, int p_argcount) const;

public:
	Callable();
	Callable(const Callable &p_from);
	Callable(Object *p_object, const StringName &p_method);
	// The callable_mp helpers pass a newly allocated object here and keep no pointer to it.
	Callable(CallableCustom *p_custom);
	Callable(Callable &&p_other);
	~Callable();

	Variant callv(const Array &p_arguments) const;
	bool is_null() const;
	bool is_custom() const;
	bool is_standard() const;
	bool is_valid() const;
	Object *get_object() const;
	int64_t get_object_id() const;
	StringName get_method() const;
	int64_t hash() const;
	CallableCustom *get_custom() const;

	template <typename... Args>
	Variant call(const Args &...p_args) const;

	bool operator==(const Callable &p_other) const;
	bool operator!=(const Callable &p_other) const;
	Callable &operator=(const Callable &p_other);
	Callable &operator=(Callable &&p_other);
};

} // namespace godot
