/*
 * Stores one value of a fixed set of types behind a type tag and converts, compares, prints and
 * hashes it. Booleans and numbers sit in plain fields, objects are kept as a pointer plus instance
 * id, and the remaining types live in a shared immutable box. Code reads the tag first, because
 * the tag alone tells which field or box type is valid. Assignment, clearing and destruction all
 * pass through _release(), which keeps the reference count of a held RefCounted balanced. Several
 * operations fall back on stringify(), so changing its text also changes ordering and hashing.
 */
#include <godot_cpp/classes/object.hpp>
#include <godot_cpp/classes/ref_counted.hpp>
#include <godot_cpp/core/memory.hpp>
#include <godot_cpp/core/object.hpp>
#include <godot_cpp/variant/variant.hpp>

#include <cmath>

namespace godot {

namespace {

// Copies the value into shared storage and erases its type. The const element lets copies of a
// Variant share one box without seeing changes through each other, but a reader must ask for the
// same T that was stored.
template <typename T>
std::shared_ptr<const void> box(const T &p_value) {
	return std::make_shared<const T>(p_value);
}

String stringify_double(double p_value) {
	if (std::isnan(p_value)) {
		return "nan";
	}
	if (std::isinf(p_value)) {
		return p_value > 0 ? "inf" : "-inf";
	}
	return String::num_real(p_value);
}

// BOOL counts as a number here, which is why true == 1 holds in operator== and why strict
// conversion accepts BOOL to FLOAT.
bool is_number(Variant::Type p_type) {
	return p_type == Variant::BOOL || p_type == Variant::INT || p_type == Variant::FLOAT;
}

bool is_text(Variant::Type p_type) {
	return p_type == Variant::STRING || p_type == Variant::STRING_NAME;
}

} // namespace

Variant::Variant() {}
Variant::Variant(std::nullptr_t) {}

// Delegates to assignment so that taking a reference on an object is handled in one place.
Variant::Variant(const Variant &p_other) {
	*this = p_other;
}

Variant::Variant(Variant &&p_other) {
	*this = p_other;
}

Variant::Variant(bool p_v) :
		type(BOOL),
		_bool(p_v) {}
Variant::Variant(int64_t p_v) :
		type(INT),
		_int(p_v) {}
Variant::Variant(double p_v) :
		type(FLOAT),
		_float(p_v) {}
Variant::Variant(const String &p_v) :
		type(STRING),
		_boxed(box(p_v)) {}
Variant::Variant(const char *p_v) :
		Variant(String(p_v)) {}
Variant::Variant(const char16_t *p_v) :
		Variant(String(p_v)) {}
Variant::Variant(const char32_t *p_v) :
		Variant(String(p_v)) {}
Variant::Variant(const wchar_t *p_v) :
		Variant(String(p_v)) {}
Variant::Variant(const StringName &p_v) :
		type(STRING_NAME),
		_boxed(box(p_v)) {}
// A null pointer still gives a Variant of type OBJECT, unlike the nullptr_t constructor, which
// behaves like the default one.
Variant::Variant(const Object *p_v) {
	_set_object(p_v);
}
Variant::Variant(const Callable &p_v) :
		type(CALLABLE),
		_boxed(box(p_v)) {}
Variant::Variant(const Signal &p_v) :
		type(SIGNAL),
		_boxed(box(p_v)) {}
Variant::Variant(const Dictionary &p_v) :
		type(DICTIONARY),
		_boxed(box(p_v)) {}
Variant::Variant(const Array &p_v) :
		type(ARRAY),
		_boxed(box(p_v)) {}
Variant::Variant(const PackedByteArray &p_v) :
		type(PACKED_BYTE_ARRAY),
		_boxed(box(p_v)) {}
Variant::Variant(const PackedStringArray &p_v) :
		type(PACKED_STRING_ARRAY),
		_boxed(box(p_v)) {}

Variant::~Variant() {
	_release();
}

// A Variant holding a RefCounted keeps it alive, as the engine's does.
void Variant::_set_object(const Object *p_object) {
	// The tag is set before the early returns, so a null pointer or a failed init_ref() leaves a
	// typed null object rather than NIL.
	type = OBJECT;
	if (!p_object) {
		return;
	}
	Object *object = const_cast<Object *>(p_object); // NOLINT(cppcoreguidelines-pro-type-const-cast): the engine's Variant and Ref hold their object mutable
	RefCounted *ref_counted = dynamic_cast<RefCounted *>(object);
	// Takes this Variant's share of the reference count. If that fails, the pointer stays unset,
	// so _release() will not give back a reference that was never taken.
	if (ref_counted && !ref_counted->init_ref()) {
		return;
	}
	_object = object;
	_object_id = object->get_instance_id();
}

void Variant::_release() {
	if (type == OBJECT && _object) {
		RefCounted *ref_counted = dynamic_cast<RefCounted *>(_object);
		// unreference() returns true when the last reference is gone, and this Variant must then
		// delete the object itself.
		if (ref_counted && ref_counted->unreference()) {
			memdelete(ref_counted);
		}
	}
	// The number fields may keep old values, since they are read only under a matching tag.
	type = NIL;
	_boxed.reset();
	_object = nullptr;
	_object_id = 0;
}

void Variant::clear() {
	_release();
}

Variant &Variant::operator=(const Variant &p_other) {
	// Without this check, self-assignment would release the value before copying it.
	if (this == &p_other) {
		return *this;
	}
	_release();
	type = p_other.type;
	_bool = p_other._bool;
	_int = p_other._int;
	_float = p_other._float;
	_boxed = p_other._boxed;
	if (p_other.type == OBJECT) {
		// Looks the object up by id instead of copying the pointer, then lets _set_object() take a
		// separate reference. If the source's object was freed, the copy becomes a null object and
		// prints "<Object#null>", while the source prints "<Freed Object>".
		Object *object = p_other.operator Object *();
		type = NIL;
		_set_object(object);
	}
	return *this;
}

// Moving is a copy: the source keeps its value and its own reference.
Variant &Variant::operator=(Variant &&p_other) {
	return *this = static_cast<const Variant &>(p_other);
}

Variant::operator bool() const { return booleanize(); }

// Floats are cut toward zero, so 2.9 gives 2 and -2.9 gives -2. A type without a case gives 0
// rather than an error.
Variant::operator int64_t() const {
	switch (type) {
		case BOOL:
			return _bool ? 1 : 0;
		case INT:
			return _int;
		case FLOAT:
			return int64_t(_float);
		case STRING:
			return _box<String>()->to_int();
		default:
			return 0;
	}
}

// The narrower integer conversions go through int64_t and keep only the low bits: 300 becomes 44
// as uint8_t, and -1 becomes 255.
Variant::operator int32_t() const { return int32_t(operator int64_t()); }
Variant::operator int16_t() const { return int16_t(operator int64_t()); }
Variant::operator int8_t() const { return int8_t(operator int64_t()); }
Variant::operator uint64_t() const { return uint64_t(operator int64_t()); }
Variant::operator uint32_t() const { return uint32_t(operator int64_t()); }
Variant::operator uint16_t() const { return uint16_t(operator int64_t()); }
Variant::operator uint8_t() const { return uint8_t(operator int64_t()); }

Variant::operator double() const {
	switch (type) {
		case BOOL:
			return _bool ? 1.0 : 0.0;
		case INT:
			return double(_int);
		case FLOAT:
			return _float;
		default:
			return 0.0;
	}
}

Variant::operator float() const { return float(operator double()); }

Variant::operator String() const {
	return type == STRING ? *_box<String>() : stringify();
}

Variant::operator StringName() const {
	if (type == STRING_NAME) {
		return *_box<StringName>();
	}
	return StringName(operator String());
}

Variant::operator Object *() const {
	if (type != OBJECT || !_object) {
		return nullptr;
	}
	// Resolving the id on each call makes a freed object come back as null instead of a dangling
	// pointer.
	return internal::get_object_instance(_object_id);
}

Variant::operator Callable() const { return type == CALLABLE ? *_box<Callable>() : Callable(); }
Variant::operator Signal() const { return type == SIGNAL ? *_box<Signal>() : Signal(); }
Variant::operator Dictionary() const { return type == DICTIONARY ? *_box<Dictionary>() : Dictionary(); }

// Packed arrays are expanded into a new Array, and a value that is not a list gives an empty one.
Variant::operator Array() const {
	switch (type) {
		case ARRAY:
			return *_box<Array>();
		case PACKED_BYTE_ARRAY:
			return Array(*_box<PackedByteArray>());
		case PACKED_STRING_ARRAY:
			return Array(*_box<PackedStringArray>());
		default:
			return Array();
	}
}

// Accepts its own type or a generic ARRAY. A PACKED_STRING_ARRAY falls to the default and gives an
// empty result, matching the rule in can_convert_strict().
Variant::operator PackedByteArray() const {
	switch (type) {
		case PACKED_BYTE_ARRAY:
			return *_box<PackedByteArray>();
		case ARRAY:
			return PackedByteArray(*_box<Array>());
		default:
			return PackedByteArray();
	}
}

Variant::operator PackedStringArray() const {
	switch (type) {
		case PACKED_STRING_ARRAY:
			return *_box<PackedStringArray>();
		case ARRAY:
			return PackedStringArray(*_box<Array>());
		default:
			return PackedStringArray();
	}
}

// Numbers compare across types and so do the two text types; other values must share a tag before
// their contents are compared.
bool Variant::operator==(const Variant &p_other) const {
	if (is_number(type) && is_number(p_other.type)) {
		// Doubles are used only when a float is involved, so two large integers such as
		// 9007199254740992 and 9007199254740993 stay distinct.
		if (type == FLOAT || p_other.type == FLOAT) {
			return double(*this) == double(p_other);
		}
		return int64_t(*this) == int64_t(p_other);
	}
	if (is_text(type) && is_text(p_other.type)) {
		return String(*this) == String(p_other);
	}
	if (type != p_other.type) {
		return false;
	}
	switch (type) {
		case NIL:
			return true;
		case OBJECT:
			// Both sides are resolved by id, so a freed object compares equal to a null one.
			return operator Object *() == p_other.operator Object *();
		case CALLABLE:
			return *_box<Callable>() == *p_other._box<Callable>();
		case SIGNAL:
			return *_box<Signal>() == *p_other._box<Signal>();
		case DICTIONARY:
			return *_box<Dictionary>() == *p_other._box<Dictionary>();
		case ARRAY:
			return *_box<Array>() == *p_other._box<Array>();
		case PACKED_BYTE_ARRAY:
			return *_box<PackedByteArray>() == *p_other._box<PackedByteArray>();
		case PACKED_STRING_ARRAY:
			return *_box<PackedStringArray>() == *p_other._box<PackedStringArray>();
		default:
			return false;
	}
}

bool Variant::operator!=(const Variant &p_other) const { return !(*this == p_other); }

// Values of different types are ordered by tag alone. Within one type, numbers compare by value
// and the rest by their text, so the string "10" sorts before "9".
bool Variant::operator<(const Variant &p_other) const {
	if (type != p_other.type) {
		return type < p_other.type;
	}
	if (is_number(type)) {
		return double(*this) < double(p_other);
	}
	return stringify() < p_other.stringify();
}

// Text and containers are true when not empty, so the string "false" is true. A freed object
// counts as false because its id no longer resolves.
bool Variant::booleanize() const {
	switch (type) {
		case NIL:
			return false;
		case BOOL:
			return _bool;
		case INT:
			return _int != 0;
		case FLOAT:
			return _float != 0.0;
		case STRING:
			return !_box<String>()->is_empty();
		case STRING_NAME:
			return !_box<StringName>()->is_empty();
		case OBJECT:
			return operator Object *() != nullptr;
		case CALLABLE:
			return !_box<Callable>()->is_null();
		case SIGNAL:
			return !_box<Signal>()->is_null();
		case DICTIONARY:
			return !_box<Dictionary>()->is_empty();
		case ARRAY:
			return !_box<Array>()->is_empty();
		case PACKED_BYTE_ARRAY:
			return !_box<PackedByteArray>()->is_empty();
		case PACKED_STRING_ARRAY:
			return !_box<PackedStringArray>()->is_empty();
		default:
			return false;
	}
}

String Variant::stringify() const {
	switch (type) {
		case NIL:
			return "<null>";
		case BOOL:
			return _bool ? "true" : "false";
		case INT:
			return itos(_int);
		case FLOAT:
			return stringify_double(_float);
		case STRING:
			return *_box<String>();
		case STRING_NAME:
			return String(*_box<StringName>());
		case OBJECT: {
			if (!_object) {
				return "<Object#null>";
			}
			Object *object = operator Object *();
			// Here a pointer was stored but its id no longer resolves, which is what separates a
			// freed object from the null case above.
			return object ? object->to_string() : String("<Freed Object>");
		}
		case CALLABLE: {
			const Callable &c = *_box<Callable>();
			// A custom callable supplies its own text; the others are printed as class and method,
			// as in Node::run.
			if (c.is_custom()) {
				return c.get_custom()->get_as_text();
			}
			Object *object = c.get_object();
			return object ? object->get_class() + "::" + String(c.get_method()) : String("null::null");
		}
		case SIGNAL: {
			const Signal &s = *_box<Signal>();
			Object *object = s.get_object();
			return object ? object->get_class() + "::[signal]" + String(s.get_name()) : String("null::[signal]");
		}
		case DICTIONARY: {
			const Dictionary &d = *_box<Dictionary>();
			if (d.is_empty()) {
				return "{  }";
			}
			String out = "{ ";
			Array keys = d.keys();
			for (int64_t i = 0; i < keys.size(); i++) {
				if (i > 0) {
					out += ", ";
				}
				const Variant &key = keys[i];
				// String keys are quoted, but values are printed through plain stringify(): key
				// "a" with value "b" gives { "a": b }.
				String key_text = key.get_type() == STRING ? "\"" + String(key) + "\"" : key.stringify();
				out += key_text + ": " + d[key].stringify();
			}
			return out + " }";
		}
		case ARRAY:
		case PACKED_BYTE_ARRAY:
		case PACKED_STRING_ARRAY: {
			Array a = operator Array();
			String out = "[";
			for (int64_t i = 0; i < a.size(); i++) {
				if (i > 0) {
					out += ", ";
				}
				// Quotes appear only for strings in a generic ARRAY: the elements x and y print as
				// ["x", "y"] there and as [x, y] from a PACKED_STRING_ARRAY.
				out += a[i].get_type() == STRING && type == ARRAY ? "\"" + String(a[i]) + "\"" : a[i].stringify();
			}
			return out + "]";
		}
		default:
			return "";
	}
}

// Only dictionaries and arrays are duplicated, with p_deep passed on to them. For other types an
// ordinary copy is returned.
Variant Variant::duplicate(bool p_deep) const {
	switch (type) {
		case DICTIONARY:
			return _box<Dictionary>()->duplicate(p_deep);
		case ARRAY:
			return _box<Array>()->duplicate(p_deep);
		default:
			return *this;
	}
}

uint32_t Variant::hash() const {
	switch (type) {
		case BOOL:
			return _bool ? 1 : 0;
		case INT:
			// Folds the high half into the low half so that both affect the result. 4294967296 has
			// a high half of 1 and a low half of 0, so it hashes to 1, the same as the integer 1.
			return uint32_t(_int ^ (_int >> 32));
		case FLOAT:
			return uint32_t(std::hash<double>()(_float));
		case OBJECT:
			// Uses the stored id without resolving it, so the hash does not change when the object
			// is freed.
			return uint32_t(_object_id ^ (_object_id >> 32));
		default:
			// Hashing the text gives a String and a StringName with the same characters the same
			// hash, in line with operator==.
			return uint32_t(stringify().hash());
	}
}

String Variant::get_type_name(Variant::Type p_type) {
	switch (p_type) {
		case NIL:
			return "Nil";
		case BOOL:
			return "bool";
		case INT:
			return "int";
		case FLOAT:
			return "float";
		case STRING:
			return "String";
		case STRING_NAME:
			return "StringName";
		case OBJECT:
			return "Object";
		case CALLABLE:
			return "Callable";
		case SIGNAL:
			return "Signal";
		case DICTIONARY:
			return "Dictionary";
		case ARRAY:
			return "Array";
		case PACKED_BYTE_ARRAY:
			return "PackedByteArray";
		case PACKED_STRING_ARRAY:
			return "PackedStringArray";
		default:
			return "";
	}
}

// Any type converts to itself and to NIL. A null may stand in for an object, but nothing else
// turns into one.
bool Variant::can_convert_strict(Variant::Type p_from, Variant::Type p_to) {
	if (p_from == p_to || p_to == NIL) {
		return true;
	}
	if (p_to == OBJECT) {
		return p_from == NIL;
	}
	if (is_number(p_from) && is_number(p_to)) {
		return true;
	}
	if (is_text(p_from) && is_text(p_to)) {
		return true;
	}
	bool from_list = p_from == ARRAY || p_from == PACKED_BYTE_ARRAY || p_from == PACKED_STRING_ARRAY;
	bool to_list = p_to == ARRAY || p_to == PACKED_BYTE_ARRAY || p_to == PACKED_STRING_ARRAY;
	// One side must be the generic ARRAY: PACKED_BYTE_ARRAY to ARRAY is allowed, PACKED_BYTE_ARRAY
	// to PACKED_STRING_ARRAY is not.
	return from_list && to_list && (p_from == ARRAY || p_to == ARRAY);
}

// Adds STRING as a target for every type, since stringify() can print them: DICTIONARY to STRING
// passes here but not in the strict check.
bool Variant::can_convert(Variant::Type p_from, Variant::Type p_to) {
	return can_convert_strict(p_from, p_to) || p_to == STRING;
}

} // namespace godot
