/*
 * Maps C++ types to Variant types at compile time for bound calls. VariantCaster converts an
 * incoming argument, while GetTypeInfo supplies the Variant type and the PropertyInfo that
 * describe the same parameter. Both are picked by template specialization, so a type without its
 * own GetTypeInfo still compiles but is described as NIL. VARIANT_ENUM_CAST adds both for an enum,
 * and has to come before the first use that would instantiate the general templates.
 */
#pragma once

#include <type_traits>

#include <godot_cpp/core/object.hpp>
#include <godot_cpp/core/property_info.hpp>
#include <godot_cpp/variant/typed_array.hpp>
#include <godot_cpp/variant/variant.hpp>

namespace godot {

// How a bound call turns an argument Variant into the C++ parameter type.
template <typename T, typename = void>
struct VariantCaster {
	// Decay strips const and the reference, so a parameter of type const String & receives a
	// String value made for the call.
	static _FORCE_INLINE_ std::decay_t<T> cast(const Variant &p_variant) {
		return static_cast<std::decay_t<T>>(p_variant);
	}
};

template <typename T>
struct VariantCaster<T *, std::enable_if_t<std::is_base_of_v<Object, T>>> {
	// The Variant first yields a plain Object pointer, which cast_to then narrows; an object that
	// is not a T gives null.
	static _FORCE_INLINE_ T *cast(const Variant &p_variant) {
		return Object::cast_to<T>(p_variant.operator Object *());
	}
};

// What the engine learns about a C++ type when it appears in a bound signature.
template <typename T, typename = void>
struct GetTypeInfo {
	// NIL also marks an unregistered type: _gde_constant_get_enum_name tests for it.
	static constexpr Variant::Type VARIANT_TYPE = Variant::NIL;
	static inline PropertyInfo get_class_info() { return PropertyInfo(); }
};

// Defines the value form and the const reference form together, so that a parameter written either
// way is described alike.
#define STANDIN_BUILTIN_TYPE_INFO(m_type, m_variant_type) \
	template <> \
	struct GetTypeInfo<m_type> { \
		static constexpr Variant::Type VARIANT_TYPE = m_variant_type; \
		static inline PropertyInfo get_class_info() { return PropertyInfo(VARIANT_TYPE, ""); } \
	}; \
	template <> \
	struct GetTypeInfo<const m_type &> : GetTypeInfo<m_type> {};

STANDIN_BUILTIN_TYPE_INFO(bool, Variant::BOOL)
STANDIN_BUILTIN_TYPE_INFO(uint8_t, Variant::INT)
STANDIN_BUILTIN_TYPE_INFO(int8_t, Variant::INT)
STANDIN_BUILTIN_TYPE_INFO(uint16_t, Variant::INT)
STANDIN_BUILTIN_TYPE_INFO(int16_t, Variant::INT)
STANDIN_BUILTIN_TYPE_INFO(uint32_t, Variant::INT)
STANDIN_BUILTIN_TYPE_INFO(int32_t, Variant::INT)
STANDIN_BUILTIN_TYPE_INFO(uint64_t, Variant::INT)
STANDIN_BUILTIN_TYPE_INFO(int64_t, Variant::INT)
STANDIN_BUILTIN_TYPE_INFO(float, Variant::FLOAT)
STANDIN_BUILTIN_TYPE_INFO(double, Variant::FLOAT)
STANDIN_BUILTIN_TYPE_INFO(String, Variant::STRING)
STANDIN_BUILTIN_TYPE_INFO(StringName, Variant::STRING_NAME)
STANDIN_BUILTIN_TYPE_INFO(Callable, Variant::CALLABLE)
STANDIN_BUILTIN_TYPE_INFO(Signal, Variant::SIGNAL)
STANDIN_BUILTIN_TYPE_INFO(Dictionary, Variant::DICTIONARY)
STANDIN_BUILTIN_TYPE_INFO(Array, Variant::ARRAY)
STANDIN_BUILTIN_TYPE_INFO(PackedByteArray, Variant::PACKED_BYTE_ARRAY)
STANDIN_BUILTIN_TYPE_INFO(PackedStringArray, Variant::PACKED_STRING_ARRAY)

#undef STANDIN_BUILTIN_TYPE_INFO

template <>
struct GetTypeInfo<Variant> {
	static constexpr Variant::Type VARIANT_TYPE = Variant::NIL;
	// A bare NIL would read as "no value", so the extra usage flag says that a value of any type
	// may appear.
	static inline PropertyInfo get_class_info() { return PropertyInfo(Variant::NIL, "", PROPERTY_HINT_NONE, "", PROPERTY_USAGE_DEFAULT | PROPERTY_USAGE_NIL_IS_VARIANT); }
};
template <>
struct GetTypeInfo<const Variant &> : GetTypeInfo<Variant> {};

template <typename T>
struct GetTypeInfo<T *, std::enable_if_t<std::is_base_of_v<Object, T>>> {
	static constexpr Variant::Type VARIANT_TYPE = Variant::OBJECT;
	// Calls a static member of T, so T must be a complete type wherever this is instantiated.
	static inline PropertyInfo get_class_info() { return PropertyInfo(Variant::OBJECT, "", PROPERTY_HINT_NONE, "", PROPERTY_USAGE_DEFAULT, T::get_class_static()); }
};
template <typename T>
struct GetTypeInfo<const T *, std::enable_if_t<std::is_base_of_v<Object, T>>> : GetTypeInfo<T *> {};

template <typename T>
struct GetTypeInfo<TypedArray<T>> {
	static constexpr Variant::Type VARIANT_TYPE = Variant::ARRAY;
	// The element class travels in the hint string: TypedArray<Node> is described as ARRAY with
	// the hint string "Node".
	static inline PropertyInfo get_class_info() { return PropertyInfo(Variant::ARRAY, "", PROPERTY_HINT_ARRAY_TYPE, T::get_class_static()); }
};
template <typename T>
struct GetTypeInfo<const TypedArray<T> &> : GetTypeInfo<TypedArray<T>> {};

// Keeps at most the last two parts of a scoped name: "godot::Node::ProcessMode" splits into three
// and gives "Node.ProcessMode", while "Error" stays as it is.
inline String enum_qualified_name_to_class_info_name(const String &p_qualified_name) {
	PackedStringArray parts = p_qualified_name.split("::", false);
	if (parts.size() <= 2) {
		return String(".").join(parts);
	}
	return parts[parts.size() - 2] + "." + parts[parts.size() - 1];
}

// The unnamed parameter serves only to deduce T. For an unregistered enum the error is printed and
// the empty class name of a default PropertyInfo is returned.
template <typename T>
inline StringName _gde_constant_get_enum_name(T /*param*/, StringName p_constant) {
	if (GetTypeInfo<T>::VARIANT_TYPE == Variant::NIL) {
		ERR_PRINT(("Missing VARIANT_ENUM_CAST for constant's enum: " + String(p_constant)).utf8().get_data());
	}
	return GetTypeInfo<T>::get_class_info().class_name;
}

template <typename T>
class BitField {
	int64_t value = 0;

public:
	_FORCE_INLINE_ void set_flag(T p_flag) { value |= p_flag; }
	// True when any bit is shared: a value of 2 has the flag 6, and a flag of 0 is never found.
	_FORCE_INLINE_ bool has_flag(T p_flag) const { return value & p_flag; }
	_FORCE_INLINE_ void clear_flag(T p_flag) { value &= ~p_flag; }
	_FORCE_INLINE_ BitField(int64_t p_value) { value = p_value; }
	_FORCE_INLINE_ operator int64_t() const { return value; }
	_FORCE_INLINE_ operator Variant() const { return value; }
};

} // namespace godot

// Must stand at global scope: it opens the godot namespace itself.
#define VARIANT_ENUM_CAST(m_enum) \
	namespace godot { \
	template <> \
	struct GetTypeInfo<m_enum> { \
		static constexpr Variant::Type VARIANT_TYPE = Variant::INT; \
		static inline PropertyInfo get_class_info() { \
			return PropertyInfo(Variant::INT, "", PROPERTY_HINT_NONE, "", PROPERTY_USAGE_DEFAULT | PROPERTY_USAGE_CLASS_IS_ENUM, \
					enum_qualified_name_to_class_info_name(#m_enum)); \
		} \
	}; \
	template <> \
	struct GetTypeInfo<const m_enum &> : GetTypeInfo<m_enum> {}; \
	template <> \
	struct VariantCaster<m_enum> { \
		static _FORCE_INLINE_ m_enum cast(const Variant &p_variant) { return static_cast<m_enum>(p_variant.operator int64_t()); } \
	}; \
	template <> \
	struct VariantCaster<const m_enum &> : VariantCaster<m_enum> {}; \
	}

VARIANT_ENUM_CAST(Error);
