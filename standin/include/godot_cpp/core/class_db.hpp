/*
 * Registers extension classes and their members. A GDREGISTER macro leads to _register_class,
 * which checks the declaration at compile time, records the class together with a creation
 * function and then runs initialize_class, from where the class's own _bind_methods makes its
 * binding calls. The bind templates turn a C++ function pointer into a MethodBind, collect the
 * default values as Variants and hand both to the untemplated bind_methodfi.
 */
#pragma once

#include <list>
#include <type_traits>
#include <vector>

#include <gdextension_interface.h>
#include <godot_cpp/core/defs.hpp>
#include <godot_cpp/core/error_macros.hpp>
#include <godot_cpp/core/memory.hpp>
#include <godot_cpp/core/method_bind.hpp>
#include <godot_cpp/core/object.hpp>
#include <godot_cpp/core/print_string.hpp>
#include <godot_cpp/variant/callable_method_pointer.hpp>

namespace godot {

// Only marks a default value for the reader; bind_method receives it as an ordinary trailing
// argument.
#define DEFVAL(m_defval) (m_defval)

struct MethodDefinition {
	StringName name;
	std::list<StringName> args;
	MethodDefinition() {}
	MethodDefinition(StringName p_name) :
			name(p_name) {}
};

MethodDefinition D_METHOD(StringName p_name);
MethodDefinition D_METHOD(StringName p_name, StringName p_arg1);
// Takes off the first argument name, lets the shorter call build the rest and puts the name back
// in front. For a method f with arguments a and b, the inner call yields the list [b], and pushing
// a gives [a, b].
template <typename... Args>
MethodDefinition D_METHOD(StringName p_name, StringName p_arg1, Args... args) {
	MethodDefinition md = D_METHOD(p_name, args...);
	md.args.push_front(p_arg1);
	return md;
}

class ClassDB {
	static GDExtensionInitializationLevel current_level;

	friend class godot::GDExtensionBinding;

	using CreateFunc = Object *(*)();

	static MethodBind *bind_methodfi(uint32_t p_flags, MethodBind *p_bind, const MethodDefinition &method_name, const Variant **p_defs, int p_defcount);
	static void _add_class(const StringName &p_name, const StringName &p_parent, bool p_virtual, bool p_abstract, bool p_exposed, bool p_runtime, CreateFunc p_create);

	template <typename T, bool is_abstract>
	static void _register_class(bool p_virtual = false, bool p_exposed = true, bool p_runtime = false);

	template <typename T>
	static Object *_create_instance() {
		// The abstract branch is needed because _register_class names this function for abstract
		// types too, even where it then picks null; memnew on an abstract T would not compile.
		if constexpr (!std::is_abstract_v<T>) {
			return memnew(T);
		} else {
			return nullptr;
		}
	}

public:
	template <typename T>
	static void register_class(bool p_virtual = false);
	template <typename T>
	static void register_abstract_class();
	template <typename T>
	static void register_internal_class();
	template <typename T>
	static void register_runtime_class();

	template <typename N, typename M, typename... VarArgs>
	static MethodBind *bind_method(N p_method_name, M p_method, VarArgs... p_args);
	template <typename N, typename M, typename... VarArgs>
	static MethodBind *bind_static_method(StringName p_class, N p_method_name, M p_method, VarArgs... p_args);

	static void add_property_group(const StringName &p_class, const String &p_name, const String &p_prefix);
	static void add_property_subgroup(const StringName &p_class, const String &p_name, const String &p_prefix);
	static void add_property(const StringName &p_class, const PropertyInfo &p_pinfo, const StringName &p_setter, const StringName &p_getter, int p_index = -1);
	static void add_signal(const StringName &p_class, const MethodInfo &p_signal);
	static void bind_integer_constant(const StringName &p_class_name, const StringName &p_enum_name, const StringName &p_constant_name, GDExtensionInt p_constant_value, bool p_is_bitfield = false);
	static MethodBind *get_method(const StringName &p_class, const StringName &p_method);

	static void initialize(GDExtensionInitializationLevel p_level);
	static void deinitialize(GDExtensionInitializationLevel p_level);
};

#define BIND_CONSTANT(m_constant) \
	::godot::ClassDB::bind_integer_constant(get_class_static(), "", #m_constant, m_constant);

// Like BIND_CONSTANT, this calls get_class_static unqualified, so it works only inside a member of
// the class being bound.
#define BIND_ENUM_CONSTANT(m_constant) \
	::godot::ClassDB::bind_integer_constant(get_class_static(), ::godot::_gde_constant_get_enum_name(m_constant, #m_constant), #m_constant, m_constant);

template <typename T, bool is_abstract>
void ClassDB::_register_class(bool p_virtual, bool p_exposed, bool p_runtime) {
	// A class that leaves out GDCLASS inherits its parent's self_type, so the two types differ and
	// the build stops here.
	static_assert(std::is_same_v<typename T::self_type, T>, "Class not declared properly, please use GDCLASS.");
	// Without a _bind_methods of its own, a class inherits the parent's, and both template
	// arguments name the same function.
	static_assert(!FunctionsAreSame<T::self_type::_bind_methods, T::parent_type::_bind_methods>::value, "Class must declare 'static void _bind_methods'.");
	// The check goes one way only: a concrete class may be registered as abstract, and then simply
	// gets no creation function.
	static_assert(!std::is_abstract_v<T> || is_abstract, "Class is abstract, please use GDREGISTER_ABSTRACT_CLASS.");

	// The class is recorded before initialize_class runs, since the binding calls made from there
	// refer to it by name.
	_add_class(T::get_class_static(), T::get_parent_class_static(), p_virtual, is_abstract, p_exposed, p_runtime, is_abstract ? nullptr : &_create_instance<T>);
	T::initialize_class();
}

template <typename T>
void ClassDB::register_class(bool p_virtual) {
	ClassDB::_register_class<T, false>(p_virtual);
}

template <typename T>
void ClassDB::register_abstract_class() {
	ClassDB::_register_class<T, true>();
}

template <typename T>
void ClassDB::register_internal_class() {
	// The flags are p_virtual and p_exposed, so an internal class can still be created but is
	// recorded as not exposed.
	ClassDB::_register_class<T, false>(false, false);
}

template <typename T>
void ClassDB::register_runtime_class() {
	ClassDB::_register_class<T, false>(false, true, true);
}

template <typename N, typename M, typename... VarArgs>
MethodBind *ClassDB::bind_method(N p_method_name, M p_method, VarArgs... p_args) {
	// The spare slot keeps the arrays from having length zero when there are no defaults. With
	// DEFVAL(5) as the only default, args holds 5 and an empty Variant, argptrs[0] points at the 5
	// and the count passed on is 1.
	Variant args[sizeof...(p_args) + 1] = { p_args..., Variant() };
	const Variant *argptrs[sizeof...(p_args) + 1];
	for (uint32_t i = 0; i < sizeof...(p_args); i++) {
		argptrs[i] = &args[i];
	}
	MethodBind *bind = create_method_bind(p_method);
	// The pointers refer to local Variants that die on return, so a default that is to be kept has
	// to be copied during this call.
	return bind_methodfi(METHOD_FLAGS_DEFAULT, bind, p_method_name, sizeof...(p_args) == 0 ? nullptr : argptrs, sizeof...(p_args));
}

template <typename N, typename M, typename... VarArgs>
MethodBind *ClassDB::bind_static_method(StringName p_class, N p_method_name, M p_method, VarArgs... p_args) {
	Variant args[sizeof...(p_args) + 1] = { p_args..., Variant() };
	const Variant *argptrs[sizeof...(p_args) + 1];
	for (uint32_t i = 0; i < sizeof...(p_args); i++) {
		argptrs[i] = &args[i];
	}
	MethodBind *bind = create_static_method_bind(p_method);
	// A plain function pointer names no class, so the owner has to come from p_class; for member
	// functions MethodBindT sets it.
	bind->set_instance_class(p_class);
	// The static flag needn't be passed, as get_hint_flags adds it from the bind itself.
	return bind_methodfi(0, bind, p_method_name, sizeof...(p_args) == 0 ? nullptr : argptrs, sizeof...(p_args));
}

#define GDREGISTER_CLASS(m_class) ::godot::ClassDB::register_class<m_class>();
#define GDREGISTER_VIRTUAL_CLASS(m_class) ::godot::ClassDB::register_class<m_class>(true);
#define GDREGISTER_ABSTRACT_CLASS(m_class) ::godot::ClassDB::register_abstract_class<m_class>();
#define GDREGISTER_INTERNAL_CLASS(m_class) ::godot::ClassDB::register_internal_class<m_class>();
#define GDREGISTER_RUNTIME_CLASS(m_class) ::godot::ClassDB::register_runtime_class<m_class>();

} // namespace godot
