#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <utility>

#include "api/backoff.h"
#include "api/lifeline.h"
#include "api/log.h"
#include "glimra/events/event_records.h"
#include "events/recent_notification_ids.h"
#include "json/json.h"
#include "glimra/pal/websocket.h"
#include "rest/own_channel.h"

namespace GlimraSDK {

// The Relayo websocket session: connect once the user is known, welcome, keepalive deadline,
// switchover with the old socket's drain, de-duplication, and restart after failures.
class EventSession {
public:
    // What the rest of the core does with a session: register subscriptions once a welcome
    // names it, and take in each new notification's payload.
    struct Hooks {
        std::function<void()> welcomed;
        std::function<void(JsonBase &payload)> notification;
    };

    EventSession(Lifeline &life, std::shared_ptr<PAL::PlatformAbstractionLayer> platform, const Log &log,
            OwnChannel &own_channel, bool use_relayo_proxy, Hooks hooks);

    void start();
    // The session belongs to the user who logged out; the next one starts once a new user is known.
    void end_of_login();
    // A registration failed: the next session registers everything again.
    void drop_socket();
    // Nothing under way is continued.
    void stop();

    bool is_connected() const { return current_socket_ != nullptr; }
    const std::u16string &session_id() const { return session_id_; }
    bool use_relayo_proxy() const { return use_relayo_proxy_; }
    ConnectionState connection_state() const { return state_.load(std::memory_order_relaxed); }

private:
    // Steps that finish later carry the session generation they belong to and
    // do nothing once a log-out has started a new one.
    bool is_current(uint64_t generation) const { return generation == session_generation_; }
    void connect_when_user_known();
    // Where a fresh session connects; a reconnect may only move within its origin.
    std::u16string session_url() const;
    void connect(uint64_t generation);
    void accept_welcome(uint64_t generation, const std::shared_ptr<PAL::Websocket> &socket, std::u16string_view text);
    void receive_next_message();
    void dispatch_message(uint64_t generation, std::u16string_view text);
    void handle_notification_message(JsonBase &message);
    void switch_socket(const std::u16string &url);
    void drain_old_socket(uint64_t generation, std::shared_ptr<PAL::Websocket> old_socket,
            std::chrono::steady_clock::time_point switch_time);
    void fail(uint64_t generation, const std::exception &error);
    void set_state(ConnectionState state) { state_.store(state, std::memory_order_relaxed); }

    Lifeline &life_;
    std::shared_ptr<PAL::PlatformAbstractionLayer> platform_;
    const Log &log_;
    OwnChannel &own_channel_;
    const bool use_relayo_proxy_;
    Hooks hooks_;

    // Kept across failures; the next welcome replaces id and timeout.
    std::u16string session_id_;
    // A log-out starts a new generation; what an older one still has under way is ignored.
    uint64_t session_generation_ = 0;
    // Releasing the last reference closes the socket.
    std::shared_ptr<PAL::Websocket> current_socket_;
    int32_t receive_timeout_seconds_ = 10;
    // Delays between restarts; a welcome starts them over.
    Backoff restart_backoff_;
    RecentNotificationIds recent_notification_ids_{log_};
    // Written under the lifeline's lock, read by the host without it.
    std::atomic<ConnectionState> state_{ConnectionState::Disconnected};
};

} // namespace GlimraSDK
