/*
 * Runs the WebSocket connections and matches their messages with the receives the core asks for.
 * Each frame polls the sockets and collects events, then delivers them, then answers receives
 * asked for by those callbacks. A message goes to the oldest waiting receive, or is buffered until
 * one is asked for. A socket closed by the other side stays in the map, so its buffered messages
 * can still be read until websocket_close().
 */
#include "godot_pal.h"

#include <stdexcept>

#include <godot_cpp/classes/tls_options.hpp>

#include "glimra/json/utf.h"
#include "glimra/pal/callback_rule.h"
#include "platform/engine_clock.h"
#include "string_conversion.h"

namespace GlimraGodot {

using GlimraSDK::PAL::deliver_success;
using GlimraSDK::PAL::report_failure;

namespace {

constexpr int32_t inbound_buffer_bytes = 1048576;
constexpr int64_t closing_grace_msec = 3000;
const char *const closed_text = "websocket closed";

} // namespace

void GodotPAL::websocket_open(std::u16string_view p_url, std::u16string_view, std::function<void(uint32_t)> p_on_open,
		GlimraSDK::PAL::FailureCallback p_on_error) {
	if (is_shut_down) {
		return;
	}
	auto socket = std::make_shared<Socket>();
	socket->peer.instantiate();
	socket->peer->set_inbound_buffer_size(inbound_buffer_bytes);
	socket->on_open = std::move(p_on_open);
	socket->on_error = std::move(p_on_error);
	if (socket->peer->connect_to_url(routed_url(p_url), godot::TLSOptions::client()) != godot::OK) {
		report_failure(socket->on_error, std::runtime_error("unable to connect websocket"));
		return;
	}
	// Ids start at 1, and a refused connection uses none up. on_open comes from a later pump,
	// since the peer connects only while polled.
	sockets[next_socket_id++] = std::move(socket);
}

void GodotPAL::websocket_send(uint32_t p_socket_id, std::u16string_view p_message, std::function<void()> p_on_sent,
		GlimraSDK::PAL::FailureCallback p_on_error) {
	if (is_shut_down) {
		return;
	}
	const auto found = sockets.find(p_socket_id);
	// opened is set by the pump, so sending fails until a pump has seen the connection open.
	if (found == sockets.end() || !found->second->opened || found->second->closed) {
		report_failure(p_on_error, std::runtime_error("websocket is not open"));
		return;
	}
	if (found->second->peer->send_text(to_godot_string(p_message)) != godot::OK) {
		report_failure(p_on_error, std::runtime_error("unable to send websocket message"));
		return;
	}
	// Sent means that the engine's peer took the message, not that the other side has it.
	deliver_success(p_on_sent, p_on_error);
}

void GodotPAL::websocket_receive(uint32_t p_socket_id, int32_t p_timeout_seconds,
		std::function<void(std::u16string_view)> p_on_message, GlimraSDK::PAL::FailureCallback p_on_error) {
	if (is_shut_down) {
		return;
	}
	const auto found = sockets.find(p_socket_id);
	if (found == sockets.end()) {
		report_failure(p_on_error, std::runtime_error(closed_text));
		return;
	}
	Socket &socket = *found->second;
	// A timeout below 1 gives the deadline 0, which means no limit. 10 seconds asked for at 5000
	// give 15000. The factor is widened first because 2147484 seconds in milliseconds no longer
	// fit 32 bits.
	const int64_t deadline = p_timeout_seconds >= 1 ? engine_ticks_msec() + int64_t(p_timeout_seconds) * 1000 : 0;
	socket.waiters.push_back(RecvWaiter{ std::move(p_on_message), std::move(p_on_error), deadline });
	// On a closed socket without messages it goes on, so that the receive fails instead of
	// waiting.
	if (socket.messages.empty() && !socket.closed) {
		return;
	}
	// Answered at once, but never inside another socket callback: a handler that asks for the
	// next message would otherwise nest one call deeper for every message of a burst.
	answerable_receives.push_back(p_socket_id);
	if (!is_delivering) {
		is_delivering = true;
		answer_receives();
		is_delivering = false;
	}
}

// A handler that asks again only adds an id to the queue, so three buffered messages take three
// rounds of this loop, not three nested calls. By its turn the socket may be gone or its waiter
// answered, so each id is looked up afresh.
void GodotPAL::answer_receives() {
	while (!answerable_receives.empty() && !is_shut_down) {
		const auto found = sockets.find(answerable_receives.front());
		answerable_receives.pop_front();
		if (found == sockets.end() || found->second->waiters.empty()) {
			continue;
		}
		const std::shared_ptr<Socket> socket = found->second;
		if (socket->messages.empty() && !socket->closed) {
			continue;
		}
		// Taken out before the callback, which may add waiters and so move the vector's memory.
		RecvWaiter waiter = std::move(socket->waiters.front());
		socket->waiters.erase(socket->waiters.begin());
		// Buffered messages go first: a closed socket fails a receive only when none is left.
		if (socket->messages.empty()) {
			report_failure(waiter.on_error, std::runtime_error(closed_text));
			continue;
		}
		// Moved into a local, so the view given to the callback holds even if the callback closes
		// this socket.
		const std::u16string message = std::move(socket->messages.front());
		socket->messages.pop_front();
		deliver_success(waiter.on_message, waiter.on_error, std::u16string_view(message));
	}
}

void GodotPAL::websocket_close(uint32_t p_socket_id, std::function<void()> p_on_closed,
		GlimraSDK::PAL::FailureCallback p_on_error) {
	if (is_shut_down) {
		return;
	}
	const auto found = sockets.find(p_socket_id);
	if (found != sockets.end()) {
		const std::shared_ptr<Socket> socket = found->second;
		// Erased before the waiters are failed, so a callback that asks this id for another
		// message gets the closed error instead of joining the list being emptied.
		sockets.erase(found);
		if (socket->peer->get_ready_state() != godot::WebSocketPeer::STATE_CLOSED) {
			socket->peer->close(1000, "normal closure");
			closing_peers.push_back(ClosingPeer{ socket->peer, engine_ticks_msec() + closing_grace_msec });
		}
		while (!socket->waiters.empty()) {
			RecvWaiter waiter = std::move(socket->waiters.front());
			socket->waiters.erase(socket->waiters.begin());
			report_failure(waiter.on_error, std::runtime_error(closed_text));
		}
	}
	// An unknown or already closed id also ends in success.
	deliver_success(p_on_closed, p_on_error);
}

// The closing handshake advances only while the peer is polled, so the peer outlives its socket
// here. One closed at 5000 is kept through 8000 and dropped by the first pump after that, answered
// or not.
void GodotPAL::pump_closing_peers(int64_t p_now) {
	if (closing_peers.empty()) {
		return;
	}
	std::vector<ClosingPeer> still_closing;
	for (ClosingPeer &closing : closing_peers) {
		closing.peer->poll();
		if (closing.peer->get_ready_state() != godot::WebSocketPeer::STATE_CLOSED && closing.deadline_msec >= p_now) {
			still_closing.push_back(std::move(closing));
		}
	}
	closing_peers = std::move(still_closing);
}

void GodotPAL::pump_sockets(int64_t p_now) {
	pump_closing_peers(p_now);
	for (auto &entry : sockets) {
		collect_socket_events(entry.first, entry.second, p_now);
	}
	// A socket that never connected leaves the map before its callback runs; the event's own
	// pointer keeps the callbacks alive until then.
	for (const SocketEvent &event : socket_events) {
		if (event.kind == SocketEvent::ConnectFailed) {
			sockets.erase(event.socket_id);
		}
	}
	// Callbacks run after the walk, so they may open and close sockets freely.
	is_delivering = true;
	for (SocketEvent &event : socket_events) {
		if (is_shut_down) {
			break;
		}
		deliver(event);
	}
	// is_delivering is still set, so a receive asked for in these callbacks joins the queue this
	// call empties.
	answer_receives();
	is_delivering = false;
	socket_events.clear();
}

// The order matters: packets are handed out before a close or a timeout fails the waiters left
// over, so a receive whose time has just run out still gets a message that is already here.
void GodotPAL::collect_socket_events(uint32_t p_id, const std::shared_ptr<Socket> &p_socket, int64_t p_now) {
	// Moves the waiter into the event, so no second event can answer the same receive.
	auto to_oldest_waiter = [&](SocketEvent::Kind p_kind) -> SocketEvent & {
		SocketEvent &event = socket_events.emplace_back(p_kind, p_id, p_socket);
		event.waiter = std::move(p_socket->waiters.front());
		p_socket->waiters.erase(p_socket->waiters.begin());
		return event;
	};
	p_socket->peer->poll();
	const godot::WebSocketPeer::State state = p_socket->peer->get_ready_state();
	if (!p_socket->opened && state == godot::WebSocketPeer::STATE_OPEN) {
		p_socket->opened = true;
		socket_events.emplace_back(SocketEvent::Opened, p_id, p_socket);
	}
	while (p_socket->peer->get_available_packet_count() > 0) {
		godot::PackedByteArray packet = p_socket->peer->get_packet();
		// A waiter here means that nothing is buffered, since websocket_receive() serves buffered
		// messages first; handing the packet over directly therefore keeps the order of arrival.
		if (!p_socket->waiters.empty()) {
			to_oldest_waiter(SocketEvent::Message).packet = std::move(packet);
		} else {
			p_socket->messages.push_back(GlimraSDK::utf8_to_utf16_lossy(byte_text(packet)));
		}
	}
	// The flag makes this run once per socket. If the socket had opened and no receive waits,
	// nothing is reported now; the next receive finds the flag.
	if (state == godot::WebSocketPeer::STATE_CLOSED && !p_socket->closed) {
		p_socket->closed = true;
		if (!p_socket->opened) {
			std::string text = "websocket connection failed";
			const godot::String reason = p_socket->peer->get_close_reason();
			if (!reason.is_empty()) {
				text += ": " + std::string(reason.utf8().get_data());
			}
			socket_events.emplace_back(SocketEvent::ConnectFailed, p_id, p_socket).failure = std::move(text);
		}
		while (!p_socket->waiters.empty()) {
			to_oldest_waiter(SocketEvent::ReceiveFailed).failure = closed_text;
		}
	}
	// Deadline 0 is skipped. A deadline of 15000 fails in the first pump whose clock reads more
	// than that.
	for (auto waiter = p_socket->waiters.begin(); waiter != p_socket->waiters.end();) {
		if (waiter->deadline_msec != 0 && waiter->deadline_msec < p_now) {
			SocketEvent &event = socket_events.emplace_back(SocketEvent::ReceiveFailed, p_id, p_socket);
			event.waiter = std::move(*waiter);
			event.failure = "websocket receive timed out";
			waiter = p_socket->waiters.erase(waiter);
		} else {
			++waiter;
		}
	}
}

// Opened and ConnectFailed use the callbacks given to websocket_open(), the other two those of the
// receive itself.
void GodotPAL::deliver(SocketEvent &p_event) {
	switch (p_event.kind) {
		case SocketEvent::Opened:
			deliver_success(p_event.socket->on_open, p_event.socket->on_error, p_event.socket_id);
			break;
		case SocketEvent::Message:
			GlimraSDK::utf8_to_utf16_lossy(byte_text(p_event.packet), received_text);
			deliver_success(p_event.waiter.on_message, p_event.waiter.on_error, std::u16string_view(received_text));
			break;
		case SocketEvent::ReceiveFailed:
			report_failure(p_event.waiter.on_error, std::runtime_error(p_event.failure));
			break;
		case SocketEvent::ConnectFailed:
			report_failure(p_event.socket->on_error, std::runtime_error(p_event.failure));
			break;
	}
}

} // namespace GlimraGodot
