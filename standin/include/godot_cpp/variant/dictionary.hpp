/*
 * Declares a map from Variant to Variant behind a shared pointer to an incomplete type, so forward
 * declarations of Array and Variant are enough here.
 */
#pragma once

#include <cstdint>
#include <memory>

#include <godot_cpp/core/defs.hpp>

namespace godot {

class Array;
class Variant;

// Key/value pairs in insertion order, shared by every copy as the engine's Dictionary is.
class Dictionary {
	struct Data;
	std::shared_ptr<Data> _p;

public:
	Dictionary();
	Dictionary(const Dictionary &p_from);
	Dictionary(Dictionary &&p_other);
	~Dictionary();

	int64_t size() const;
	bool is_empty() const;
	void clear();
	bool has(const Variant &p_key) const;
	bool erase(const Variant &p_key);
	Array keys() const;
	Array values() const;
	// Plain copies share their entries, so this is how to get a separate map; nested containers
	// are copied only with p_deep.
	Dictionary duplicate(bool p_deep = false) const;
	// Returns p_default for a missing key and does not insert it.
	Variant get(const Variant &p_key, const Variant &p_default) const;
	bool set(const Variant &p_key, const Variant &p_value);

	const Variant &operator[](const Variant &p_key) const;
	Variant &operator[](const Variant &p_key);
	bool operator==(const Dictionary &p_other) const;
	bool operator!=(const Dictionary &p_other) const;
	Dictionary &operator=(const Dictionary &p_other);
	Dictionary &operator=(Dictionary &&p_other);
};

} // namespace godot
