/*
 * Implements the smart pointer for RefCounted objects. Each non-empty Ref owns one count: ref()
 * and ref_pointer() take it, unref() gives it back and deletes the object when it was the last.
 * Assignments and conversions go through these or keep the same balance by hand.
 */
#pragma once

#include <type_traits>

#include <godot_cpp/classes/ref_counted.hpp>
#include <godot_cpp/core/defs.hpp>
#include <godot_cpp/core/memory.hpp>
#include <godot_cpp/core/object.hpp>
#include <godot_cpp/core/type_info.hpp>
#include <godot_cpp/variant/variant.hpp>

namespace godot {

template <typename T>
class Ref {
	T *reference = nullptr;

	template <typename T_Other>
	friend class Ref;

	void ref(const Ref &p_from) {
		// Without this check, assigning a Ref that shares our object could drop counts needlessly.
		if (p_from.reference == reference) {
			return;
		}
		unref();
		reference = p_from.reference;
		if (reference) {
			reference->reference();
		}
	}

	void ref_pointer(T *p_ref) {
		ERR_FAIL_NULL(p_ref);
		// A raw pointer may be a fresh object that nobody has counted yet; init_ref() handles that
		// first count, which reference() alone would not. If it fails, this Ref stays empty.
		if (p_ref->init_ref()) {
			reference = p_ref;
		}
	}

public:
	_FORCE_INLINE_ bool operator==(const T *p_ptr) const { return reference == p_ptr; }
	_FORCE_INLINE_ bool operator!=(const T *p_ptr) const { return reference != p_ptr; }
	// Orders by address, which is enough for map keys but can differ between runs.
	_FORCE_INLINE_ bool operator<(const Ref<T> &p_r) const { return reference < p_r.reference; }
	_FORCE_INLINE_ bool operator==(const Ref<T> &p_r) const { return reference == p_r.reference; }
	_FORCE_INLINE_ bool operator!=(const Ref<T> &p_r) const { return reference != p_r.reference; }
	// Returns the pointer itself, not a T& as standard smart pointers do.
	_FORCE_INLINE_ T *operator*() const { return reference; }
	_FORCE_INLINE_ T *operator->() const { return reference; }
	_FORCE_INLINE_ T *ptr() const { return reference; }

	operator Variant() const { return Variant(reference); }

	void operator=(const Ref &p_from) { ref(p_from); }

	template <typename T_Other>
	void operator=(const Ref<T_Other> &p_from) {
		RefCounted *refb = const_cast<RefCounted *>(static_cast<const RefCounted *>(p_from.ptr())); // NOLINT(cppcoreguidelines-pro-type-const-cast): the engine's Variant and Ref hold their object mutable
		if (!refb) {
			unref();
			return;
		}
		Ref r;
		// Borrows the pointer without taking a count. A failed cast leaves r empty, and ref() then
		// empties this Ref too.
		r.reference = Object::cast_to<T>(refb);
		ref(r);
		// Stops r's destructor from giving back a count it never took. With one owner before,
		// ref(r) makes the count 2; without this line it would fall back to 1 with two owners.
		r.reference = nullptr;
	}

	void operator=(const Variant &p_variant) {
		Object *object = p_variant;
		if (object == reference) {
			return;
		}
		unref();
		if (!object) {
			return;
		}
		T *r = Object::cast_to<T>(object);
		if (r && r->reference()) {
			reference = r;
		}
	}

	template <typename T_Other>
	void reference_ptr(T_Other *p_ptr) {
		if (reference == p_ptr) {
			return;
		}
		unref();
		T *r = Object::cast_to<T>(p_ptr);
		// The old object is already released, so a failed cast leaves this Ref empty.
		if (r) {
			ref_pointer(r);
		}
	}

	Ref(const Ref &p_from) { ref(p_from); }

	template <typename T_Other>
	Ref(const Ref<T_Other> &p_from) {
		RefCounted *refb = const_cast<RefCounted *>(static_cast<const RefCounted *>(p_from.ptr())); // NOLINT(cppcoreguidelines-pro-type-const-cast): the engine's Variant and Ref hold their object mutable
		if (!refb) {
			unref();
			return;
		}
		Ref r;
		r.reference = Object::cast_to<T>(refb);
		ref(r);
		r.reference = nullptr;
	}

	Ref(T *p_reference) {
		// Makes a null pointer an empty Ref, without reaching the error check in ref_pointer().
		if (p_reference) {
			ref_pointer(p_reference);
		}
	}

	Ref(const Variant &p_variant) {
		Object *object = p_variant;
		if (!object) {
			return;
		}
		T *r = Object::cast_to<T>(object);
		if (r && r->reference()) {
			reference = r;
		}
	}

	inline bool is_valid() const { return reference != nullptr; }
	inline bool is_null() const { return reference == nullptr; }

	void unref() {
		// unreference() returns true when the last count is gone, and only then is the object
		// deleted.
		if (reference && reference->unreference()) {
			memdelete(reference);
		}
		reference = nullptr;
	}

	// The new pointer becomes a temporary Ref holding count 1; ref() raises it to 2, and the
	// temporary's end brings it back to 1.
	void instantiate() { ref(memnew(T())); }

	Ref() {}
	~Ref() { unref(); }

	static _FORCE_INLINE_ String get_class_static() { return T::get_class_static(); }
};

// Describes a Ref to bound methods as an object of class T; enable_if limits this to types derived
// from RefCounted.
template <typename T>
struct GetTypeInfo<Ref<T>, std::enable_if_t<std::is_base_of_v<RefCounted, T>>> {
	static constexpr Variant::Type VARIANT_TYPE = Variant::OBJECT;
	static inline PropertyInfo get_class_info() {
		return PropertyInfo(Variant::OBJECT, "", PROPERTY_HINT_RESOURCE_TYPE, T::get_class_static());
	}
};

// Inherits the description, so a const reference parameter reports the same type as a plain Ref.
template <typename T>
struct GetTypeInfo<const Ref<T> &, std::enable_if_t<std::is_base_of_v<RefCounted, T>>> : GetTypeInfo<Ref<T>> {};

} // namespace godot
