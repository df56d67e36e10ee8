#pragma once

#include <chrono>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include <godot_cpp/classes/http_client.hpp>
#include <godot_cpp/classes/ref.hpp>
#include <godot_cpp/classes/web_socket_peer.hpp>
#include <godot_cpp/variant/packed_byte_array.hpp>
#include <godot_cpp/variant/packed_string_array.hpp>
#include <godot_cpp/variant/string.hpp>

#include "glimra/glimra_sdk.h"

namespace GlimraGodot {

// The core's platform layer on the engine: HTTPClient, WebSocketPeer, user://
// files, the engine clock and its output. Everything runs on the main thread
// and advances only from pump(), once per frame.
class GodotPAL : public GlimraSDK::PAL::PlatformAbstractionLayer, public std::enable_shared_from_this<GodotPAL> {
public:
	struct HttpJob;
	struct Socket;
	struct RecvWaiter;

	// Where each log line goes besides the engine's output: the level and the text without prefix.
	using LogSink = std::function<void(uint8_t, const godot::String &)>;
	// Whether the sink has anybody to give a line to that the output would not show.
	using LogListenerCheck = std::function<bool()>;

	// With a simulator port, the service's hosts are glimra-sim on loopback and files are kept apart.
	explicit GodotPAL(LogSink p_log_sink = {}, LogListenerCheck p_has_log_listener = {}, int32_t p_simulator_port = 0) :
			log_sink(std::move(p_log_sink)),
			has_log_listener(std::move(p_has_log_listener)),
			simulator_port(p_simulator_port) {}
	~GodotPAL() override;
	GodotPAL(const GodotPAL &) = delete;
	GodotPAL &operator=(const GodotPAL &) = delete;

	void pump();
	// From here on nothing is called back and every operation but log does nothing.
	void shut_down();

	void web_request(GlimraSDK::RequestVerb p_verb, std::u16string_view p_url, std::u16string_view p_content_type,
			std::u16string_view p_client_id, std::u16string_view p_authorization, std::u16string_view p_body,
			std::function<void(const GlimraSDK::WebRequestResult &)> p_on_result,
			GlimraSDK::PAL::FailureCallback p_on_error) override;
	void delayed_call(int32_t p_delay_ms, std::function<void()> p_on_fire,
			GlimraSDK::PAL::FailureCallback p_on_error) override;
	void read_file(std::u16string_view p_file_name, std::function<void(std::u16string_view)> p_on_content,
			GlimraSDK::PAL::FailureCallback p_on_error) override;
	void write_file(std::u16string_view p_file_name, std::u16string_view p_content, std::function<void()> p_on_done,
			GlimraSDK::PAL::FailureCallback p_on_error) override;
	void log(uint8_t p_level, std::u16string_view p_message, std::function<void()> p_on_done,
			GlimraSDK::PAL::FailureCallback p_on_error) override;
	bool shows_log_level(uint8_t p_level) const override;
	// The engine's ticks, which a test build's manual clock steps.
	std::chrono::steady_clock::time_point steady_now() const override;
	void websocket_open(std::u16string_view p_url, std::u16string_view p_sub_protocol,
			std::function<void(uint32_t)> p_on_open, GlimraSDK::PAL::FailureCallback p_on_error) override;
	void websocket_send(uint32_t p_socket_id, std::u16string_view p_message, std::function<void()> p_on_sent,
			GlimraSDK::PAL::FailureCallback p_on_error) override;
	void websocket_receive(uint32_t p_socket_id, int32_t p_timeout_seconds,
			std::function<void(std::u16string_view)> p_on_message, GlimraSDK::PAL::FailureCallback p_on_error) override;
	void websocket_close(uint32_t p_socket_id, std::function<void()> p_on_closed,
			GlimraSDK::PAL::FailureCallback p_on_error) override;

	struct HttpJob {
		godot::Ref<godot::HTTPClient> client;
		godot::String host;
		int32_t port = 0;
		bool use_tls = false;
		godot::String path;
		int32_t method = 0;
		godot::PackedStringArray headers;
		godot::PackedByteArray request_body;
		bool request_sent = false;
		uint64_t deadline_msec = 0;
		godot::PackedByteArray response_body;
		// The answer's Content-Length, or -1; the engine's client forgets it when the connection ends.
		int64_t promised_body_bytes = -1;
		std::function<void(const GlimraSDK::WebRequestResult &)> on_result;
		GlimraSDK::PAL::FailureCallback on_error;
		bool done = false;
		bool failed = false;
		std::string error_message;
		int32_t response_code = 0;

		// One step of the job's state machine; false when it should not step again this frame.
		bool step();
		bool read_body_chunk();
		void fail(const char *p_message);
		void finish();
	};

	struct RecvWaiter {
		std::function<void(std::u16string_view)> on_message;
		GlimraSDK::PAL::FailureCallback on_error;
		int64_t deadline_msec = 0;
	};

	struct Socket {
		godot::Ref<godot::WebSocketPeer> peer;
		bool opened = false;
		bool closed = false;
		std::function<void(uint32_t)> on_open;
		GlimraSDK::PAL::FailureCallback on_error;
		std::deque<std::u16string> messages;
		// The core keeps one receive waiting, so a short list that keeps its memory beats a deque,
		// which frees and allocates a block every few receives.
		std::vector<RecvWaiter> waiters;
	};

private:
	struct TimerEntry {
		int64_t deadline_msec;
		uint64_t sequence;
		std::function<void()> on_fire;
		GlimraSDK::PAL::FailureCallback on_error;
	};
	// What a socket tells the core in one frame, collected during the walk over the sockets.
	struct SocketEvent {
		enum Kind { Opened,
			Message,
			ReceiveFailed,
			ConnectFailed };

		SocketEvent(Kind p_kind, uint32_t p_socket_id, std::shared_ptr<Socket> p_socket) :
				kind(p_kind),
				socket_id(p_socket_id),
				socket(std::move(p_socket)) {}

		Kind kind;
		uint32_t socket_id;
		std::shared_ptr<Socket> socket;
		RecvWaiter waiter;
		godot::PackedByteArray packet;
		std::string failure;
	};
	struct ClosingPeer {
		godot::Ref<godot::WebSocketPeer> peer;
		int64_t deadline_msec;
	};

	void pump_timers(int64_t p_now);
	void pump_http_jobs();
	void pump_sockets(int64_t p_now);
	void collect_socket_events(uint32_t p_id, const std::shared_ptr<Socket> &p_socket, int64_t p_now);
	void deliver(SocketEvent &p_event);
	// Hands buffered messages to the receives asked for meanwhile, one after another.
	void answer_receives();
	void pump_closing_peers(int64_t p_now);
	godot::String routed_url(std::u16string_view p_url) const;
	godot::String user_path(std::u16string_view p_file_name) const;

	LogSink log_sink;
	LogListenerCheck has_log_listener;
	const int32_t simulator_port;
	bool is_shut_down = false;
	std::vector<std::shared_ptr<HttpJob>> http_jobs;
	std::vector<TimerEntry> timers;
	uint64_t timer_sequence = 0;
	std::map<uint32_t, std::shared_ptr<Socket>> sockets;
	std::vector<ClosingPeer> closing_peers;
	// Kept between frames so that delivering costs no allocation of its own.
	std::vector<SocketEvent> socket_events;
	// The text of the answer or message being delivered: one buffer for all, since each is read
	// only during its callback and the pump delivers one at a time.
	std::u16string received_text;
	uint32_t next_socket_id = 1;
	// Set while a socket callback runs; a receive asked for then is answered after it returns.
	bool is_delivering = false;
	// Sockets, by id, with a receive that a buffered message or the close can answer, in the order asked.
	std::deque<uint32_t> answerable_receives;
};

// An engine buffer's bytes as text, without a copy; bytes that are not UTF-8 become U+FFFD when it
// is converted.
inline std::string_view byte_text(const godot::PackedByteArray &p_bytes) {
	return std::string_view(reinterpret_cast<const char *>(p_bytes.ptr()), static_cast<size_t>(p_bytes.size()));
}

} // namespace GlimraGodot
