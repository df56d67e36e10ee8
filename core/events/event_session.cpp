#include <algorithm>
#include <chrono>
#include <stdexcept>

#include "api/endpoints.h"
#include "api/glimra_sdk_api_impl.h"
#include "json/utf.h"

namespace GlimraSDK {

namespace {

constexpr std::u16string_view sub_protocol = u"protocol-unknown";
constexpr int32_t welcome_timeout_seconds = 10;
// Far above any interval the service uses; keeps the "+ 1" and the 32-bit timeout in range.
constexpr int64_t max_keepalive_seconds = 3600;
constexpr int32_t restart_delay_ms = 1000;
constexpr auto duplicate_window = std::chrono::seconds(10);
constexpr auto drain_window = std::chrono::seconds(10);

std::string first_line(const char *text) {
    const std::string whole(text);
    return whole.substr(0, whole.find('\n'));
}

bool starts_with(std::u16string_view text, std::u16string_view prefix) {
    return text.substr(0, prefix.size()) == prefix;
}

} // namespace

void GlimraSDKApiImpl::start_event_session() {
    Lock lock(api_lock_);
    connect_event_session_when_user_known();
}

void GlimraSDKApiImpl::end_event_session_of_login() {
    Lock lock(api_lock_);
    // Whatever the old session still has under way (a connect, a switchover, a
    // receive, a restart timer) is ignored from now on; its sockets close as
    // their last receive ends.
    ++events_.session_generation;
    events_.current_socket.reset();
    connect_event_session_when_user_known();
}

bool GlimraSDKApiImpl::is_current_event_session(uint64_t generation) {
    Lock lock(api_lock_);
    return generation == events_.session_generation;
}

void GlimraSDKApiImpl::connect_event_session_when_user_known() {
    std::weak_ptr<GlimraSDKApiImpl> weak = shared_from_this();
    const uint64_t generation = events_.session_generation;
    when_own_user_ready([weak, generation](const UserInfo &) {
        auto self = weak.lock();
        if (self && self->is_current_event_session(generation)) {
            self->connect_event_session(generation);
        }
    });
}

void GlimraSDKApiImpl::connect_event_session(uint64_t generation) {
    Lock lock(api_lock_);
    const std::u16string url = use_relayo_proxy_ ? std::u16string(Endpoints::relayo_proxy_websocket_url)
                                                 : Endpoints::relayo_websocket_url();
    auto self = shared_from_this();
    PAL::connect_websocket(platform_, url, sub_protocol,
            [self, generation](std::shared_ptr<PAL::Websocket> socket) {
                Lock lock(self->api_lock_);
                if (!self->is_current_event_session(generation)) {
                    return;
                }
                self->log(0, "successfully connected to relayo");
                // Not current yet: only a welcome makes it so.
                socket->receive(welcome_timeout_seconds,
                        [self, socket, generation](std::u16string_view text) {
                            self->accept_session_welcome(generation, socket, text);
                        },
                        [self, generation](const std::exception &error) { self->fail_event_session(generation, error); });
            },
            [self, generation](const std::exception &error) { self->fail_event_session(generation, error); });
}

void GlimraSDKApiImpl::accept_session_welcome(uint64_t generation, const std::shared_ptr<PAL::Websocket> &socket,
        std::u16string_view text) {
    Lock lock(api_lock_);
    if (!is_current_event_session(generation)) {
        return;
    }
    Json message(text);
    if (message.at("metadata").at("message_type").as_string_view() != "session_welcome") {
        throw std::runtime_error("expected session_welcome, but got something else");
    }
    JsonRef session = message.at("payload").at("session");
    std::u16string session_id = session.at("id").as_u16string();
    const int64_t keepalive = std::clamp<int64_t>(session.at("keepalive_timeout_seconds").as_int(), 0,
            max_keepalive_seconds);
    events_.receive_timeout_seconds = static_cast<int32_t>(keepalive + 1);
    events_.session_id = std::move(session_id);
    events_.current_socket = socket;
    log(0, "got relayo token: %s", utf16_to_utf8(events_.session_id));
    kick_registration();
    receive_next_event_message();
}

void GlimraSDKApiImpl::receive_next_event_message() {
    Lock lock(api_lock_);
    if (!events_.current_socket) {
        fail_event_session(events_.session_generation, std::runtime_error("we closed down our websocket connection"));
        return;
    }
    auto self = shared_from_this();
    const uint64_t generation = events_.session_generation;
    events_.current_socket->receive(events_.receive_timeout_seconds,
            [self, generation](std::u16string_view text) { self->dispatch_event_message(generation, text); },
            [self, generation](const std::exception &error) { self->fail_event_session(generation, error); });
}

void GlimraSDKApiImpl::dispatch_event_message(uint64_t generation, std::u16string_view text) {
    Lock lock(api_lock_);
    if (!is_current_event_session(generation)) {
        return;
    }
    Json message(text);
    const std::string type(message.at("metadata").at("message_type").as_string_view());
    if (type == "session_keepalive") {
        receive_next_event_message();
    } else if (type == "session_reconnect") {
        const std::u16string url = message.at("payload").at("session").at("reconnect_url").as_u16string();
        check_reconnect_url(url);
        switch_event_socket(url);
    } else if (type == "notification") {
        handle_notification_message(message);
        receive_next_event_message();
    } else {
        log(3, "Unimplemented message_type: %s", type);
        receive_next_event_message();
    }
}

void GlimraSDKApiImpl::handle_notification_message(JsonBase &message) {
    try {
        JsonRef payload = message.at("payload");
        const std::u16string message_id = message.at("metadata").at("message_id").as_u16string();
        if (is_new_notification(message_id)) {
            dispatch_notification(payload);
        }
    } catch (const std::exception &error) {
        log(2, "[RL] Dropping an Relayo notification that couldn't be read: %s", std::string(error.what()));
    }
}

bool GlimraSDKApiImpl::is_new_notification(const std::u16string &message_id) {
    const auto now = steady_now();
    auto &recent = events_.recent_message_ids;
    while (!recent.empty() && recent.front().first < now - duplicate_window) {
        log(0, "[RL] Clearing out id %s", utf16_to_utf8(recent.front().second));
        recent.pop_front();
    }
    for (const auto &entry : recent) {
        if (entry.second == message_id) {
            log(1, "[RL] Dropping duplicate message");
            return false;
        }
    }
    // Remembered before decoding, so an unreadable copy is not tried twice.
    recent.emplace_back(now, message_id);
    return true;
}

void GlimraSDKApiImpl::check_reconnect_url(const std::u16string &url) const {
    // Only ever move to an encrypted socket, or stay on this machine with the proxy.
    if (use_relayo_proxy_) {
        constexpr std::u16string_view local = u"ws://127.0.0.1";
        if (starts_with(url, local) &&
                (url.size() == local.size() || url[local.size()] == u':' || url[local.size()] == u'/')) {
            return;
        }
        throw std::runtime_error("refusing to follow session_reconnect to " + utf16_to_utf8(url) +
                ": the RelayoProxy is only reached at ws://127.0.0.1");
    }
    if (starts_with(url, u"wss://") && url.size() > 6) {
        return;
    }
    throw std::runtime_error("refusing to follow session_reconnect to " + utf16_to_utf8(url) +
            ": only wss:// addresses are followed");
}

void GlimraSDKApiImpl::switch_event_socket(const std::u16string &url) {
    auto self = shared_from_this();
    const uint64_t generation = events_.session_generation;
    PAL::connect_websocket(platform_, url, sub_protocol,
            [self, generation](std::shared_ptr<PAL::Websocket> socket) {
                Lock lock(self->api_lock_);
                if (!self->is_current_event_session(generation)) {
                    return;
                }
                self->log(0, "successfully switched to new relayo websocket");
                std::shared_ptr<PAL::Websocket> old_socket = std::move(self->events_.current_socket);
                self->events_.current_socket = std::move(socket);
                // Same session: the timeout and the session id stay.
                self->receive_next_event_message();
                if (old_socket) {
                    self->drain_old_event_socket(generation, std::move(old_socket), steady_now());
                }
            },
            [self, generation](const std::exception &error) {
                Lock lock(self->api_lock_);
                if (!self->is_current_event_session(generation)) {
                    return;
                }
                self->log(2, "[RL] Failed to switch websockets. Disconnecting and starting over.");
                self->fail_event_session(generation, error);
            });
}

void GlimraSDKApiImpl::drain_old_event_socket(uint64_t generation, std::shared_ptr<PAL::Websocket> old_socket,
        std::chrono::steady_clock::time_point switch_time) {
    Lock lock(api_lock_);
    if (!is_current_event_session(generation)) {
        return;
    }
    // Notifications the service still sends on the old socket are not lost.
    const auto seconds_left =
            std::chrono::duration_cast<std::chrono::seconds>(switch_time + drain_window - steady_now()).count();
    if (seconds_left <= 0) {
        log(0, "Websocket switchover complete, closing old socket.");
        return;
    }
    auto self = shared_from_this();
    PAL::Websocket &socket = *old_socket;
    socket.receive(static_cast<int32_t>(seconds_left),
            [self, generation, old_socket, switch_time](std::u16string_view text) {
                Lock lock(self->api_lock_);
                if (!self->is_current_event_session(generation)) {
                    return;
                }
                Json message(text);
                if (message.at("metadata").at("message_type").as_string_view() == "notification") {
                    self->handle_notification_message(message);
                }
                self->drain_old_event_socket(generation, old_socket, switch_time);
            },
            [self, generation](const std::exception &error) {
                Lock lock(self->api_lock_);
                if (!self->is_current_event_session(generation)) {
                    return;
                }
                self->log(0, "Error on old websocket during switchover, closing it: %s", std::string(error.what()));
            });
}

void GlimraSDKApiImpl::fail_event_session(uint64_t generation, const std::exception &error) {
    Lock lock(api_lock_);
    if (!is_current_event_session(generation)) {
        return;
    }
    // The restart is under way before anything else can go wrong.
    events_.current_socket.reset();
    auto self = shared_from_this();
    platform_->delayed_call(restart_delay_ms,
            [self, generation] {
                Lock lock(self->api_lock_);
                if (self->is_current_event_session(generation)) {
                    self->connect_event_session_when_user_known();
                }
            },
            [](const std::exception &) {});
    log(3, "Relayo error: %s", first_line(error.what()));
}

} // namespace GlimraSDK
