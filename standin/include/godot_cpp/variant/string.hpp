/*
 * Declares the text type and its conversions. Each element is one code point, so lengths and
 * positions count code points and not encoded bytes. Text in other encodings comes in through the
 * constructors, the static decoders and the parse methods, and goes out as CharStringT buffers
 * that own their memory. The free functions at the end cover C strings on the left of an operator
 * and the formatting of numbers.
 */
#pragma once

#include <cstdint>
#include <string>

#include <godot_cpp/classes/global_constants.hpp>
#include <godot_cpp/core/defs.hpp>
#include <godot_cpp/variant/char_string.hpp>

namespace godot {

class PackedByteArray;
class PackedStringArray;
class StringName;
class Variant;

// Unicode text held as UTF-32 code points, as the engine holds it.
class String {
	// The terminator is not part of this string's size, whereas CharStringT counts it in size().
	std::u32string _s;

	friend class StringName;

public:
	String();
	String(const String &p_from);
	String(const StringName &p_from);
	String(String &&p_other);
	// A bare nullptr fits all four pointer constructors equally and is ambiguous, so it needs a
	// typed pointer.
	String(const char *p_from);
	String(const wchar_t *p_from);
	String(const char16_t *p_from);
	String(const char32_t *p_from);
	~String();

	int64_t length() const;
	// With p_len at -1 the rest of the text is taken: substr(2) of "hello" gives "llo".
	String substr(int64_t p_from, int64_t p_len = -1) const;
	int64_t find(const String &p_what, int64_t p_from = 0) const;
	// The default p_from of -1 starts the backward search at the end.
	int64_t rfind(const String &p_what, int64_t p_from = -1) const;
	bool begins_with(const String &p_text) const;
	bool ends_with(const String &p_text) const;
	String replace(const String &p_what, const String &p_forwhat) const;
	// With p_allow_empty false, empty parts are dropped: "a::b::" split at "::" gives two parts
	// instead of three. A p_maxsplit of 0 sets no limit.
	PackedStringArray split(const String &p_delimiter = String(), bool p_allow_empty = true, int64_t p_maxsplit = 0) const;
	// The receiver is the separator: String(".").join() on "Node" and "Mode" gives "Node.Mode".
	String join(const PackedStringArray &p_parts) const;
	String to_upper() const;
	String to_lower() const;
	String left(int64_t p_length) const;
	String right(int64_t p_length) const;
	String strip_edges(bool p_left = true, bool p_right = true) const;
	int64_t hash() const;
	bool is_empty() const;
	bool contains(const String &p_what) const;
	String uri_encode() const;
	String uri_decode() const;
	String json_escape() const;
	bool is_valid_int() const;
	int64_t to_int() const;
	PackedByteArray to_ascii_buffer() const;
	PackedByteArray to_utf8_buffer() const;
	static String num(double p_number, int64_t p_decimals = -1);
	static String num_int64(int64_t p_number, int64_t p_base = 10, bool p_capitalize_hex = false);
	// The parameter is signed, so an unsigned value above the int64_t range arrives as a negative
	// number with the same bits.
	static String num_uint64(int64_t p_number, int64_t p_base = 10, bool p_capitalize_hex = false);
	static String chr(int64_t p_char);
	// Decodes bytes into a String, whereas the const member of the same name encodes. A p_len of
	// -1 reads up to the terminator.
	static String utf8(const char *p_from, int64_t p_len = -1);
	// Decodes into this object instead of returning a new one, which leaves the return value free
	// for an Error.
	Error parse_utf8(const char *p_from, int64_t p_len = -1);
	static String utf16(const char16_t *p_from, int64_t p_len = -1);
	Error parse_utf16(const char16_t *p_from, int64_t p_len = -1, bool p_default_little_endian = true);
	// The returned buffer owns its characters. A pointer taken from a temporary, as in
	// s.utf8().get_data(), is valid only until the end of the full expression, so store the
	// CharString first if the pointer is needed longer.
	CharString utf8() const;
	CharString ascii() const;
	Char16String utf16() const;
	Char32String utf32() const;
	CharWideString wide_string() const;
	static String num_real(double p_num, bool p_trailing = true);
	Error resize(int64_t p_size);

	bool operator==(const Variant &p_other) const;
	bool operator!=(const Variant &p_other) const;
	bool operator!() const;
	bool operator==(const String &p_other) const;
	bool operator!=(const String &p_other) const;
	bool operator<(const String &p_other) const;
	bool operator<=(const String &p_other) const;
	bool operator>(const String &p_other) const;
	bool operator>=(const String &p_other) const;
	String operator+(const String &p_other) const;
	bool operator==(const StringName &p_other) const;
	bool operator!=(const StringName &p_other) const;
	String operator+(const StringName &p_other) const;
	String &operator=(const String &p_other);
	String &operator=(String &&p_other);
	String &operator=(const char *p_str);
	String &operator=(const wchar_t *p_str);
	String &operator=(const char16_t *p_str);
	String &operator=(const char32_t *p_str);
	bool operator==(const char *p_str) const;
	bool operator==(const wchar_t *p_str) const;
	bool operator==(const char16_t *p_str) const;
	bool operator==(const char32_t *p_str) const;
	bool operator!=(const char *p_str) const;
	bool operator!=(const wchar_t *p_str) const;
	bool operator!=(const char16_t *p_str) const;
	bool operator!=(const char32_t *p_str) const;
	String operator+(const char *p_str);
	String operator+(const wchar_t *p_str);
	String operator+(const char16_t *p_str);
	String operator+(const char32_t *p_str);
	String operator+(char32_t p_char);
	String &operator+=(const String &p_str);
	String &operator+=(char32_t p_char);
	String &operator+=(const char *p_str);
	String &operator+=(const wchar_t *p_str);
	String &operator+=(const char32_t *p_str);
	const char32_t &operator[](int64_t p_index) const;
	// Gives direct access to the stored text, so a later change of length may leave the reference
	// dangling; the same goes for ptrw().
	char32_t &operator[](int64_t p_index);
	const char32_t *ptr() const;
	char32_t *ptrw();
};

// A member operator takes its left operand as a String, so these cover expressions that begin with
// a raw C string, such as "a" + s.
bool operator==(const char *p_chr, const String &p_str);
bool operator==(const wchar_t *p_chr, const String &p_str);
bool operator==(const char16_t *p_chr, const String &p_str);
bool operator==(const char32_t *p_chr, const String &p_str);
bool operator!=(const char *p_chr, const String &p_str);
bool operator!=(const wchar_t *p_chr, const String &p_str);
bool operator!=(const char16_t *p_chr, const String &p_str);
bool operator!=(const char32_t *p_chr, const String &p_str);
String operator+(const char *p_chr, const String &p_str);
String operator+(const wchar_t *p_chr, const String &p_str);
String operator+(const char16_t *p_chr, const String &p_str);
String operator+(const char32_t *p_chr, const String &p_str);
String operator+(char32_t p_char, const String &p_str);
String itos(int64_t p_val);
// Takes the full unsigned range, so values above 9223372036854775807 need not pass through a
// signed type as they would with itos.
String uitos(uint64_t p_val);
String rtos(double p_val);

} // namespace godot
