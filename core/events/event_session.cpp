#include <chrono>
#include <stdexcept>

#include "api/endpoints.h"
#include "api/glimra_sdk_api_impl.h"
#include "json/utf.h"

namespace GlimraSDK {

namespace {

constexpr std::u16string_view sub_protocol = u"protocol-unknown";
constexpr int32_t welcome_timeout_seconds = 10;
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
    // The pending receive sees the socket is no longer current and restarts the session.
    events_.current_socket.reset();
}

void GlimraSDKApiImpl::connect_event_session_when_user_known() {
    std::weak_ptr<GlimraSDKApiImpl> weak = shared_from_this();
    when_own_user_ready([weak](const UserInfo &) {
        if (auto self = weak.lock()) {
            self->connect_event_session();
        }
    });
}

void GlimraSDKApiImpl::connect_event_session() {
    Lock lock(api_lock_);
    const std::u16string url = use_relayo_proxy_ ? std::u16string(Endpoints::relayo_proxy_websocket_url)
                                                 : Endpoints::relayo_websocket_url();
    auto self = shared_from_this();
    PAL::connect_websocket(platform_, url, sub_protocol,
            [self](std::shared_ptr<PAL::Websocket> socket) {
                Lock lock(self->api_lock_);
                self->log(0, "successfully connected to relayo");
                // Not current yet: only a welcome makes it so.
                socket->receive(welcome_timeout_seconds,
                        [self, socket](std::u16string_view text) { self->accept_session_welcome(socket, text); },
                        [self](const std::exception &error) { self->fail_event_session(error); });
            },
            [self](const std::exception &error) { self->fail_event_session(error); });
}

void GlimraSDKApiImpl::accept_session_welcome(const std::shared_ptr<PAL::Websocket> &socket, std::u16string_view text) {
    Lock lock(api_lock_);
    Json message(text);
    if (message.at("metadata").at("message_type").as_string_view() != "session_welcome") {
        throw std::runtime_error("expected session_welcome, but got something else");
    }
    JsonRef session = message.at("payload").at("session");
    std::u16string session_id = session.at("id").as_u16string();
    events_.receive_timeout_seconds = static_cast<int32_t>(session.at("keepalive_timeout_seconds").as_int() + 1);
    log(0, "got relayo token: %s", utf16_to_utf8(session_id));
    events_.session_id = std::move(session_id);
    events_.current_socket = socket;
    kick_registration();
    receive_next_event_message();
}

void GlimraSDKApiImpl::receive_next_event_message() {
    Lock lock(api_lock_);
    if (!events_.current_socket) {
        fail_event_session(std::runtime_error("we closed down our websocket connection"));
        return;
    }
    auto self = shared_from_this();
    events_.current_socket->receive(events_.receive_timeout_seconds,
            [self](std::u16string_view text) { self->dispatch_event_message(text); },
            [self](const std::exception &error) { self->fail_event_session(error); });
}

void GlimraSDKApiImpl::dispatch_event_message(std::u16string_view text) {
    Lock lock(api_lock_);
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
    PAL::connect_websocket(platform_, url, sub_protocol,
            [self](std::shared_ptr<PAL::Websocket> socket) {
                Lock lock(self->api_lock_);
                self->log(0, "successfully switched to new relayo websocket");
                std::shared_ptr<PAL::Websocket> old_socket = std::move(self->events_.current_socket);
                self->events_.current_socket = std::move(socket);
                // Same session: the timeout and the session id stay.
                self->receive_next_event_message();
                if (old_socket) {
                    self->drain_old_event_socket(std::move(old_socket), steady_now());
                }
            },
            [self](const std::exception &error) {
                Lock lock(self->api_lock_);
                self->log(2, "[RL] Failed to switch websockets. Disconnecting and starting over.");
                self->fail_event_session(error);
            });
}

void GlimraSDKApiImpl::drain_old_event_socket(std::shared_ptr<PAL::Websocket> old_socket,
        std::chrono::steady_clock::time_point switch_time) {
    Lock lock(api_lock_);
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
            [self, old_socket, switch_time](std::u16string_view text) {
                Lock lock(self->api_lock_);
                Json message(text);
                if (message.at("metadata").at("message_type").as_string_view() == "notification") {
                    self->handle_notification_message(message);
                }
                self->drain_old_event_socket(old_socket, switch_time);
            },
            [self](const std::exception &error) {
                Lock lock(self->api_lock_);
                self->log(0, "Error on old websocket during switchover, closing it: %s", std::string(error.what()));
            });
}

void GlimraSDKApiImpl::fail_event_session(const std::exception &error) {
    Lock lock(api_lock_);
    log(3, "Relayo error: %s", first_line(error.what()));
    events_.current_socket.reset();
    auto self = shared_from_this();
    platform_->delayed_call(restart_delay_ms,
            [self] {
                Lock lock(self->api_lock_);
                self->connect_event_session_when_user_known();
            },
            [](const std::exception &) {});
}

} // namespace GlimraSDK
