/*
 * Holds one value whose type is chosen at run time, as a Type tag with separate fields for simple
 * kinds and a shared pointer for boxed ones. Constructors and conversion operators carry C++
 * values in and out, and narrower numbers pass through the int64_t or double constructor, so the
 * tag needs one integer and one float kind. Callable::call is defined at the end because it builds
 * an array of Variants and so needs the complete type.
 */
#pragma once

#include <cstdint>
#include <memory>

#include <gdextension_interface.h>
#include <godot_cpp/core/defs.hpp>
#include <godot_cpp/variant/array.hpp>
#include <godot_cpp/variant/callable.hpp>
#include <godot_cpp/variant/dictionary.hpp>
#include <godot_cpp/variant/packed_byte_array.hpp>
#include <godot_cpp/variant/packed_string_array.hpp>
#include <godot_cpp/variant/signal.hpp>
#include <godot_cpp/variant/string.hpp>
#include <godot_cpp/variant/string_name.hpp>

namespace godot {

class Object;

class Variant {
public:
	// The numbers match the engine's own type numbering, so entries must not be moved or inserted.
	// Types without a constructor below, such as VECTOR2 and COLOR, still hold their place:
	// STRING_NAME is 21 only because they are listed.
	enum Type {
		NIL,
		BOOL,
		INT,
		FLOAT,
		STRING,
		VECTOR2,
		VECTOR2I,
		RECT2,
		RECT2I,
		VECTOR3,
		VECTOR3I,
		TRANSFORM2D,
		VECTOR4,
		VECTOR4I,
		PLANE,
		QUATERNION,
		AABB,
		BASIS,
		TRANSFORM3D,
		PROJECTION,
		COLOR,
		STRING_NAME,
		NODE_PATH,
		RID,
		OBJECT,
		CALLABLE,
		SIGNAL,
		DICTIONARY,
		ARRAY,
		PACKED_BYTE_ARRAY,
		PACKED_INT32_ARRAY,
		PACKED_INT64_ARRAY,
		PACKED_FLOAT32_ARRAY,
		PACKED_FLOAT64_ARRAY,
		PACKED_STRING_ARRAY,
		PACKED_VECTOR2_ARRAY,
		PACKED_VECTOR3_ARRAY,
		PACKED_COLOR_ARRAY,
		PACKED_VECTOR4_ARRAY,
		VARIANT_MAX
	};

private:
	Type type = NIL;
	bool _bool = false;
	int64_t _int = 0;
	double _float = 0.0;
	// The boxed value is const, so several Variants can share it without one changing another's.
	// The shared_ptr keeps the deleter it was created with, so the value is destroyed as its real
	// type despite the void pointer.
	std::shared_ptr<const void> _boxed;
	Object *_object = nullptr;
	uint64_t _object_id = 0;

	void _set_object(const Object *p_object);
	void _release();
	// The cast is unchecked, so the caller must have matched the tag to T first. With nothing
	// boxed the result is null.
	template <typename T>
	const T *_box() const { return static_cast<const T *>(_boxed.get()); }

public:
	Variant();
	Variant(std::nullptr_t);
	Variant(const Variant &p_other);
	Variant(Variant &&p_other);
	// A pointer type without a better overload converts to bool and lands here, including a
	// pointer to a class known only by its forward declaration.
	Variant(bool p_v);
	Variant(int64_t p_v);
	Variant(int32_t p_v) :
			Variant(static_cast<int64_t>(p_v)) {}
	Variant(int16_t p_v) :
			Variant(static_cast<int64_t>(p_v)) {}
	Variant(int8_t p_v) :
			Variant(static_cast<int64_t>(p_v)) {}
	// Values above the int64_t maximum wrap to negative ones: 18446744073709551615 is stored as
	// -1, and casting that back to uint64_t gives the same number again.
	Variant(uint64_t p_v) :
			Variant(static_cast<int64_t>(p_v)) {}
	Variant(uint32_t p_v) :
			Variant(static_cast<int64_t>(p_v)) {}
	Variant(uint16_t p_v) :
			Variant(static_cast<int64_t>(p_v)) {}
	Variant(uint8_t p_v) :
			Variant(static_cast<int64_t>(p_v)) {}
	Variant(double p_v);
	Variant(float p_v) :
			Variant(static_cast<double>(p_v)) {}
	Variant(const String &p_v);
	Variant(const char *p_v);
	Variant(const char16_t *p_v);
	Variant(const char32_t *p_v);
	Variant(const wchar_t *p_v);
	Variant(const StringName &p_v);
	Variant(const Object *p_v);
	Variant(const Callable &p_v);
	Variant(const Signal &p_v);
	Variant(const Dictionary &p_v);
	Variant(const Array &p_v);
	Variant(const PackedByteArray &p_v);
	Variant(const PackedStringArray &p_v);
	~Variant();

	operator bool() const;
	operator int64_t() const;
	operator int32_t() const;
	operator int16_t() const;
	operator int8_t() const;
	operator uint64_t() const;
	operator uint32_t() const;
	operator uint16_t() const;
	operator uint8_t() const;
	operator double() const;
	operator float() const;
	operator String() const;
	operator StringName() const;
	operator Object *() const;
	operator Callable() const;
	operator Signal() const;
	operator Dictionary() const;
	operator Array() const;
	operator PackedByteArray() const;
	operator PackedStringArray() const;

	Variant &operator=(const Variant &p_other);
	Variant &operator=(Variant &&p_other);
	bool operator==(const Variant &p_other) const;
	bool operator!=(const Variant &p_other) const;
	bool operator<(const Variant &p_other) const;

	Type get_type() const { return type; }
	bool booleanize() const;
	String stringify() const;
	Variant duplicate(bool p_deep = false) const;
	uint32_t hash() const;
	void clear();
	static String get_type_name(Variant::Type p_type);
	static bool can_convert(Variant::Type p_from, Variant::Type p_to);
	static bool can_convert_strict(Variant::Type p_from, Variant::Type p_to);
};

} // namespace godot

namespace godot {

template <typename... Args>
Variant Callable::call(const Args &...p_args) const {
	// The extra Variant keeps the array from having zero length when there are no arguments. It is
	// not counted: call(5) builds two elements but passes a count of 1.
	std::array<Variant, sizeof...(Args) + 1> variant_args{ Variant(p_args)..., Variant() };
	std::array<const Variant *, sizeof...(Args) + 1> call_args;
	for (size_t i = 0; i < variant_args.size(); i++) {
		call_args[i] = &variant_args[i];
	}
	return _call(call_args.data(), int(sizeof...(Args)));
}

} // namespace godot
