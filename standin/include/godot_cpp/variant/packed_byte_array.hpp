/*
 * Declares a byte array that keeps its data in its own std::vector, so a changed copy leaves the
 * source alone, unlike Array and Dictionary. Values are passed to the setters as int64_t but
 * stored as single bytes.
 */
#pragma once

#include <cstdint>
#include <initializer_list>
#include <vector>

#include <godot_cpp/core/defs.hpp>

namespace godot {

class Array;
class String;

// Bytes with value semantics, as the engine's packed arrays copy on write.
class PackedByteArray {
	std::vector<uint8_t> _data;

public:
	PackedByteArray();
	PackedByteArray(const PackedByteArray &p_from);
	PackedByteArray(const Array &p_from);
	PackedByteArray(PackedByteArray &&p_other);
	PackedByteArray(std::initializer_list<uint8_t> p_init);
	~PackedByteArray();

	int64_t size() const;
	bool is_empty() const;
	void set(int64_t p_index, int64_t p_value);
	bool push_back(int64_t p_value);
	bool append(int64_t p_value);
	void append_array(const PackedByteArray &p_array);
	int64_t resize(int64_t p_new_size);
	void clear();
	// The default p_end is the largest signed 32-bit value, so slice(4) runs to the end.
	PackedByteArray slice(int64_t p_begin, int64_t p_end = 2147483647) const;
	String get_string_from_ascii() const;
	String get_string_from_utf8() const;
	PackedByteArray compress(int64_t p_compression_mode = 0) const;
	// p_buffer_size is the uncompressed size, so it has to be kept beside the compressed bytes,
	// and the mode must match the one used to compress.
	PackedByteArray decompress(int64_t p_buffer_size, int64_t p_compression_mode = 0) const;

	const uint8_t *ptr() const;
	uint8_t *ptrw();
	const uint8_t &operator[](int64_t p_index) const;
	uint8_t &operator[](int64_t p_index);
	// With end(), allows range-based for loops; the array must not grow inside one, since the
	// vector may move its storage.
	const uint8_t *begin() const { return _data.data(); }
	const uint8_t *end() const { return _data.data() + _data.size(); }

	bool operator==(const PackedByteArray &p_other) const;
	bool operator!=(const PackedByteArray &p_other) const;
	PackedByteArray &operator=(const PackedByteArray &p_other);
	PackedByteArray &operator=(PackedByteArray &&p_other);
};

} // namespace godot
