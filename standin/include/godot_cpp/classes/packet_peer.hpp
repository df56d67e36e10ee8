/*
 * Splits packet transfer in two: callers use the public methods, while a concrete peer supplies
 * the behaviour through protected hooks.
 */
#pragma once

#include <godot_cpp/classes/global_constants.hpp>
#include <godot_cpp/classes/ref.hpp>
#include <godot_cpp/classes/ref_counted.hpp>
#include <godot_cpp/core/class_db.hpp>
#include <godot_cpp/variant/packed_byte_array.hpp>
#include <godot_cpp/variant/variant.hpp>

namespace godot {

// The packet side of a peer; the concrete peer answers for it.
class PacketPeer : public RefCounted {
	GDEXTENSION_CLASS(PacketPeer, RefCounted)

protected:
	// The four hooks are pure virtual, so a derived peer must override all of them before it can
	// be instantiated.
	virtual PackedByteArray _standin_get_packet() = 0;
	virtual Error _standin_put_packet(const PackedByteArray &p_buffer) = 0;
	virtual Error _standin_get_packet_error() const = 0;
	virtual int32_t _standin_get_available_packet_count() const = 0;

public:
	PackedByteArray get_packet();
	Error put_packet(const PackedByteArray &p_buffer);
	Error get_packet_error() const;
	int32_t get_available_packet_count() const;
};

} // namespace godot
