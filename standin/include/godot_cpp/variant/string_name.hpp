/*
 * Wraps one String by value and declares the conversions, queries and comparisons that let it
 * stand for a name. Equality is declared against Variant, String and StringName separately, so a
 * mixed comparison finds an exact overload, while ordering exists between two StringNames only.
 * Concatenation and substr give back a plain String, which has to be converted again before it
 * serves as a name.
 */
#pragma once

#include <godot_cpp/variant/string.hpp>

namespace godot {

// An interned name; here simply a String with the engine's set of conversions.
class StringName {
	String _name;

	// Gives String direct access to _name, which no public member hands out by reference.
	friend class String;

public:
	StringName();
	StringName(const StringName &p_from);
	StringName(const String &p_from);
	StringName(StringName &&p_other);
	StringName(const char *p_from, bool p_static = false);
	StringName(const wchar_t *p_from);
	StringName(const char16_t *p_from);
	StringName(const char32_t *p_from);
	~StringName();

	int64_t length() const;
	bool begins_with(const String &p_text) const;
	bool is_empty() const;
	bool contains(const String &p_what) const;
	String substr(int64_t p_from, int64_t p_len = -1) const;
	int64_t find(const String &p_what, int64_t p_from = 0) const;
	int64_t hash() const;

	bool operator==(const Variant &p_other) const;
	bool operator!=(const Variant &p_other) const;
	bool operator!() const;
	bool operator==(const String &p_other) const;
	bool operator!=(const String &p_other) const;
	String operator+(const String &p_other) const;
	bool operator==(const StringName &p_other) const;
	bool operator!=(const StringName &p_other) const;
	bool operator<(const StringName &p_other) const;
	bool operator<=(const StringName &p_other) const;
	bool operator>(const StringName &p_other) const;
	bool operator>=(const StringName &p_other) const;
	String operator+(const StringName &p_other) const;
	StringName &operator=(const StringName &p_other);
	StringName &operator=(StringName &&p_other);
};

} // namespace godot
