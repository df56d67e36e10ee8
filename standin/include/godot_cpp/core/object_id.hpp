/*
 * Wraps a 64-bit object id in a small value type that converts to and from plain integers. Zero
 * means no object, and the top bit marks a ref-counted one.
 */
#pragma once

#include <cstdint>

#include <godot_cpp/core/defs.hpp>

namespace godot {

class ObjectID {
	uint64_t id = 0;

public:
	// For example, 0x8000000000000005 has bit 63 set and counts as ref-counted, while 5 does not.
	_FORCE_INLINE_ bool is_ref_counted() const { return (id & (uint64_t(1) << 63)) != 0; }
	_FORCE_INLINE_ bool is_valid() const { return id != 0; }
	_FORCE_INLINE_ bool is_null() const { return id == 0; }
	_FORCE_INLINE_ operator uint64_t() const { return id; }
	_FORCE_INLINE_ operator int64_t() const { return int64_t(id); }
	_FORCE_INLINE_ bool operator==(const ObjectID &p_id) const { return id == p_id.id; }
	_FORCE_INLINE_ bool operator!=(const ObjectID &p_id) const { return id != p_id.id; }
	_FORCE_INLINE_ bool operator<(const ObjectID &p_id) const { return id < p_id.id; }
	_FORCE_INLINE_ void operator=(int64_t p_int64) { id = uint64_t(p_int64); }
	_FORCE_INLINE_ void operator=(uint64_t p_uint64) { id = p_uint64; }
	_FORCE_INLINE_ ObjectID() {}
	// Explicit, so an integer argument doesn't silently become an id, though assignment accepts
	// one.
	_FORCE_INLINE_ explicit ObjectID(const uint64_t p_id) { id = p_id; }
	_FORCE_INLINE_ explicit ObjectID(const int64_t p_id) { id = uint64_t(p_id); }
};

} // namespace godot
