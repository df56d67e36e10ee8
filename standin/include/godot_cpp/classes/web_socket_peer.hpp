/*
 * Declares a WebSocket client as a packet peer whose connection data sits behind a pointer to a
 * separately defined type. Packets pass through protected overrides of PacketPeer hooks, while
 * connecting, polling, closing and the buffer settings are public methods.
 */
#pragma once

#include <memory>

#include <godot_cpp/classes/global_constants.hpp>
#include <godot_cpp/classes/packet_peer.hpp>
#include <godot_cpp/classes/ref.hpp>
#include <godot_cpp/classes/tls_options.hpp>
#include <godot_cpp/core/class_db.hpp>
#include <godot_cpp/variant/packed_string_array.hpp>
#include <godot_cpp/variant/string.hpp>

namespace standin::internal {
// Only declared here, so including this header doesn't pull in the client's definition.
struct WebSocketClient;
}

namespace godot {

class WebSocketPeer : public PacketPeer {
	GDEXTENSION_CLASS(WebSocketPeer, PacketPeer)

	std::unique_ptr<standin::internal::WebSocketClient> client;

protected:
	PackedByteArray _standin_get_packet() override;
	Error _standin_put_packet(const PackedByteArray &p_buffer) override;
	Error _standin_get_packet_error() const override;
	int32_t _standin_get_available_packet_count() const override;

public:
	enum WriteMode {
		WRITE_MODE_TEXT = 0,
		WRITE_MODE_BINARY = 1,
	};

	enum State {
		STATE_CONNECTING = 0,
		STATE_OPEN = 1,
		STATE_CLOSING = 2,
		STATE_CLOSED = 3,
	};

	Error connect_to_url(const String &p_url, const Ref<TLSOptions> &p_tls_client_options = nullptr);
	// The default of 1 equals WRITE_MODE_BINARY, so a call without a mode asks for a binary
	// message.
	Error send(const PackedByteArray &p_message, WebSocketPeer::WriteMode p_write_mode = (WebSocketPeer::WriteMode)1);
	Error send_text(const String &p_message);
	bool was_string_packet() const;
	void poll();
	void close(int32_t p_code = 1000, const String &p_reason = String());
	String get_requested_url() const;
	WebSocketPeer::State get_ready_state() const;
	int32_t get_close_code() const;
	String get_close_reason() const;
	PackedStringArray get_supported_protocols() const;
	void set_supported_protocols(const PackedStringArray &p_protocols);
	PackedStringArray get_handshake_headers() const;
	void set_handshake_headers(const PackedStringArray &p_protocols);
	int32_t get_inbound_buffer_size() const;
	void set_inbound_buffer_size(int32_t p_buffer_size);
	int32_t get_outbound_buffer_size() const;
	void set_outbound_buffer_size(int32_t p_buffer_size);
	void set_max_queued_packets(int32_t p_buffer_size);
	int32_t get_max_queued_packets() const;

	// Constructor and destructor must be defined where WebSocketClient is complete, because
	// unique_ptr needs the full type to delete it; a destructor defaulted inside the class would
	// fail to compile in files that see only the declaration.
	WebSocketPeer();
	~WebSocketPeer();
};

} // namespace godot

VARIANT_ENUM_CAST(WebSocketPeer::WriteMode);
VARIANT_ENUM_CAST(WebSocketPeer::State);
