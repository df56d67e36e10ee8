/*
 * Declares an array of String with its own std::vector per instance, so copies are independent of
 * each other. It mirrors the interface of PackedByteArray and adds searching by value.
 */
#pragma once

#include <cstdint>
#include <initializer_list>
#include <vector>

#include <godot_cpp/core/defs.hpp>
#include <godot_cpp/variant/packed_byte_array.hpp>
#include <godot_cpp/variant/string.hpp>

namespace godot {

class Array;

class PackedStringArray {
	// The pointer arithmetic in end() needs String to be complete, so its header is included here,
	// while string.hpp only forward declares this class to avoid a cycle.
	std::vector<String> _data;

public:
	PackedStringArray();
	PackedStringArray(const PackedStringArray &p_from);
	PackedStringArray(const Array &p_from);
	PackedStringArray(PackedStringArray &&p_other);
	PackedStringArray(std::initializer_list<String> p_init);
	~PackedStringArray();

	int64_t size() const;
	bool is_empty() const;
	void set(int64_t p_index, const String &p_value);
	bool push_back(const String &p_value);
	bool append(const String &p_value);
	void append_array(const PackedStringArray &p_array);
	int64_t resize(int64_t p_new_size);
	void clear();
	bool has(const String &p_value) const;
	int64_t find(const String &p_value, int64_t p_from = 0) const;
	PackedByteArray to_byte_array() const;

	const String *ptr() const;
	String *ptrw();
	const String &operator[](int64_t p_index) const;
	String &operator[](int64_t p_index);
	// Both pointers are equal for an empty array, so a range-based loop does nothing; growing the
	// array may invalidate them.
	const String *begin() const { return _data.data(); }
	const String *end() const { return _data.data() + _data.size(); }

	bool operator==(const PackedStringArray &p_other) const;
	bool operator!=(const PackedStringArray &p_other) const;
	PackedStringArray &operator=(const PackedStringArray &p_other);
	PackedStringArray &operator=(PackedStringArray &&p_other);
};

} // namespace godot
