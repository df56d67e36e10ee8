/*
 * Builds the array, dictionary and packed containers on standard vectors. Array and Dictionary
 * hold a shared pointer to their data, so a plain copy refers to the same elements and duplicate
 * is needed for an independent one; the packed arrays own their vector and copy by value. The
 * element type of a typed array is enforced by element_fits, which assign, set and push_back ask
 * before they write. A bad index is reported by get and set, but throws in the bracket operators.
 * Byte arrays can also be compressed with zlib, and the caller has to remember the unpacked size.
 */
#include <godot_cpp/core/error_macros.hpp>
#include <godot_cpp/variant/array.hpp>
#include <godot_cpp/variant/dictionary.hpp>
#include <godot_cpp/variant/packed_byte_array.hpp>
#include <godot_cpp/variant/packed_string_array.hpp>
#include <godot_cpp/variant/variant.hpp>

#include <godot_cpp/classes/object.hpp>

#include <algorithm>
#include <utility>
#include <vector>

#include <zlib.h>

namespace godot {

// A typed_builtin of NIL means the array is untyped, and the class name counts only for OBJECT.
// Because the type lives beside the items, all arrays that share this Data share the type too.
struct Array::Data {
	std::vector<Variant> items;
	Variant::Type typed_builtin = Variant::NIL;
	StringName typed_class_name;
};

namespace {

bool element_fits(const Variant &p_value, Variant::Type p_type, const StringName &p_class_name) {
	if (p_type == Variant::NIL) {
		return true;
	}
	// An object array accepts NIL and null objects as empty slots. A real object has to be of the
	// named class or derive from it.
	if (p_type == Variant::OBJECT) {
		if (p_value.get_type() == Variant::NIL) {
			return true;
		}
		Object *object = p_value;
		return p_value.get_type() == Variant::OBJECT && (object == nullptr || object->is_class(p_class_name));
	}
	// Other types have to match exactly. An INT offered to a FLOAT array is refused, not
	// converted.
	return p_value.get_type() == p_type;
}

} // namespace

Array::Array() :
		_p(std::make_shared<Data>()) {}
Array::Array(const Array &p_from) = default;
// The type is set while the array is still empty, as set_typed demands, and the elements then pass
// through the check in assign. If one of them does not fit, the result is typed but empty.
Array::Array(const Array &p_base, int64_t p_type, const StringName &p_class_name, const Variant &) :
		_p(std::make_shared<Data>()) {
	set_typed(uint32_t(p_type), p_class_name, Variant());
	assign(p_base);
}
Array::Array(const PackedByteArray &p_from) :
		Array() {
	for (int64_t i = 0; i < p_from.size(); i++) {
		_p->items.push_back(Variant(p_from[i]));
	}
}
Array::Array(const PackedStringArray &p_from) :
		Array() {
	for (int64_t i = 0; i < p_from.size(); i++) {
		_p->items.push_back(Variant(p_from[i]));
	}
}
// The pointer is copied rather than moved, so the source keeps a valid Data. The methods use _p
// without a null check and rely on that.
Array::Array(Array &&p_other) :
		_p(p_other._p) {}
Array::Array(std::initializer_list<Variant> p_init) :
		Array() {
	_p->items.assign(p_init.begin(), p_init.end());
}
Array::~Array() {}

int64_t Array::size() const { return int64_t(_p->items.size()); }
bool Array::is_empty() const { return _p->items.empty(); }
void Array::clear() { _p->items.clear(); }

// The items are gathered in a local vector and moved in at the end, so a single misfit leaves the
// old contents in place and self-assignment works. The target keeps its own element type and does
// not take over the source's.
void Array::assign(const Array &p_array) {
	std::vector<Variant> items;
	for (const Variant &v : p_array._p->items) {
		ERR_FAIL_COND_MSG(!element_fits(v, _p->typed_builtin, _p->typed_class_name), "Unable to convert array element to the array's type.");
		items.push_back(v);
	}
	_p->items = std::move(items);
}

// Negative indexes do not count from the end here: anything outside 0 to size - 1 is reported and
// gives NIL.
Variant Array::get(int64_t p_index) const {
	ERR_FAIL_COND_V(p_index < 0 || p_index >= size(), Variant());
	return _p->items[size_t(p_index)];
}

void Array::set(int64_t p_index, const Variant &p_value) {
	ERR_FAIL_COND(p_index < 0 || p_index >= size());
	ERR_FAIL_COND_MSG(!element_fits(p_value, _p->typed_builtin, _p->typed_class_name), "Attempted to set a value of the wrong type into a typed array.");
	_p->items[size_t(p_index)] = p_value;
}

void Array::push_back(const Variant &p_value) {
	ERR_FAIL_COND_MSG(!element_fits(p_value, _p->typed_builtin, _p->typed_class_name), "Attempted to push_back a value of the wrong type into a typed array.");
	_p->items.push_back(p_value);
}

void Array::append(const Variant &p_value) { push_back(p_value); }

void Array::append_array(const Array &p_array) {
	// Looping over a copy allows an array to be appended to itself, since push_back may move the
	// storage under the loop. The elements are checked one by one, so a misfit is left out while
	// the others still go in.
	for (const Variant &v : std::vector<Variant>(p_array._p->items)) {
		push_back(v);
	}
}

// Growing adds NIL items at the end. The size must not be negative, because the cast to size_t
// would turn it into a huge one.
int64_t Array::resize(int64_t p_size) {
	_p->items.resize(size_t(p_size));
	return OK;
}

void Array::remove_at(int64_t p_position) {
	ERR_FAIL_COND(p_position < 0 || p_position >= size());
	_p->items.erase(_p->items.begin() + p_position);
}

// Removes only the first equal element; a value that is not there changes nothing.
void Array::erase(const Variant &p_value) {
	int64_t at = find(p_value);
	if (at >= 0) {
		remove_at(at);
	}
}

Variant Array::front() const {
	ERR_FAIL_COND_V_MSG(is_empty(), Variant(), "Can't take value from empty array.");
	return _p->items.front();
}

Variant Array::back() const {
	ERR_FAIL_COND_V_MSG(is_empty(), Variant(), "Can't take value from empty array.");
	return _p->items.back();
}

// A negative p_from starts the search at 0 instead of counting from the end. The result is -1 when
// nothing matches.
int64_t Array::find(const Variant &p_what, int64_t p_from) const {
	for (int64_t i = std::max<int64_t>(0, p_from); i < size(); i++) {
		if (_p->items[size_t(i)] == p_what) {
			return i;
		}
	}
	return -1;
}

bool Array::has(const Variant &p_value) const { return find(p_value) >= 0; }

// Unlike front and back, the two pop methods treat an empty array as normal and return NIL without
// an error.
Variant Array::pop_back() {
	if (is_empty()) {
		return Variant();
	}
	Variant v = _p->items.back();
	_p->items.pop_back();
	return v;
}

Variant Array::pop_front() {
	if (is_empty()) {
		return Variant();
	}
	Variant v = _p->items.front();
	_p->items.erase(_p->items.begin());
	return v;
}

// Copies the Data behind the pointer, not the pointer, so the result has its own items and the
// same element type. With p_deep each item is then replaced by its own deep duplicate.
Array Array::duplicate(bool p_deep) const {
	Array out;
	*out._p = *_p;
	if (p_deep) {
		for (Variant &v : out._p->items) {
			v = v.duplicate(true);
		}
	}
	return out;
}

bool Array::is_typed() const { return _p->typed_builtin != Variant::NIL; }

bool Array::is_same_typed(const Array &p_array) const {
	return _p->typed_builtin == p_array._p->typed_builtin && _p->typed_class_name == p_array._p->typed_class_name;
}

int64_t Array::get_typed_builtin() const { return _p->typed_builtin; }
StringName Array::get_typed_class_name() const { return _p->typed_class_name; }

void Array::set_typed(uint32_t p_type, const StringName &p_class_name, const Variant &) {
	// Refusing a filled array means that existing items need no check against the new type.
	ERR_FAIL_COND_MSG(!is_empty(), "Type can only be set when array is empty.");
	_p->typed_builtin = Variant::Type(p_type);
	_p->typed_class_name = p_class_name;
}

// A negative index becomes a huge size_t in the cast, so at throws for it just as it does past the
// end.
const Variant &Array::operator[](int64_t p_index) const { return _p->items.at(size_t(p_index)); }
// This hands out the slot itself, and a write through it does not pass element_fits. Callers of a
// typed array have to keep to its type.
Variant &Array::operator[](int64_t p_index) { return _p->items.at(size_t(p_index)); }
// Two arrays on the same Data are equal without a look at the items. The element types are not
// compared.
bool Array::operator==(const Array &p_other) const { return _p == p_other._p || _p->items == p_other._p->items; }
bool Array::operator!=(const Array &p_other) const { return !(*this == p_other); }
Array &Array::operator=(const Array &p_other) = default;
Array &Array::operator=(Array &&p_other) {
	_p = p_other._p;
	return *this;
}

// Pairs stay in the order in which their keys were first added, and keys and values return them in
// that order. Each lookup walks the list from the start.
struct Dictionary::Data {
	std::vector<std::pair<Variant, Variant>> items;

	std::pair<Variant, Variant> *find(const Variant &p_key) {
		for (auto &item : items) {
			// The types are compared before the values, so 1 and 1.0 are two separate keys
			// whatever the == of Variant says about them.
			if (item.first.get_type() == p_key.get_type() && item.first == p_key) {
				return &item;
			}
		}
		return nullptr;
	}
};

Dictionary::Dictionary() :
		_p(std::make_shared<Data>()) {}
Dictionary::Dictionary(const Dictionary &p_from) = default;
Dictionary::Dictionary(Dictionary &&p_other) :
		_p(p_other._p) {}
Dictionary::~Dictionary() {}

int64_t Dictionary::size() const { return int64_t(_p->items.size()); }
bool Dictionary::is_empty() const { return _p->items.empty(); }
void Dictionary::clear() { _p->items.clear(); }
bool Dictionary::has(const Variant &p_key) const { return _p->find(p_key) != nullptr; }

bool Dictionary::erase(const Variant &p_key) {
	auto *item = _p->find(p_key);
	if (!item) {
		return false;
	}
	// The item points into the vector's storage, so its distance from data() is its index: the
	// third pair gives 2. The pairs behind it move up and keep their order.
	_p->items.erase(_p->items.begin() + (item - _p->items.data()));
	return true;
}

Array Dictionary::keys() const {
	Array out;
	for (const auto &item : _p->items) {
		out.push_back(item.first);
	}
	return out;
}

Array Dictionary::values() const {
	Array out;
	for (const auto &item : _p->items) {
		out.push_back(item.second);
	}
	return out;
}

Dictionary Dictionary::duplicate(bool p_deep) const {
	Dictionary out;
	*out._p = *_p;
	if (p_deep) {
		for (auto &item : out._p->items) {
			// Only the values are duplicated in depth; the keys stay as they were copied.
			item.second = item.second.duplicate(true);
		}
	}
	return out;
}

// A missing key gives the default and is not added to the dictionary.
Variant Dictionary::get(const Variant &p_key, const Variant &p_default) const {
	auto *item = _p->find(p_key);
	return item ? item->second : p_default;
}

bool Dictionary::set(const Variant &p_key, const Variant &p_value) {
	(*this)[p_key] = p_value;
	return true;
}

// A const dictionary cannot take a new key, so a missing one reads as a shared NIL that outlives
// the call.
const Variant &Dictionary::operator[](const Variant &p_key) const {
	static const Variant nil;
	auto *item = _p->find(p_key);
	return item ? item->second : nil;
}

// A missing key is added with NIL, so even reading through this form can grow the dictionary. The
// reference holds only until a later insert or erase moves the pairs.
Variant &Dictionary::operator[](const Variant &p_key) {
	auto *item = _p->find(p_key);
	if (item) {
		return item->second;
	}
	_p->items.emplace_back(p_key, Variant());
	return _p->items.back().second;
}

bool Dictionary::operator==(const Dictionary &p_other) const { return _p == p_other._p || _p->items == p_other._p->items; }
bool Dictionary::operator!=(const Dictionary &p_other) const { return !(*this == p_other); }
Dictionary &Dictionary::operator=(const Dictionary &p_other) = default;
Dictionary &Dictionary::operator=(Dictionary &&p_other) {
	_p = p_other._p;
	return *this;
}

PackedByteArray::PackedByteArray() {}
PackedByteArray::PackedByteArray(const PackedByteArray &p_from) = default;
PackedByteArray::PackedByteArray(const Array &p_from) {
	for (int64_t i = 0; i < p_from.size(); i++) {
		// Only the low eight bits survive, here as in set and push_back: 256 becomes 0, 300
		// becomes 44 and -1 becomes 255.
		_data.push_back(uint8_t(int64_t(p_from[i])));
	}
}
PackedByteArray::PackedByteArray(PackedByteArray &&p_other) = default;
PackedByteArray::PackedByteArray(std::initializer_list<uint8_t> p_init) :
		_data(p_init) {}
PackedByteArray::~PackedByteArray() {}

int64_t PackedByteArray::size() const { return int64_t(_data.size()); }
bool PackedByteArray::is_empty() const { return _data.empty(); }
void PackedByteArray::set(int64_t p_index, int64_t p_value) {
	ERR_FAIL_COND(p_index < 0 || p_index >= size());
	_data[size_t(p_index)] = uint8_t(p_value);
}
bool PackedByteArray::push_back(int64_t p_value) {
	_data.push_back(uint8_t(p_value));
	return true;
}
bool PackedByteArray::append(int64_t p_value) { return push_back(p_value); }
void PackedByteArray::append_array(const PackedByteArray &p_array) {
	// The tail is copied first because a vector must not insert a range of its own elements, which
	// is what appending an array to itself would ask for.
	std::vector<uint8_t> tail = p_array._data;
	_data.insert(_data.end(), tail.begin(), tail.end());
}
int64_t PackedByteArray::resize(int64_t p_new_size) {
	_data.resize(size_t(p_new_size));
	return OK;
}
void PackedByteArray::clear() { _data.clear(); }

PackedByteArray PackedByteArray::slice(int64_t p_begin, int64_t p_end) const {
	int64_t n = size();
	// Negative positions count from the end, and both are then limited to 0 to n. With five bytes,
	// slice(-3, -1) gives b = 2 and e = 4, so bytes 2 and 3 are returned; slice(4, 2) is empty.
	int64_t b = std::clamp<int64_t>(p_begin < 0 ? n + p_begin : p_begin, 0, n);
	int64_t e = std::clamp<int64_t>(p_end < 0 ? n + p_end : p_end, 0, n);
	PackedByteArray out;
	if (e > b) {
		out._data.assign(_data.begin() + b, _data.begin() + e);
	}
	return out;
}

// Text ends at the first zero byte, since the string is built from c_str.
String PackedByteArray::get_string_from_ascii() const {
	std::string s(_data.begin(), _data.end());
	return String(s.c_str());
}

String PackedByteArray::get_string_from_utf8() const {
	// The length is passed along because the bytes carry no terminator of their own.
	return String::utf8(reinterpret_cast<const char *>(_data.data()), size());
}

// Mode 1 is the engine's DEFLATE: a zlib stream.
PackedByteArray PackedByteArray::compress(int64_t p_compression_mode) const {
	ERR_FAIL_COND_V_MSG(p_compression_mode != 1, PackedByteArray(), "Only DEFLATE compression is simulated.");
	// compressBound gives the largest size the result can have. compress2 then writes the real
	// length into out_size, and the second resize cuts the buffer down to it.
	uLongf out_size = compressBound(uLong(_data.size()));
	PackedByteArray out;
	out.resize(int64_t(out_size));
	compress2(out.ptrw(), &out_size, _data.data(), uLong(_data.size()), Z_BEST_COMPRESSION);
	out.resize(int64_t(out_size));
	return out;
}

// The caller must give the exact unpacked size. For 100 bytes of content, a buffer of 80 makes
// uncompress fail, and one of 120 succeeds but sets out_size to 100, which the comparison refuses.
// Both cases give an empty array.
PackedByteArray PackedByteArray::decompress(int64_t p_buffer_size, int64_t p_compression_mode) const {
	ERR_FAIL_COND_V_MSG(p_compression_mode != 1, PackedByteArray(), "Only DEFLATE compression is simulated.");
	PackedByteArray out;
	out.resize(p_buffer_size);
	uLongf out_size = uLongf(p_buffer_size);
	int result = uncompress(out.ptrw(), &out_size, _data.data(), uLong(_data.size()));
	ERR_FAIL_COND_V_MSG(result != Z_OK || int64_t(out_size) != p_buffer_size, PackedByteArray(), "Decompression failed.");
	return out;
}

const uint8_t *PackedByteArray::ptr() const { return _data.data(); }
// The pointer is borrowed and holds only until the array changes its size.
uint8_t *PackedByteArray::ptrw() { return _data.data(); }
const uint8_t &PackedByteArray::operator[](int64_t p_index) const { return _data.at(size_t(p_index)); }
uint8_t &PackedByteArray::operator[](int64_t p_index) { return _data.at(size_t(p_index)); }
bool PackedByteArray::operator==(const PackedByteArray &p_other) const { return _data == p_other._data; }
bool PackedByteArray::operator!=(const PackedByteArray &p_other) const { return _data != p_other._data; }
PackedByteArray &PackedByteArray::operator=(const PackedByteArray &p_other) = default;
PackedByteArray &PackedByteArray::operator=(PackedByteArray &&p_other) = default;

PackedStringArray::PackedStringArray() {}
PackedStringArray::PackedStringArray(const PackedStringArray &p_from) = default;
PackedStringArray::PackedStringArray(const Array &p_from) {
	for (int64_t i = 0; i < p_from.size(); i++) {
		_data.push_back(p_from[i].operator String());
	}
}
PackedStringArray::PackedStringArray(PackedStringArray &&p_other) = default;
PackedStringArray::PackedStringArray(std::initializer_list<String> p_init) :
		_data(p_init) {}
PackedStringArray::~PackedStringArray() {}

int64_t PackedStringArray::size() const { return int64_t(_data.size()); }
bool PackedStringArray::is_empty() const { return _data.empty(); }
void PackedStringArray::set(int64_t p_index, const String &p_value) {
	ERR_FAIL_COND(p_index < 0 || p_index >= size());
	_data[size_t(p_index)] = p_value;
}
bool PackedStringArray::push_back(const String &p_value) {
	_data.push_back(p_value);
	return true;
}
bool PackedStringArray::append(const String &p_value) { return push_back(p_value); }
void PackedStringArray::append_array(const PackedStringArray &p_array) {
	// As with bytes, the copy allows an array to be appended to itself.
	std::vector<String> tail = p_array._data;
	_data.insert(_data.end(), tail.begin(), tail.end());
}
int64_t PackedStringArray::resize(int64_t p_new_size) {
	_data.resize(size_t(p_new_size));
	return OK;
}
void PackedStringArray::clear() { _data.clear(); }
bool PackedStringArray::has(const String &p_value) const { return find(p_value) >= 0; }
int64_t PackedStringArray::find(const String &p_value, int64_t p_from) const {
	for (int64_t i = std::max<int64_t>(0, p_from); i < size(); i++) {
		if (_data[size_t(i)] == p_value) {
			return i;
		}
	}
	return -1;
}
// A zero follows the UTF-8 bytes of each string, the last one included. {"a", "bc"} becomes the
// five bytes 97, 0, 98, 99, 0, and an empty string adds just its zero.
PackedByteArray PackedStringArray::to_byte_array() const {
	PackedByteArray out;
	for (const String &s : _data) {
		out.append_array(s.to_utf8_buffer());
		out.push_back(0);
	}
	return out;
}
const String *PackedStringArray::ptr() const { return _data.data(); }
String *PackedStringArray::ptrw() { return _data.data(); }
const String &PackedStringArray::operator[](int64_t p_index) const { return _data.at(size_t(p_index)); }
String &PackedStringArray::operator[](int64_t p_index) { return _data.at(size_t(p_index)); }
bool PackedStringArray::operator==(const PackedStringArray &p_other) const { return _data == p_other._data; }
bool PackedStringArray::operator!=(const PackedStringArray &p_other) const { return _data != p_other._data; }
PackedStringArray &PackedStringArray::operator=(const PackedStringArray &p_other) = default;
PackedStringArray &PackedStringArray::operator=(PackedStringArray &&p_other) = default;

} // namespace godot
