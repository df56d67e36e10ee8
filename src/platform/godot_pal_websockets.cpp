#include "godot_pal.h"

#include <stdexcept>

#include <godot_cpp/classes/tls_options.hpp>

#include "development_hosts.h"
#include "pal/callback_rule.h"
#include "string_conversion.h"

namespace GlimraGodot {

using GlimraSDK::PAL::deliver_success;
using GlimraSDK::PAL::report_failure;

namespace {

constexpr int32_t inbound_buffer_bytes = 1048576;
constexpr int64_t closing_grace_msec = 3000;
const char *const closed_text = "websocket closed";

} // namespace

void GodotPAL::websocket_open(std::u16string_view p_url, std::u16string_view, std::function<void(int32_t)> p_on_open,
		GlimraSDK::PAL::FailureCallback p_on_error) {
	if (is_shut_down) {
		return;
	}
	auto socket = std::make_shared<Socket>();
	socket->peer.instantiate();
	socket->peer->set_inbound_buffer_size(inbound_buffer_bytes);
	socket->on_open = std::move(p_on_open);
	socket->on_error = std::move(p_on_error);
	if (socket->peer->connect_to_url(to_development_host(to_godot_string(p_url)), godot::TLSOptions::client()) != godot::OK) {
		report_failure(socket->on_error, std::runtime_error("unable to connect websocket"));
		return;
	}
	sockets[next_socket_id++] = std::move(socket);
}

void GodotPAL::websocket_send(uint32_t p_socket_id, std::u16string_view p_message, std::function<void()> p_on_sent,
		GlimraSDK::PAL::FailureCallback p_on_error) {
	if (is_shut_down) {
		return;
	}
	const auto found = sockets.find(static_cast<int32_t>(p_socket_id));
	if (found == sockets.end() || !found->second->opened || found->second->closed) {
		report_failure(p_on_error, std::runtime_error("websocket is not open"));
		return;
	}
	if (found->second->peer->send_text(to_godot_string(p_message)) != godot::OK) {
		report_failure(p_on_error, std::runtime_error("unable to send websocket message"));
		return;
	}
	deliver_success(p_on_sent, p_on_error);
}

void GodotPAL::websocket_receive(uint32_t p_socket_id, int32_t p_timeout_seconds,
		std::function<void(std::u16string_view)> p_on_message, GlimraSDK::PAL::FailureCallback p_on_error) {
	if (is_shut_down) {
		return;
	}
	const auto found = sockets.find(static_cast<int32_t>(p_socket_id));
	if (found == sockets.end()) {
		report_failure(p_on_error, std::runtime_error(closed_text));
		return;
	}
	const std::shared_ptr<Socket> socket = found->second;
	if (!socket->messages.empty()) {
		const std::u16string message = std::move(socket->messages.front());
		socket->messages.pop_front();
		deliver_success(p_on_message, p_on_error, std::u16string_view(message));
		return;
	}
	if (socket->closed) {
		report_failure(p_on_error, std::runtime_error(closed_text));
		return;
	}
	const int64_t deadline = p_timeout_seconds >= 1 ? engine_ticks_msec() + int64_t(p_timeout_seconds) * 1000 : 0;
	socket->waiters.push_back(RecvWaiter{ std::move(p_on_message), std::move(p_on_error), deadline });
}

void GodotPAL::websocket_close(uint32_t p_socket_id, std::function<void()> p_on_closed,
		GlimraSDK::PAL::FailureCallback p_on_error) {
	if (is_shut_down) {
		return;
	}
	const auto found = sockets.find(static_cast<int32_t>(p_socket_id));
	if (found != sockets.end()) {
		const std::shared_ptr<Socket> socket = found->second;
		sockets.erase(found);
		if (socket->peer->get_ready_state() != godot::WebSocketPeer::STATE_CLOSED) {
			socket->peer->close(1000, "normal closure");
			closing_peers.push_back(ClosingPeer{ socket->peer, engine_ticks_msec() + closing_grace_msec });
		}
		while (!socket->waiters.empty()) {
			RecvWaiter waiter = std::move(socket->waiters.front());
			socket->waiters.pop_front();
			report_failure(waiter.on_error, std::runtime_error(closed_text));
		}
	}
	deliver_success(p_on_closed, p_on_error);
}

void GodotPAL::pump_closing_peers() {
	if (closing_peers.empty()) {
		return;
	}
	const int64_t now = engine_ticks_msec();
	std::vector<ClosingPeer> still_closing;
	for (ClosingPeer &closing : closing_peers) {
		closing.peer->poll();
		if (closing.peer->get_ready_state() != godot::WebSocketPeer::STATE_CLOSED && closing.deadline_msec >= now) {
			still_closing.push_back(std::move(closing));
		}
	}
	closing_peers = std::move(still_closing);
}

void GodotPAL::pump_sockets() {
	pump_closing_peers();
	if (sockets.empty()) {
		return;
	}
	const int64_t now = engine_ticks_msec();
	// Callbacks run after the walk, so they may open and close sockets freely.
	std::vector<std::function<void()>> deferred;
	std::vector<int32_t> forgotten;

	auto defer_failure = [&deferred](const std::shared_ptr<RecvWaiter> &p_waiter, const char *p_text) {
		deferred.push_back([p_waiter, p_text] { report_failure(p_waiter->on_error, std::runtime_error(p_text)); });
	};
	auto take_oldest = [](Socket &p_socket) {
		auto waiter = std::make_shared<RecvWaiter>(std::move(p_socket.waiters.front()));
		p_socket.waiters.pop_front();
		return waiter;
	};

	// Plain names rather than structured bindings: lambdas may capture these.
	for (auto &entry : sockets) {
		const int32_t id = entry.first;
		const std::shared_ptr<Socket> &socket = entry.second;
		socket->peer->poll();
		const godot::WebSocketPeer::State state = socket->peer->get_ready_state();
		if (!socket->opened && state == godot::WebSocketPeer::STATE_OPEN) {
			socket->opened = true;
			deferred.push_back([socket, id] { deliver_success(socket->on_open, socket->on_error, id); });
		}
		while (socket->peer->get_available_packet_count() > 0) {
			const godot::PackedByteArray packet = socket->peer->get_packet();
			std::u16string text = to_core_string(packet.get_string_from_utf8());
			if (!socket->waiters.empty()) {
				auto waiter = take_oldest(*socket);
				deferred.push_back([waiter, text = std::move(text)] {
					deliver_success(waiter->on_message, waiter->on_error, std::u16string_view(text));
				});
			} else {
				socket->messages.push_back(std::move(text));
			}
		}
		if (state == godot::WebSocketPeer::STATE_CLOSED && !socket->closed) {
			socket->closed = true;
			if (!socket->opened) {
				std::string text = "websocket connection failed";
				const godot::String reason = socket->peer->get_close_reason();
				if (!reason.is_empty()) {
					text += ": " + std::string(reason.utf8().get_data());
				}
				deferred.push_back([socket, text] { report_failure(socket->on_error, std::runtime_error(text)); });
				forgotten.push_back(id);
			}
			while (!socket->waiters.empty()) {
				defer_failure(take_oldest(*socket), closed_text);
			}
		}
		for (auto waiter = socket->waiters.begin(); waiter != socket->waiters.end();) {
			if (waiter->deadline_msec != 0 && waiter->deadline_msec < now) {
				defer_failure(std::make_shared<RecvWaiter>(std::move(*waiter)), "websocket receive timed out");
				waiter = socket->waiters.erase(waiter);
			} else {
				++waiter;
			}
		}
	}
	for (int32_t id : forgotten) {
		sockets.erase(id);
	}
	for (const std::function<void()> &action : deferred) {
		if (is_shut_down) {
			return;
		}
		action();
	}
}

} // namespace GlimraGodot
