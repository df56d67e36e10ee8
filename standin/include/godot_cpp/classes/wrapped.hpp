/*
 * Roots the object hierarchy and supplies the two macros that give a class its name, its parent
 * and its hooks. With GDCLASS, notifications and string conversion travel from layer to layer, and
 * a layer compares its hook's address with its parent's to learn whether the class defines one
 * itself. GDEXTENSION_CLASS reports null hooks and adds no dispatch layer, so the chain ends at
 * the first engine class. Creation and destruction go through the functions in internal, which
 * work together with memnew and memdelete.
 */
#pragma once

#include <cstdint>
#include <type_traits>

#include <godot_cpp/core/defs.hpp>
#include <godot_cpp/godot.hpp>
#include <godot_cpp/variant/string_name.hpp>

namespace godot {

class ClassDB;
class Variant;
class Wrapped;

namespace internal {
// Called by memnew after the constructor is done, when virtual calls reach the most derived class;
// from inside Wrapped's constructor they would stop at Wrapped.
void postinitialize(Wrapped *p_object);
void destroy_object(Wrapped *p_object);
void expect_construction();
// A false result makes initialize_class return before it binds anything, so a parent reached
// through several children need not bind twice.
bool initialize_class_once(const StringName &p_class);
} // namespace internal

// Base of every engine and extension class. Objects come to life only through memnew
// (or the engine), which numbers them and sends the post-initialize notification.
class Wrapped {
	friend class ClassDB;
	friend void internal::postinitialize(Wrapped *p_object);
	friend void internal::destroy_object(Wrapped *p_object);

	// Zero is the value ObjectID treats as null.
	uint64_t _instance_id = 0;

protected:
	virtual bool _is_extension_class() const { return false; }

	// These fallbacks are not virtual: a derived class hides them by name, and the address taken
	// in GDCLASS resolves to the nearest definition up the chain.
	void _notification(int /*p_what*/) {}
	bool _set(const StringName & /*p_name*/, const Variant & /*p_property*/) { return false; }
	bool _get(const StringName & /*p_name*/, Variant & /*r_property*/) const { return false; }
	String _to_string() const { return "<Wrapped#0>"; }

	// Dispatch along the class chain; each GDCLASS adds its own layer.
	virtual void _dispatch_notification(int /*p_what*/, bool /*p_reversed*/) {}
	// True means r_out was filled; false means no layer supplied a string.
	virtual bool _dispatch_to_string(String & /*r_out*/) const { return false; }

	Wrapped();
	virtual ~Wrapped();

public:
	static const StringName &get_class_static() {
		static const StringName string_name = StringName("Wrapped");
		return string_name;
	}
	virtual const StringName &_get_instance_class_name() const { return get_class_static(); }
	uint64_t _get_instance_id() const { return _instance_id; }
};

// Compares two functions at compile time: this primary template covers different ones, the
// specialization below it equal ones.
template <auto A, auto B>
struct FunctionsAreSame : std::false_type {};
template <auto A>
struct FunctionsAreSame<A, A> : std::true_type {};

} // namespace godot

// Normal notifications run the parent's layer first, reversed ones this class's own. If C derives
// from B and both define _notification, the order is B, C, or C, B when reversed. If C defines
// none, the name resolves to B's, both pointers are equal and C's layer skips the call, so B's
// handler runs once rather than twice. The same test lets the most derived _to_string win and
// makes initialize_class bind the parent first, then the class. The macro ends in a private
// section, so members written after it are private until the next access specifier.
#define GDCLASS(m_class, m_inherits) \
private: \
	void operator=(const m_class & /*p_rval*/) {} \
	friend class ::godot::ClassDB; \
	friend class ::godot::Wrapped; \
\
protected: \
	virtual bool _is_extension_class() const override { \
		return true; \
	} \
	static void (*_get_bind_methods())() { \
		return &m_class::_bind_methods; \
	} \
	static void (::godot::Wrapped::*_get_notification())(int) { \
		return (void(::godot::Wrapped::*)(int)) & m_class::_notification; \
	} \
	static ::godot::String (::godot::Wrapped::*_get_to_string())() const { \
		return (::godot::String(::godot::Wrapped::*)() const) & m_class::_to_string; \
	} \
	virtual void _dispatch_notification(int p_what, bool p_reversed) override { \
		if (!p_reversed) { \
			m_inherits::_dispatch_notification(p_what, p_reversed); \
		} \
		if (m_class::_get_notification() != m_inherits::_get_notification()) { \
			m_class::_notification(p_what); \
		} \
		if (p_reversed) { \
			m_inherits::_dispatch_notification(p_what, p_reversed); \
		} \
	} \
	virtual bool _dispatch_to_string(::godot::String &r_out) const override { \
		if (m_class::_get_to_string() != m_inherits::_get_to_string()) { \
			r_out = m_class::_to_string(); \
			return true; \
		} \
		return m_inherits::_dispatch_to_string(r_out); \
	} \
\
public: \
	typedef m_class self_type; \
	typedef m_inherits parent_type; \
	static void initialize_class() { \
		if (!::godot::internal::initialize_class_once(get_class_static())) { \
			return; \
		} \
		m_inherits::initialize_class(); \
		if (m_class::_get_bind_methods() != m_inherits::_get_bind_methods()) { \
			_bind_methods(); \
		} \
	} \
	static const ::godot::StringName &get_class_static() { \
		static const ::godot::StringName string_name = ::godot::StringName(#m_class); \
		return string_name; \
	} \
	static const ::godot::StringName &get_parent_class_static() { \
		return m_inherits::get_class_static(); \
	} \
	virtual const ::godot::StringName &_get_instance_class_name() const override { \
		return get_class_static(); \
	} \
\
private:

// The engine's own classes: no bindings of their own, hooks absent.
#define GDEXTENSION_CLASS(m_class, m_inherits) \
private: \
	void operator=(const m_class & /*p_rval*/) {} \
	friend class ::godot::ClassDB; \
	friend class ::godot::Wrapped; \
\
protected: \
	static void _bind_methods() {} \
	static void (*_get_bind_methods())() { \
		return nullptr; \
	} \
	static void (::godot::Wrapped::*_get_notification())(int) { \
		return nullptr; \
	} \
	static ::godot::String (::godot::Wrapped::*_get_to_string())() const { \
		return nullptr; \
	} \
\
public: \
	typedef m_class self_type; \
	typedef m_inherits parent_type; \
	static void initialize_class() {} \
	static const ::godot::StringName &get_class_static() { \
		static const ::godot::StringName string_name = ::godot::StringName(#m_class); \
		return string_name; \
	} \
	static const ::godot::StringName &get_parent_class_static() { \
		return m_inherits::get_class_static(); \
	} \
	virtual const ::godot::StringName &_get_instance_class_name() const override { \
		return get_class_static(); \
	} \
\
private:
