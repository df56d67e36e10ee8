/*
 * Implements Godot's String and StringName on top of std::u32string, with one element for each
 * character. Text comes in through the decoders for Latin-1, UTF-8, UTF-16 and wide characters, is
 * worked on in that form, and leaves through the matching encoders. Searching, splitting, number
 * formatting and escaping are all built on the same storage. StringName wraps a String and
 * forwards to it, so names are compared by their text and not by a shared address.
 */
#include <godot_cpp/variant/packed_byte_array.hpp>
#include <godot_cpp/variant/packed_string_array.hpp>
#include <godot_cpp/variant/string.hpp>
#include <godot_cpp/variant/string_name.hpp>
#include <godot_cpp/variant/variant.hpp>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cwctype>

namespace godot {

namespace {

// Each byte becomes one character, so UTF-8 text passed this way turns "é" (C3 A9) into two
// characters. Text that may hold more than Latin-1 belongs in String::utf8(). Null gives an empty
// string.
std::u32string from_latin1(const char *p_from) {
	std::u32string out;
	for (; p_from && *p_from; ++p_from) {
		// Without the unsigned cast, a byte such as E9 would be negative where char is signed and
		// turn into 0xFFFFFFE9 instead of U+00E9.
		out.push_back(char32_t(static_cast<unsigned char>(*p_from)));
	}
	return out;
}

template <typename C>
std::u32string from_wide_units(const C *p_from) {
	std::u32string out;
	for (; p_from && *p_from; ++p_from) {
		out.push_back(char32_t(*p_from));
	}
	return out;
}

// A negative p_len means that the text ends at a zero unit. Otherwise exactly p_len units are
// read, zeros included.
std::u32string from_utf16(const char16_t *p_from, int64_t p_len) {
	std::u32string out;
	if (!p_from) {
		return out;
	}
	for (int64_t i = 0; p_len < 0 ? p_from[i] != 0 : i < p_len; i++) {
		char32_t c = p_from[i];
		// Looking one unit ahead stays in bounds: in the terminated case the current unit is not
		// zero, so the next is at worst the terminator.
		bool has_next = p_len < 0 ? p_from[i + 1] != 0 : i + 1 < p_len;
		if (c >= 0xD800 && c < 0xDC00 && has_next && p_from[i + 1] >= 0xDC00 && p_from[i + 1] < 0xE000) {
			// Joins a surrogate pair. D83D DE00 gives 0x10000 + (0x3D << 10) + 0x200 = 0x1F600. A
			// surrogate without its partner is passed on unchanged.
			c = 0x10000 + ((c - 0xD800) << 10) + (char32_t(p_from[i + 1]) - 0xDC00);
			i++;
		}
		out.push_back(c);
	}
	return out;
}

// Invalid sequences become U+FFFD, as the engine's decoder does.
std::u32string from_utf8(const char *p_from, int64_t p_len) {
	std::u32string out;
	if (!p_from) {
		return out;
	}
	size_t len = p_len < 0 ? std::char_traits<char>::length(p_from) : size_t(p_len);
	const unsigned char *s = reinterpret_cast<const unsigned char *>(p_from);
	size_t i = 0;
	// A zero byte ends the text even when p_len reaches further.
	while (i < len && s[i] != 0) {
		unsigned char c = s[i];
		int extra;
		char32_t cp;
		if (c < 0x80) {
			out.push_back(c);
			i++;
			continue;
		} else if ((c & 0xE0) == 0xC0) {
			// The lead byte tells how many bytes follow and supplies the top bits of the
			// character.
			extra = 1;
			cp = c & 0x1F;
		} else if ((c & 0xF0) == 0xE0) {
			extra = 2;
			cp = c & 0x0F;
		} else if ((c & 0xF8) == 0xF0) {
			extra = 3;
			cp = c & 0x07;
		} else {
			out.push_back(0xFFFD);
			i++;
			continue;
		}
		// The last byte of the sequence sits at i + extra and must lie inside the text, so a
		// sequence cut off at the end fails here before it is read.
		bool ok = i + extra < len;
		for (int k = 1; ok && k <= extra; k++) {
			if ((s[i + k] & 0xC0) != 0x80) {
				ok = false;
			} else {
				// Each following byte adds six bits. E2 82 AC starts with 2, becomes 0x82 and ends
				// as 0x20AC, the euro sign.
				cp = (cp << 6) | (s[i + k] & 0x3F);
			}
		}
		if (!ok) {
			out.push_back(0xFFFD);
			// Skips just the lead byte, so the bytes after it are examined afresh. E2 82 41 gives
			// two U+FFFD and then "A", and the valid letter is not lost.
			i++;
			continue;
		}
		out.push_back(cp);
		i += size_t(extra) + 1;
	}
	return out;
}

// Reverses from_utf8(): U+20AC falls in the three-byte range and is split into E2, 82 and AC.
void append_utf8(std::string &r_out, char32_t c) {
	if (c < 0x80) {
		r_out.push_back(char(c));
	} else if (c < 0x800) {
		r_out.push_back(char(0xC0 | (c >> 6)));
		r_out.push_back(char(0x80 | (c & 0x3F)));
	} else if (c < 0x10000) {
		r_out.push_back(char(0xE0 | (c >> 12)));
		r_out.push_back(char(0x80 | ((c >> 6) & 0x3F)));
		r_out.push_back(char(0x80 | (c & 0x3F)));
	} else {
		r_out.push_back(char(0xF0 | (c >> 18)));
		r_out.push_back(char(0x80 | ((c >> 12) & 0x3F)));
		r_out.push_back(char(0x80 | ((c >> 6) & 0x3F)));
		r_out.push_back(char(0x80 | (c & 0x3F)));
	}
}

std::string to_utf8(const std::u32string &p_s) {
	std::string out;
	for (char32_t c : p_s) {
		append_utf8(out, c);
	}
	return out;
}

bool is_space(char32_t c) {
	// Covers the space and the control characters below it, zero included. Wider blanks such as
	// U+00A0 do not count.
	return c <= 32;
}

} // namespace

String::String() {}
String::String(const String &p_from) = default;
String::String(const StringName &p_from) :
		_s(p_from._name._s) {}
String::String(String &&p_other) = default;
String::String(const char *p_from) :
		_s(from_latin1(p_from)) {}
String::String(const wchar_t *p_from) :
		_s(from_wide_units(p_from)) {}
String::String(const char16_t *p_from) :
		_s(from_utf16(p_from, -1)) {}
String::String(const char32_t *p_from) :
		_s(from_wide_units(p_from)) {}
String::~String() {}

int64_t String::length() const { return int64_t(_s.size()); }

String String::substr(int64_t p_from, int64_t p_len) const {
	// The check also keeps std::u32string::substr from throwing on a start past the end. A length
	// that reaches too far is cut at the end, and a negative one means the rest of the string.
	if (p_from < 0 || p_from >= length()) {
		return String();
	}
	String out;
	out._s = _s.substr(size_t(p_from), p_len < 0 ? std::u32string::npos : size_t(p_len));
	return out;
}

int64_t String::find(const String &p_what, int64_t p_from) const {
	// An empty search text is not found, whereas the standard find would report the start
	// position.
	if (p_from < 0 || p_what.is_empty()) {
		return -1;
	}
	size_t pos = _s.find(p_what._s, size_t(p_from));
	return pos == std::u32string::npos ? -1 : int64_t(pos);
}

int64_t String::rfind(const String &p_what, int64_t p_from) const {
	if (p_what.is_empty()) {
		return -1;
	}
	// p_from is the last position at which a match may start, and a negative value searches from
	// the end.
	size_t pos = _s.rfind(p_what._s, p_from < 0 ? std::u32string::npos : size_t(p_from));
	return pos == std::u32string::npos ? -1 : int64_t(pos);
}

bool String::begins_with(const String &p_text) const {
	return _s.compare(0, p_text._s.size(), p_text._s) == 0 && _s.size() >= p_text._s.size();
}

bool String::ends_with(const String &p_text) const {
	// The size is tested first, because the subtraction is unsigned and would wrap around for a
	// longer p_text.
	return _s.size() >= p_text._s.size() && _s.compare(_s.size() - p_text._s.size(), p_text._s.size(), p_text._s) == 0;
}

String String::replace(const String &p_what, const String &p_forwhat) const {
	// An empty p_what would match at the same spot forever, as start would not advance.
	if (p_what.is_empty()) {
		return *this;
	}
	String out;
	size_t start = 0;
	size_t pos;
	while ((pos = _s.find(p_what._s, start)) != std::u32string::npos) {
		out._s.append(_s, start, pos - start);
		out._s.append(p_forwhat._s);
		// The search continues behind the match in the source, so inserted text is not searched
		// again. Replacing "aa" with "b" in "aaa" gives "ba".
		start = pos + p_what._s.size();
	}
	out._s.append(_s, start, std::u32string::npos);
	return out;
}

PackedStringArray String::split(const String &p_delimiter, bool p_allow_empty, int64_t p_maxsplit) const {
	PackedStringArray out;
	size_t start = 0;
	while (true) {
		size_t pos = p_delimiter.is_empty() ? std::u32string::npos : _s.find(p_delimiter._s, start);
		// The last piece takes all that remains. With "a,b,c" and a p_maxsplit of 1, "a" is stored
		// first and the next round takes "b,c" whole. Zero or less means no limit, and an empty
		// delimiter yields the whole string as one piece.
		bool last = pos == std::u32string::npos || (p_maxsplit > 0 && out.size() == p_maxsplit);
		String part;
		part._s = _s.substr(start, last ? std::u32string::npos : pos - start);
		// Empty pieces that are dropped here do not count towards p_maxsplit, which looks at the
		// pieces stored.
		if (p_allow_empty || !part.is_empty()) {
			out.push_back(part);
		}
		if (last) {
			break;
		}
		start = pos + p_delimiter._s.size();
	}
	return out;
}

// This string is the separator, placed between the parts but not after the last.
String String::join(const PackedStringArray &p_parts) const {
	String out;
	for (int64_t i = 0; i < p_parts.size(); i++) {
		if (i > 0) {
			out._s += _s;
		}
		out._s += p_parts[i]._s;
	}
	return out;
}

String String::to_upper() const {
	String out = *this;
	for (char32_t &c : out._s) {
		// Maps character by character according to the C locale, so the length does not change.
		c = char32_t(std::towupper(wint_t(c)));
	}
	return out;
}

String String::to_lower() const {
	String out = *this;
	for (char32_t &c : out._s) {
		c = char32_t(std::towlower(wint_t(c)));
	}
	return out;
}

String String::left(int64_t p_length) const {
	if (p_length < 0) {
		// A negative length drops characters from the end: "hello".left(-2) keeps 3 and gives
		// "hel". The floor of 0 matters, since substr() reads a negative length as the rest of the
		// string.
		p_length = std::max<int64_t>(0, length() + p_length);
	}
	return substr(0, p_length);
}

String String::right(int64_t p_length) const {
	if (p_length < 0) {
		// A negative length drops characters from the start: "hello".right(-2) gives "llo".
		p_length = std::max<int64_t>(0, length() + p_length);
	}
	// Without this limit the start below would turn negative, and substr() would return an empty
	// string instead of the whole one.
	p_length = std::min(p_length, length());
	return substr(length() - p_length, p_length);
}

String String::strip_edges(bool p_left, bool p_right) const {
	size_t begin = 0;
	size_t end = _s.size();
	if (p_left) {
		while (begin < end && is_space(_s[begin])) {
			begin++;
		}
	}
	if (p_right) {
		// Stopping at begin keeps the length from going below zero when the string is all blanks.
		while (end > begin && is_space(_s[end - 1])) {
			end--;
		}
	}
	String out;
	out._s = _s.substr(begin, end - begin);
	return out;
}

int64_t String::hash() const {
	uint32_t h = 5381;
	for (char32_t c : _s) {
		// Multiplies by 33 and adds the character, wrapping at 32 bits. "a" gives 5381 * 33 + 97 =
		// 177670. The unsigned type keeps the returned value from being negative.
		h = ((h << 5) + h) + uint32_t(c);
	}
	return h;
}

bool String::is_empty() const { return _s.empty(); }
// An empty text counts as contained, unlike in find(), which returns -1 for it.
bool String::contains(const String &p_what) const { return _s.find(p_what._s) != std::u32string::npos; }

String String::uri_encode() const {
	static const char *hex = "0123456789ABCDEF";
	// Works on UTF-8 bytes, so a character outside ASCII takes several escapes: "é" becomes
	// %C3%A9. A space becomes %20 and a slash %2F.
	std::string in = to_utf8(_s);
	String out;
	for (unsigned char c : in) {
		if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '_' || c == '.' || c == '~') {
			out._s.push_back(c);
		} else {
			out._s.push_back('%');
			out._s.push_back(char32_t(hex[c >> 4]));
			out._s.push_back(char32_t(hex[c & 15]));
		}
	}
	return out;
}

String String::uri_decode() const {
	std::string in = to_utf8(_s);
	// Bytes are gathered first and decoded together at the end, since %C3%A9 forms a character
	// only as a pair.
	std::string out;
	auto hexval = [](char c) -> int {
		if (c >= '0' && c <= '9') {
			return c - '0';
		}
		if (c >= 'a' && c <= 'f') {
			return c - 'a' + 10;
		}
		if (c >= 'A' && c <= 'F') {
			return c - 'A' + 10;
		}
		return -1;
	};
	for (size_t i = 0; i < in.size(); i++) {
		// A percent sign without two hex digits behind it is kept as it stands. For "%41" the test
		// is 0 + 2 < 3, and the value is 4 * 16 + 1 = 65, "A".
		if (in[i] == '%' && i + 2 < in.size() && hexval(in[i + 1]) >= 0 && hexval(in[i + 2]) >= 0) {
			out.push_back(char(hexval(in[i + 1]) * 16 + hexval(in[i + 2])));
			i += 2;
		} else if (in[i] == '+') {
			out.push_back(' ');
		} else {
			out.push_back(in[i]);
		}
	}
	return String::utf8(out.c_str(), int64_t(out.size()));
}

String String::json_escape() const {
	// The backslash must be handled first. Later it would double the backslashes that the other
	// replacements add.
	return replace("\\", "\\\\").replace("\b", "\\b").replace("\f", "\\f").replace("\n", "\\n").replace("\r", "\\r").replace("\t", "\\t").replace("\v", "\\v").replace("\"", "\\\"");
}

// Accepts one optional sign followed by digits alone, with no blanks. The range is not checked, so
// a true result does not promise that the number fits 64 bits.
bool String::is_valid_int() const {
	if (_s.empty()) {
		return false;
	}
	size_t i = (_s[0] == '+' || _s[0] == '-') ? 1 : 0;
	// A sign by itself is not a number.
	if (i == _s.size()) {
		return false;
	}
	for (; i < _s.size(); i++) {
		if (_s[i] < '0' || _s[i] > '9') {
			return false;
		}
	}
	return true;
}

// Skips what comes before the first digit and stops at the first other character after it:
// "ab-12cd3" gives -12. Each minus before the digits flips the sign, and text without digits gives
// 0.
int64_t String::to_int() const {
	int64_t value = 0;
	int64_t sign = 1;
	bool started = false;
	for (char32_t c : _s) {
		if (c >= '0' && c <= '9') {
			started = true;
			value = value * 10 + int64_t(c - '0');
		} else if (c == '-' && !started) {
			sign = -sign;
		} else if (started) {
			break;
		}
	}
	return value * sign;
}

// Follows ascii(), so there is one byte for each character and no terminator.
PackedByteArray String::to_ascii_buffer() const {
	CharString cs = ascii();
	PackedByteArray out;
	out.resize(cs.length());
	for (int64_t i = 0; i < cs.length(); i++) {
		out[i] = uint8_t(cs[i]);
	}
	return out;
}

PackedByteArray String::to_utf8_buffer() const {
	std::string s = to_utf8(_s);
	PackedByteArray out;
	out.resize(int64_t(s.size()));
	for (size_t i = 0; i < s.size(); i++) {
		out[int64_t(i)] = uint8_t(s[i]);
	}
	return out;
}

String String::num(double p_number, int64_t p_decimals) {
	char buf[64];
	if (p_decimals < 0) {
		// Fourteen significant digits without trailing zeros: 0.1 gives "0.1", and large values
		// switch to an exponent, as in "1e+20".
		snprintf(buf, sizeof(buf), "%.14g", p_number);
	} else {
		// Fixed decimals, so 1.5 with two gives "1.50". Text longer than the buffer is cut off by
		// snprintf, not written past its end.
		snprintf(buf, sizeof(buf), "%.*f", int(p_decimals), p_number);
	}
	return String(buf);
}

String String::num_int64(int64_t p_number, int64_t p_base, bool p_capitalize_hex) {
	bool negative = p_number < 0;
	// Negated as unsigned, because the smallest int64_t has no positive counterpart and negating
	// it directly would overflow.
	uint64_t n = negative ? uint64_t(0) - uint64_t(p_number) : uint64_t(p_number);
	String out = num_uint64(int64_t(n), p_base, p_capitalize_hex);
	return negative ? "-" + out : out;
}

String String::num_uint64(int64_t p_number, int64_t p_base, bool p_capitalize_hex) {
	// The signed parameter carries the bits of an unsigned number, so -1 prints as
	// 18446744073709551615.
	uint64_t n = uint64_t(p_number);
	std::u32string digits;
	// Runs at least once, so that 0 prints as "0". p_base must be at least 2: zero would divide by
	// zero, and one would never reduce n.
	do {
		int d = int(n % uint64_t(p_base));
		// The lowest digit comes out first, so each is put in front. For 255 in base 16, 15 gives
		// "f", then 15 again, making "ff".
		digits.insert(digits.begin(), char32_t(d < 10 ? '0' + d : (p_capitalize_hex ? 'A' : 'a') + d - 10));
		n /= uint64_t(p_base);
	} while (n > 0);
	String out;
	out._s = digits;
	return out;
}

String String::chr(int64_t p_char) {
	String out;
	out._s.push_back(char32_t(p_char));
	return out;
}

String String::utf8(const char *p_from, int64_t p_len) {
	String out;
	out.parse_utf8(p_from, p_len);
	return out;
}

// Reports OK even for malformed text, since bad bytes have been replaced by U+FFFD.
Error String::parse_utf8(const char *p_from, int64_t p_len) {
	_s = from_utf8(p_from, p_len);
	return OK;
}

String String::utf16(const char16_t *p_from, int64_t p_len) {
	String out;
	out.parse_utf16(p_from, p_len);
	return out;
}

// The unnamed flag has no effect, and the result is OK whatever the input.
Error String::parse_utf16(const char16_t *p_from, int64_t p_len, bool) {
	_s = from_utf16(p_from, p_len);
	return OK;
}

CharString String::utf8() const {
	std::string s = to_utf8(_s);
	return CharString(s.data(), int64_t(s.size()));
}

CharString String::ascii() const {
	std::string s;
	for (char32_t c : _s) {
		// Characters up to 255 keep their value as one byte, and the rest become question marks.
		s.push_back(c < 256 ? char(c) : '?');
	}
	return CharString(s.data(), int64_t(s.size()));
}

Char16String String::utf16() const {
	std::u16string s;
	for (char32_t c : _s) {
		if (c >= 0x10000) {
			// Splits a character above U+FFFF into a surrogate pair. For U+1F600 the remainder is
			// 0xF600, which gives D83D from its upper bits and DE00 from its lower ten.
			s.push_back(char16_t(0xD800 + ((c - 0x10000) >> 10)));
			s.push_back(char16_t(0xDC00 + ((c - 0x10000) & 0x3FF)));
		} else {
			s.push_back(char16_t(c));
		}
	}
	return Char16String(s.data(), int64_t(s.size()));
}

Char32String String::utf32() const {
	return Char32String(_s.data(), int64_t(_s.size()));
}

CharWideString String::wide_string() const {
	std::wstring s(_s.begin(), _s.end());
	return CharWideString(s.data(), int64_t(s.size()));
}

String String::num_real(double p_num, bool p_trailing) {
	// Whole numbers keep a decimal point if asked: 3 gives "3.0" with p_trailing and "3" without.
	// 2.5 is "2.5" either way.
	if (std::floor(p_num) == p_num && p_trailing) {
		return num(p_num, 0) + ".0";
	}
	return num(p_num);
}

Error String::resize(int64_t p_size) {
	// p_size counts the terminator, as in the engine, so 6 leaves room for five characters, and 0
	// and 1 both give an empty string. New characters are zero.
	_s.resize(p_size > 0 ? size_t(p_size - 1) : 0);
	return OK;
}

// A Variant of another type is unequal without being converted, and that includes a StringName
// with the same text.
bool String::operator==(const Variant &p_other) const { return p_other.get_type() == Variant::STRING && *this == p_other.operator String(); }
bool String::operator!=(const Variant &p_other) const { return !(*this == p_other); }
bool String::operator!() const { return is_empty(); }
bool String::operator==(const String &p_other) const { return _s == p_other._s; }
bool String::operator!=(const String &p_other) const { return _s != p_other._s; }
// Orders by character value, so capitals come before small letters and no language rules apply.
bool String::operator<(const String &p_other) const { return _s < p_other._s; }
bool String::operator<=(const String &p_other) const { return _s <= p_other._s; }
bool String::operator>(const String &p_other) const { return _s > p_other._s; }
bool String::operator>=(const String &p_other) const { return _s >= p_other._s; }
String String::operator+(const String &p_other) const {
	String out = *this;
	out._s += p_other._s;
	return out;
}
bool String::operator==(const StringName &p_other) const { return _s == p_other._name._s; }
bool String::operator!=(const StringName &p_other) const { return _s != p_other._name._s; }
String String::operator+(const StringName &p_other) const { return *this + String(p_other); }
String &String::operator=(const String &p_other) = default;
String &String::operator=(String &&p_other) = default;
String &String::operator=(const char *p_str) { return *this = String(p_str); }
String &String::operator=(const wchar_t *p_str) { return *this = String(p_str); }
String &String::operator=(const char16_t *p_str) { return *this = String(p_str); }
String &String::operator=(const char32_t *p_str) { return *this = String(p_str); }
bool String::operator==(const char *p_str) const { return *this == String(p_str); }
bool String::operator==(const wchar_t *p_str) const { return *this == String(p_str); }
bool String::operator==(const char16_t *p_str) const { return *this == String(p_str); }
bool String::operator==(const char32_t *p_str) const { return *this == String(p_str); }
bool String::operator!=(const char *p_str) const { return !(*this == p_str); }
bool String::operator!=(const wchar_t *p_str) const { return !(*this == p_str); }
bool String::operator!=(const char16_t *p_str) const { return !(*this == p_str); }
bool String::operator!=(const char32_t *p_str) const { return !(*this == p_str); }
String String::operator+(const char *p_str) { return *this + String(p_str); }
String String::operator+(const wchar_t *p_str) { return *this + String(p_str); }
String String::operator+(const char16_t *p_str) { return *this + String(p_str); }
String String::operator+(const char32_t *p_str) { return *this + String(p_str); }
String String::operator+(char32_t p_char) {
	String out = *this;
	out._s.push_back(p_char);
	return out;
}
String &String::operator+=(const String &p_str) {
	_s += p_str._s;
	return *this;
}
String &String::operator+=(char32_t p_char) {
	_s.push_back(p_char);
	return *this;
}
String &String::operator+=(const char *p_str) { return *this += String(p_str); }
String &String::operator+=(const wchar_t *p_str) { return *this += String(p_str); }
String &String::operator+=(const char32_t *p_str) { return *this += String(p_str); }
const char32_t &String::operator[](int64_t p_index) const { return _s[size_t(p_index)]; }
// The index is not checked and must lie inside the string. The reference becomes invalid when the
// string grows.
char32_t &String::operator[](int64_t p_index) { return _s[size_t(p_index)]; }
const char32_t *String::ptr() const { return _s.c_str(); }
// Gives room for length() characters, so call resize() before writing more.
char32_t *String::ptrw() { return _s.data(); }

bool operator==(const char *p_chr, const String &p_str) { return p_str == p_chr; }
bool operator==(const wchar_t *p_chr, const String &p_str) { return p_str == p_chr; }
bool operator==(const char16_t *p_chr, const String &p_str) { return p_str == p_chr; }
bool operator==(const char32_t *p_chr, const String &p_str) { return p_str == p_chr; }
bool operator!=(const char *p_chr, const String &p_str) { return p_str != p_chr; }
bool operator!=(const wchar_t *p_chr, const String &p_str) { return p_str != p_chr; }
bool operator!=(const char16_t *p_chr, const String &p_str) { return p_str != p_chr; }
bool operator!=(const char32_t *p_chr, const String &p_str) { return p_str != p_chr; }
String operator+(const char *p_chr, const String &p_str) { return String(p_chr) + p_str; }
String operator+(const wchar_t *p_chr, const String &p_str) { return String(p_chr) + p_str; }
String operator+(const char16_t *p_chr, const String &p_str) { return String(p_chr) + p_str; }
String operator+(const char32_t *p_chr, const String &p_str) { return String(p_chr) + p_str; }
String operator+(char32_t p_char, const String &p_str) { return String::chr(p_char) + p_str; }
String itos(int64_t p_val) { return String::num_int64(p_val); }
// The cast keeps the bits, and num_uint64() turns them back into the unsigned value.
String uitos(uint64_t p_val) { return String::num_uint64(int64_t(p_val)); }
String rtos(double p_val) { return String::num(p_val); }

StringName::StringName() {}
StringName::StringName(const StringName &p_from) = default;
StringName::StringName(const String &p_from) :
		_name(p_from) {}
StringName::StringName(StringName &&p_other) = default;
// The unnamed flag is ignored. The text is read as Latin-1, as in the String constructor for const
// char *.
StringName::StringName(const char *p_from, bool) :
		_name(p_from) {}
StringName::StringName(const wchar_t *p_from) :
		_name(p_from) {}
StringName::StringName(const char16_t *p_from) :
		_name(p_from) {}
StringName::StringName(const char32_t *p_from) :
		_name(p_from) {}
StringName::~StringName() {}
int64_t StringName::length() const { return _name.length(); }
bool StringName::begins_with(const String &p_text) const { return _name.begins_with(p_text); }
bool StringName::is_empty() const { return _name.is_empty(); }
bool StringName::contains(const String &p_what) const { return _name.contains(p_what); }
String StringName::substr(int64_t p_from, int64_t p_len) const { return _name.substr(p_from, p_len); }
int64_t StringName::find(const String &p_what, int64_t p_from) const { return _name.find(p_what, p_from); }
// Equal to the hash of a String with the same text.
int64_t StringName::hash() const { return _name.hash(); }
// The Variant must hold a StringName, as one holding a String with the same text is unequal.
bool StringName::operator==(const Variant &p_other) const { return p_other.get_type() == Variant::STRING_NAME && *this == p_other.operator StringName(); }
bool StringName::operator!=(const Variant &p_other) const { return !(*this == p_other); }
bool StringName::operator!() const { return is_empty(); }
bool StringName::operator==(const String &p_other) const { return _name == p_other; }
bool StringName::operator!=(const String &p_other) const { return _name != p_other; }
String StringName::operator+(const String &p_other) const { return _name + p_other; }
bool StringName::operator==(const StringName &p_other) const { return _name == p_other._name; }
bool StringName::operator!=(const StringName &p_other) const { return _name != p_other._name; }
// Compares the text, so a map keyed by StringName, such as the connections of an object, is walked
// in text order.
bool StringName::operator<(const StringName &p_other) const { return _name < p_other._name; }
bool StringName::operator<=(const StringName &p_other) const { return _name <= p_other._name; }
bool StringName::operator>(const StringName &p_other) const { return _name > p_other._name; }
bool StringName::operator>=(const StringName &p_other) const { return _name >= p_other._name; }
String StringName::operator+(const StringName &p_other) const { return _name + p_other._name; }
StringName &StringName::operator=(const StringName &p_other) = default;
StringName &StringName::operator=(StringName &&p_other) = default;

} // namespace godot
