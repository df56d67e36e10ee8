/*
 * Wraps C++ member and static function pointers as Callables. The callable_mp macros deduce the
 * signature and allocate a custom callable for it. A call then checks that the object still lives
 * (for member functions), checks the argument count, and goes to _invoke, which casts each Variant
 * and stores the result. Each constructor fills its data struct and then passes its raw memory to
 * _setup for comparison, so that order matters.
 */
#pragma once

#include <cstring>
#include <type_traits>
#include <utility>

#include <godot_cpp/core/object.hpp>
#include <godot_cpp/core/type_info.hpp>
#include <godot_cpp/variant/callable.hpp>
#include <godot_cpp/variant/callable_custom.hpp>

namespace godot {

// The common part of callable_mp: equal when object and method pointer are equal.
class CallableCustomMethodPointerBase : public CallableCustom {
	const uintptr_t *comp_ptr = nullptr;
	uint32_t comp_size = 0;
	uint32_t h = 0;

	// One pair of functions serves both templates below, so callables with different signatures
	// can still be compared with each other.
	static bool compare_equal(const CallableCustom *p_a, const CallableCustom *p_b);
	static bool compare_less(const CallableCustom *p_a, const CallableCustom *p_b);

protected:
	// p_ptr_size is in bytes although the pointer is to words: an 8-byte pointer, an 8-byte id and
	// a 16-byte method pointer give 32. The pointer passed in refers to the derived object's own
	// member, not to a copy.
	void _setup(const uintptr_t *p_base_ptr, uint32_t p_ptr_size);

public:
	virtual uint32_t hash() const override { return h; }
	virtual String get_as_text() const override;
	virtual CompareEqualFunc get_compare_equal_func() const override { return compare_equal; }
	virtual CompareLessFunc get_compare_less_func() const override { return compare_less; }
};

namespace internal {

// Compares the count only and leaves types to VariantCaster. For a method with two parameters, one
// argument gives TOO_FEW and three give TOO_MANY, both with expected set to 2.
template <typename... P, size_t... Is>
bool check_callable_arguments([[maybe_unused]] const Variant **p_args, int p_argcount, GDExtensionCallError &r_error, std::index_sequence<Is...>) {
	if (p_argcount < int(sizeof...(P))) {
		r_error.error = GDEXTENSION_CALL_ERROR_TOO_FEW_ARGUMENTS;
		r_error.expected = int32_t(sizeof...(P));
		return false;
	}
	if (p_argcount > int(sizeof...(P))) {
		r_error.error = GDEXTENSION_CALL_ERROR_TOO_MANY_ARGUMENTS;
		r_error.expected = int32_t(sizeof...(P));
		return false;
	}
	// Written on success too, so that an error left in the struct by an earlier call does not
	// survive.
	r_error.error = GDEXTENSION_CALL_OK;
	return true;
}

} // namespace internal

// C is true for const methods; it then makes both the instance pointer and the method type const,
// so one template covers both kinds.
template <typename T, typename R, bool C, typename... P>
class CallableCustomMethodPointer : public CallableCustomMethodPointerBase {
	using M = std::conditional_t<C, R (T::*)(P...) const, R (T::*)(P...)>;
	using I = std::conditional_t<C, const T, T>;
	struct Data {
		I *instance;
		uint64_t object_id;
		M method;
	} data;

	// P and Is expand in step, so parameter i is cast from p_args[i]. C++ leaves the order of
	// these casts open, so none may depend on another.
	template <size_t... Is>
	void _invoke(const Variant **p_args, Variant &r_return_value, std::index_sequence<Is...>) const {
		// A void result cannot be turned into a Variant, so this branch is chosen at compile time
		// and leaves r_return_value as the caller set it.
		if constexpr (std::is_void_v<R>) {
			(data.instance->*data.method)(VariantCaster<P>::cast(*p_args[Is])...);
		} else {
			r_return_value = Variant((data.instance->*data.method)(VariantCaster<P>::cast(*p_args[Is])...));
		}
	}

public:
	virtual ObjectID get_object() const override {
		if (ObjectDB::get_instance(data.object_id) == nullptr) {
			return ObjectID();
		}
		return ObjectID(data.object_id);
	}

	virtual int get_argument_count(bool &r_is_valid) const override {
		r_is_valid = true;
		return int(sizeof...(P));
	}

	virtual void call(const Variant **p_arguments, int p_argcount, Variant &r_return_value, GDExtensionCallError &r_call_error) const override {
		// The lookup by id has to come before data.instance is used, because the stored pointer
		// would dangle once the object is freed.
		if (ObjectDB::get_instance(data.object_id) == nullptr) {
			r_call_error.error = GDEXTENSION_CALL_ERROR_INSTANCE_IS_NULL;
			return;
		}
		// _invoke reads one argument per parameter without looking at p_argcount, so the count
		// must be checked first.
		if (!internal::check_callable_arguments<P...>(p_arguments, p_argcount, r_call_error, std::index_sequence_for<P...>{})) {
			return;
		}
		_invoke(p_arguments, r_return_value, std::index_sequence_for<P...>{});
	}

	CallableCustomMethodPointer(I *p_instance, M p_method) {
		// Clears any padding as well: the struct is handed on as raw words, and leftover bytes
		// could make equal callables look different.
		memset(&data, 0, sizeof(Data));
		data.instance = p_instance;
		// The instance is dereferenced here, so it must not be null.
		data.object_id = p_instance->get_instance_id();
		data.method = p_method;
		_setup(reinterpret_cast<const uintptr_t *>(&data), sizeof(Data));
	}
};

// Binds no object, so there is no lookup before the call and get_object() returns an empty id.
template <typename R, typename... P>
class CallableCustomStaticMethodPointer : public CallableCustomMethodPointerBase {
	struct Data {
		using Method = R (*)(P...);
		Method method;
	} data;

	template <size_t... Is>
	void _invoke(const Variant **p_args, Variant &r_return_value, std::index_sequence<Is...>) const {
		if constexpr (std::is_void_v<R>) {
			data.method(VariantCaster<P>::cast(*p_args[Is])...);
		} else {
			r_return_value = Variant(data.method(VariantCaster<P>::cast(*p_args[Is])...));
		}
	}

public:
	virtual ObjectID get_object() const override { return ObjectID(); }

	virtual int get_argument_count(bool &r_is_valid) const override {
		r_is_valid = true;
		return int(sizeof...(P));
	}

	virtual void call(const Variant **p_arguments, int p_argcount, Variant &r_return_value, GDExtensionCallError &r_call_error) const override {
		if (!internal::check_callable_arguments<P...>(p_arguments, p_argcount, r_call_error, std::index_sequence_for<P...>{})) {
			return;
		}
		_invoke(p_arguments, r_return_value, std::index_sequence_for<P...>{});
	}

	CallableCustomStaticMethodPointer(R (*p_method)(P...)) {
		memset(&data, 0, sizeof(Data));
		data.method = p_method;
		_setup(reinterpret_cast<const uintptr_t *>(&data), sizeof(Data));
	}
};

// T is deduced from both arguments, which must agree exactly: for a method inherited from a base
// class, the instance pointer has to be cast to that base.
template <typename T, typename R, typename... P>
Callable create_custom_callable_function_pointer(T *p_instance, R (T::*p_method)(P...)) {
	return Callable(new CallableCustomMethodPointer<T, R, false, P...>(p_instance, p_method));
}

template <typename T, typename R, typename... P>
Callable create_custom_callable_function_pointer(const T *p_instance, R (T::*p_method)(P...) const) {
	return Callable(new CallableCustomMethodPointer<T, R, true, P...>(p_instance, p_method));
}

template <typename R, typename... P>
Callable create_custom_callable_static_function_pointer(R (*p_method)(P...)) {
	return Callable(new CallableCustomStaticMethodPointer<R, P...>(p_method));
}

#define callable_mp(I, M) ::godot::create_custom_callable_function_pointer(I, M)
#define callable_mp_static(M) ::godot::create_custom_callable_static_function_pointer(M)

} // namespace godot
