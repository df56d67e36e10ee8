/*
 * Declares a list whose elements sit behind a shared pointer, so a change made through one copy is
 * seen through the others. Data is left incomplete, which shared_ptr permits, and so a forward
 * declaration of Variant is enough here.
 */
#pragma once

#include <cstdint>
#include <initializer_list>
#include <memory>

#include <godot_cpp/core/defs.hpp>
#include <godot_cpp/variant/string_name.hpp>

namespace godot {

class PackedByteArray;
class PackedStringArray;
class Variant;

// A list of Variants shared by every copy, as the engine's Array is.
class Array {
	struct Data;
	std::shared_ptr<Data> _p;

public:
	Array();
	Array(const Array &p_from);
	Array(const Array &p_base, int64_t p_type, const StringName &p_class_name, const Variant &p_script);
	Array(const PackedByteArray &p_from);
	Array(const PackedStringArray &p_from);
	Array(Array &&p_other);
	Array(std::initializer_list<Variant> p_init);
	~Array();

	int64_t size() const;
	bool is_empty() const;
	void clear();
	void assign(const Array &p_array);
	Variant get(int64_t p_index) const;
	void set(int64_t p_index, const Variant &p_value);
	void push_back(const Variant &p_value);
	void append(const Variant &p_value);
	void append_array(const Array &p_array);
	int64_t resize(int64_t p_size);
	void remove_at(int64_t p_position);
	void erase(const Variant &p_value);
	Variant front() const;
	Variant back() const;
	int64_t find(const Variant &p_what, int64_t p_from = 0) const;
	bool has(const Variant &p_value) const;
	Variant pop_back();
	Variant pop_front();
	// The way to get a list that changes on its own. With p_deep false, arrays and dictionaries
	// nested inside are still shared with the source.
	Array duplicate(bool p_deep = false) const;
	bool is_typed() const;
	bool is_same_typed(const Array &p_array) const;
	int64_t get_typed_builtin() const;
	StringName get_typed_class_name() const;
	void set_typed(uint32_t p_type, const StringName &p_class_name, const Variant &p_script);

	const Variant &operator[](int64_t p_index) const;
	Variant &operator[](int64_t p_index);
	bool operator==(const Array &p_other) const;
	bool operator!=(const Array &p_other) const;
	Array &operator=(const Array &p_other);
	Array &operator=(Array &&p_other);

	// The comma fold pushes the arguments from left to right, so make(1, "a") returns two elements
	// with 1 first, and make() returns an empty array. Variant must be complete where this is
	// instantiated.
	template <typename... Args>
	static Array make(Args... p_args) {
		Array array;
		(array.push_back(Variant(p_args)), ...);
		return array;
	}
};

} // namespace godot
