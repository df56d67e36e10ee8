/*
 * Turns C++ functions into objects that can be called with Variants. The create functions deduce
 * the signature from a function pointer and build the matching MethodBind subclass, whose
 * constructor records the argument count, the types and the return value. On a call, an index
 * sequence pairs each parameter with its Variant, _invoke casts them and wraps the result. The
 * pointer holds no method name, argument names or defaults, so those are set afterwards through
 * the public setters.
 */
#pragma once

#include <cstddef>
#include <type_traits>
#include <utility>
#include <vector>

#include <gdextension_interface.h>
#include <godot_cpp/core/type_info.hpp>

namespace godot {

// One method as the engine sees it: name, owner, argument names and types, defaults.
class MethodBind {
	StringName name;
	StringName instance_class;
	int argument_count = 0;
	// Base flags only; const and static are kept apart and added in get_hint_flags.
	uint32_t hint_flags = METHOD_FLAGS_DEFAULT;
	bool _static = false;
	bool _const = false;
	bool _returns = false;
	std::vector<StringName> argument_names;
	std::vector<Variant> default_arguments;

protected:
	std::vector<PropertyInfo> argument_info;
	PropertyInfo return_info;

	void set_const(bool p_const) { _const = p_const; }
	void set_return(bool p_return) { _returns = p_return; }
	void set_static(bool p_static) { _static = p_static; }
	void set_argument_count(int p_count) { argument_count = p_count; }

public:
	const StringName &get_name() const { return name; }
	void set_name(const StringName &p_name) { name = p_name; }
	int get_default_argument_count() const { return int(default_arguments.size()); }
	const std::vector<Variant> &get_default_arguments() const { return default_arguments; }
	void set_default_arguments(const std::vector<Variant> &p_default_arguments) { default_arguments = p_default_arguments; }
	const StringName &get_instance_class() const { return instance_class; }
	void set_instance_class(const StringName &p_class) { instance_class = p_class; }
	int get_argument_count() const { return argument_count; }
	bool is_const() const { return _const; }
	bool is_static() const { return _static; }
	bool has_return() const { return _returns; }
	// The const and static bits come from the signature, so they hold even after set_hint_flags: a
	// const member function stored with flags 0 still reports GDEXTENSION_METHOD_FLAG_CONST.
	uint32_t get_hint_flags() const { return hint_flags | (is_const() ? GDEXTENSION_METHOD_FLAG_CONST : 0) | (is_static() ? GDEXTENSION_METHOD_FLAG_STATIC : 0); }
	void set_hint_flags(uint32_t p_hint_flags) { hint_flags = p_hint_flags; }
	void set_argument_names(const std::vector<StringName> &p_names) { argument_names = p_names; }
	std::vector<StringName> get_argument_names() const { return argument_names; }
	// -1 is the return value.
	PropertyInfo get_argument_info(int p_argument) const;

	// The arguments are complete (defaults filled in) and of the declared types.
	virtual Variant call(Object *p_instance, const Variant **p_args) const = 0;
	virtual ~MethodBind() {}
};

template <typename R>
PropertyInfo _return_type_info() {
	// A void return gives a default PropertyInfo; has_return tells whether there is a value.
	if constexpr (std::is_void_v<R>) {
		return PropertyInfo();
	} else {
		return GetTypeInfo<std::decay_t<R>>::get_class_info();
	}
}

template <typename T, typename R, bool C, typename... P>
class MethodBindT : public MethodBind {
	using M = std::conditional_t<C, R (T::*)(P...) const, R (T::*)(P...)>;
	// The conditional type picks the const or the plain pointer form, so one template serves both
	// create_method_bind overloads.
	M method;

	// Is counts through the parameters in step with P: for (int, String), *p_args[0] is cast to
	// int and *p_args[1] to String. Each of these slots must therefore point at a Variant.
	template <size_t... Is>
	Variant _invoke(T *p_instance, const Variant **p_args, std::index_sequence<Is...>) const {
		if constexpr (std::is_void_v<R>) {
			(p_instance->*method)(VariantCaster<P>::cast(*p_args[Is])...);
			return Variant();
		} else {
			return Variant((p_instance->*method)(VariantCaster<P>::cast(*p_args[Is])...));
		}
	}

public:
	explicit MethodBindT(M p_method) :
			method(p_method) {
		// T is the class that declares the method: for an inherited f, &Derived::f has the base
		// class in its type, and that base is recorded here.
		set_instance_class(T::get_class_static());
		set_argument_count(int(sizeof...(P)));
		set_const(C);
		set_return(!std::is_void_v<R>);
		// decay_t strips references and const, so a const String & parameter is described as
		// String. The pack expands in declaration order, so entry i describes parameter i.
		argument_info = { GetTypeInfo<std::decay_t<P>>::get_class_info()... };
		return_info = _return_type_info<R>();
	}

	Variant call(Object *p_instance, const Variant **p_args) const override {
		// The cast isn't checked at run time, so the caller has to pass an instance of T or of a
		// class derived from it.
		return _invoke(static_cast<T *>(p_instance), p_args, std::index_sequence_for<P...>{});
	}
};

template <typename R, typename... P>
class MethodBindStaticT : public MethodBind {
	using Function = R (*)(P...);
	Function function;

	template <size_t... Is>
	Variant _invoke(const Variant **p_args, std::index_sequence<Is...>) const {
		if constexpr (std::is_void_v<R>) {
			function(VariantCaster<P>::cast(*p_args[Is])...);
			return Variant();
		} else {
			return Variant(function(VariantCaster<P>::cast(*p_args[Is])...));
		}
	}

public:
	explicit MethodBindStaticT(R (*p_function)(P...)) :
			function(p_function) {
		set_argument_count(int(sizeof...(P)));
		set_static(true);
		set_return(!std::is_void_v<R>);
		argument_info = { GetTypeInfo<std::decay_t<P>>::get_class_info()... };
		return_info = _return_type_info<R>();
	}

	// A static function has no instance, so the first argument is ignored.
	Variant call(Object *, const Variant **p_args) const override {
		return _invoke(p_args, std::index_sequence_for<P...>{});
	}
};

template <typename T, typename R, typename... P>
MethodBind *create_method_bind(R (T::*p_method)(P...)) {
	// Allocated with plain new and handed to the caller; the virtual destructor allows deletion
	// through the MethodBind pointer.
	return new MethodBindT<T, R, false, P...>(p_method);
}

template <typename T, typename R, typename... P>
MethodBind *create_method_bind(R (T::*p_method)(P...) const) {
	return new MethodBindT<T, R, true, P...>(p_method);
}

template <typename R, typename... P>
MethodBind *create_static_method_bind(R (*p_method)(P...)) {
	return new MethodBindStaticT<R, P...>(p_method);
}

} // namespace godot
