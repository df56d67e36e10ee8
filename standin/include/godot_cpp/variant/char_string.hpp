/*
 * Owns a character buffer that can be passed on as a C string. size() counts the terminator and
 * length() does not, while a default-constructed object has no buffer and gives 0 for both.
 */
#pragma once

#include <cstdint>
#include <vector>

#include <godot_cpp/classes/global_constants.hpp>
#include <godot_cpp/core/defs.hpp>

namespace godot {

// A NUL-terminated buffer of one character width, as String's converters return it.
class String;

template <typename T>
class CharStringT {
	std::vector<T> _data;

	friend class String;
	// The terminator is added after the copied characters, so three characters give a size() of 4
	// and a length() of 3.
	CharStringT(const T *p_data, int64_t p_length) :
			_data(p_data, p_data + p_length) { _data.push_back(T(0)); }

public:
	CharStringT() = default;
	CharStringT(const T *p_cstr) {
		// A null pointer ends the loop at once and is stored like an empty string, as a lone
		// terminator.
		for (; p_cstr && *p_cstr; ++p_cstr) {
			_data.push_back(*p_cstr);
		}
		_data.push_back(T(0));
	}

	_FORCE_INLINE_ int64_t size() const { return int64_t(_data.size()); }
	_FORCE_INLINE_ int64_t length() const { return _data.empty() ? 0 : int64_t(_data.size()) - 1; }
	_FORCE_INLINE_ const T *get_data() const {
		// Lets an object without a buffer still read as a terminated string; ptr() returns null in
		// that case.
		static const T empty = T(0);
		return _data.empty() ? &empty : _data.data();
	}
	_FORCE_INLINE_ const T *ptr() const { return _data.empty() ? nullptr : _data.data(); }
	_FORCE_INLINE_ T *ptrw() { return _data.empty() ? nullptr : _data.data(); }
	_FORCE_INLINE_ operator const T *() const { return get_data(); }
	_FORCE_INLINE_ T get(int64_t p_index) const { return _data[size_t(p_index)]; }
	_FORCE_INLINE_ void set(int64_t p_index, const T &p_elem) { _data[size_t(p_index)] = p_elem; }
	_FORCE_INLINE_ const T &operator[](int64_t p_index) const { return _data[size_t(p_index)]; }
	_FORCE_INLINE_ T &operator[](int64_t p_index) { return _data[size_t(p_index)]; }
	// p_size includes the terminator, so room for three characters takes 4. Added elements are
	// zero.
	Error resize(int64_t p_size) {
		_data.resize(size_t(p_size));
		return OK;
	}
};

typedef CharStringT<char> CharString;
typedef CharStringT<char16_t> Char16String;
typedef CharStringT<char32_t> Char32String;
typedef CharStringT<wchar_t> CharWideString;

} // namespace godot
