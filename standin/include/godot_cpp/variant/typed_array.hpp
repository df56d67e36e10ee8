/*
 * Gives Array an element type at compile time by calling set_typed() during construction. The
 * generic template covers object classes and names the class through T::get_class_static(), while
 * the macro produces full specialisations for built-in types. Building from an Array of another
 * type goes through assign(), whereas operator= refuses such a source.
 */
#pragma once

#include <initializer_list>

#include <godot_cpp/core/error_macros.hpp>
#include <godot_cpp/variant/array.hpp>
#include <godot_cpp/variant/variant.hpp>

namespace godot {

// An Array whose elements the engine checks against one class.
template <typename T>
class TypedArray : public Array {
public:
	// On a mismatch the macro returns before the base assignment, so the target keeps its old
	// contents.
	_FORCE_INLINE_ void operator=(const Array &p_array) {
		ERR_FAIL_COND_MSG(!is_same_typed(p_array), "Cannot assign an array with a different element type.");
		Array::operator=(p_array);
	}
	_FORCE_INLINE_ TypedArray(const Variant &p_variant) :
			TypedArray(Array(p_variant)) {}
	_FORCE_INLINE_ TypedArray(std::initializer_list<Variant> p_init) :
			TypedArray(Array(p_init)) {}
	// The type must be set first, because is_same_typed() compares the source with this array's
	// own type. The two delegating constructors above end here as well.
	_FORCE_INLINE_ TypedArray(const Array &p_array) {
		set_typed(Variant::OBJECT, T::get_class_static(), Variant());
		if (is_same_typed(p_array)) {
			Array::operator=(p_array);
		} else {
			assign(p_array);
		}
	}
	_FORCE_INLINE_ TypedArray() {
		set_typed(Variant::OBJECT, T::get_class_static(), Variant());
	}
};

// A full specialisation inherits nothing from the generic template, so the operator and
// constructors are repeated. The class name is empty because only OBJECT elements are narrowed by
// a class.
#define STANDIN_BUILTIN_TYPED_ARRAY(m_type, m_variant_type) \
	template <> \
	class TypedArray<m_type> : public Array { \
	public: \
		_FORCE_INLINE_ void operator=(const Array &p_array) { \
			ERR_FAIL_COND_MSG(!is_same_typed(p_array), "Cannot assign an array with a different element type."); \
			Array::operator=(p_array); \
		} \
		_FORCE_INLINE_ TypedArray(const Variant &p_variant) : \
				TypedArray(Array(p_variant)) {} \
		_FORCE_INLINE_ TypedArray(std::initializer_list<Variant> p_init) : \
				TypedArray(Array(p_init)) {} \
		_FORCE_INLINE_ TypedArray(const Array &p_array) { \
			set_typed(m_variant_type, StringName(), Variant()); \
			if (is_same_typed(p_array)) { \
				Array::operator=(p_array); \
			} else { \
				assign(p_array); \
			} \
		} \
		_FORCE_INLINE_ TypedArray() { \
			set_typed(m_variant_type, StringName(), Variant()); \
		} \
	};

// int64_t and int32_t both map to Variant::INT, so their arrays carry the same runtime type
// although they are distinct C++ types.
STANDIN_BUILTIN_TYPED_ARRAY(bool, Variant::BOOL)
STANDIN_BUILTIN_TYPED_ARRAY(int64_t, Variant::INT)
STANDIN_BUILTIN_TYPED_ARRAY(int32_t, Variant::INT)
STANDIN_BUILTIN_TYPED_ARRAY(double, Variant::FLOAT)
STANDIN_BUILTIN_TYPED_ARRAY(String, Variant::STRING)
STANDIN_BUILTIN_TYPED_ARRAY(StringName, Variant::STRING_NAME)
STANDIN_BUILTIN_TYPED_ARRAY(Callable, Variant::CALLABLE)
STANDIN_BUILTIN_TYPED_ARRAY(Signal, Variant::SIGNAL)
STANDIN_BUILTIN_TYPED_ARRAY(Dictionary, Variant::DICTIONARY)
STANDIN_BUILTIN_TYPED_ARRAY(Array, Variant::ARRAY)
STANDIN_BUILTIN_TYPED_ARRAY(PackedByteArray, Variant::PACKED_BYTE_ARRAY)
STANDIN_BUILTIN_TYPED_ARRAY(PackedStringArray, Variant::PACKED_STRING_ARRAY)

#undef STANDIN_BUILTIN_TYPED_ARRAY

} // namespace godot
