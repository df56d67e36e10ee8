/*
 * Keeps one websocket session alive: it waits for the user, connects, takes a welcome as the first
 * message, then reads message by message. Each handler asks for the next receive itself, so the
 * loop lives only as long as every path through a handler does so. Errors of the current socket
 * meet in fail, which schedules a new connect after a delay. Callbacks carry the generation they
 * started in and do nothing once end_of_login or stop has raised it. Methods lock the lifeline and
 * call each other with the lock held, so its mutex must allow the same thread to lock again.
 */
#include "events/event_session.h"

#include <algorithm>
#include <chrono>
#include <stdexcept>

#include "glimra/api/endpoints.h"
#include "glimra/api/url_parts.h"
#include "glimra/json/utf.h"

namespace GlimraSDK {

namespace {

constexpr std::u16string_view sub_protocol = u"protocol-unknown";
// Applies to the first receive only; the service's own interval is not known until the welcome has
// been read.
constexpr int32_t welcome_timeout_seconds = 10;
// Far above any interval the service uses; keeps the "+ 1" and the 32-bit timeout in range.
constexpr int64_t max_keepalive_seconds = 3600;
constexpr auto drain_window = std::chrono::seconds(10);

// Cuts a message of several lines down to one log line: "timeout\ndetails" gives "timeout".
// Without a newline, find returns npos and substr keeps the whole text.
std::string first_line(const char *text) {
    const std::string whole(text);
    return whole.substr(0, whole.find('\n'));
}

} // namespace

EventSession::EventSession(Lifeline &life, std::shared_ptr<PAL::PlatformAbstractionLayer> platform, const Log &log,
        OwnChannel &own_channel, bool use_relayo_proxy, Hooks hooks) :
        life_(life),
        platform_(std::move(platform)),
        log_(log),
        own_channel_(own_channel),
        use_relayo_proxy_(use_relayo_proxy),
        hooks_(std::move(hooks)) {}

void EventSession::start() {
    Lifeline::Lock lock(life_.mutex());
    connect_when_user_known();
}

void EventSession::end_of_login() {
    Lifeline::Lock lock(life_.mutex());
    // Whatever the old session still has under way (a connect, a switchover, a
    // receive, a restart timer) is ignored from now on; its sockets close as
    // their last receive ends.
    ++session_generation_;
    current_socket_.reset();
    set_state(ConnectionState::Disconnected);
    connect_when_user_known();
}

// The generation stays the same, so a receive still under way remains valid and brings the
// restart: its error goes to fail, and its message ends in receive_next_message, which finds no
// socket and fails too.
void EventSession::drop_socket() {
    Lifeline::Lock lock(life_.mutex());
    current_socket_.reset();
    if (state_ == ConnectionState::Connected) {
        set_state(ConnectionState::Reconnecting);
    }
}

// Unlike end_of_login, asks for no new connect after raising the generation.
void EventSession::stop() {
    Lifeline::Lock lock(life_.mutex());
    ++session_generation_;
    current_socket_.reset();
    set_state(ConnectionState::Disconnected);
}

// The user may become known long after this call. If start registers with generation 0 and a
// log-out then registers with 1, both callbacks may run, but only the second one connects.
void EventSession::connect_when_user_known() {
    const uint64_t generation = session_generation_;
    own_channel_.when_own_user_ready([this, generation](const UserInfo &) {
        if (is_current(generation)) {
            connect(generation);
        }
    });
}

std::u16string EventSession::session_url() const {
    return use_relayo_proxy_ ? Endpoints::relayo_proxy_websocket_url() : Endpoints::relayo_websocket_url();
}

void EventSession::connect(uint64_t generation) {
    Lifeline::Lock lock(life_.mutex());
    // After a failure the state stays Reconnecting through this attempt, until a welcome makes it
    // Connected.
    if (state_ == ConnectionState::Disconnected) {
        set_state(ConnectionState::Connecting);
    }
    // The callbacks of the first receive capture the new socket, since no member holds it before
    // accept_welcome stores it. A failed connect and a failed wait for the welcome both end in
    // fail.
    PAL::connect_websocket(platform_, session_url(), sub_protocol,
            life_.guard([this, generation](std::shared_ptr<PAL::Websocket> socket) {
                if (!is_current(generation)) {
                    return;
                }
                log_.write(LogLevel::Debug, "successfully connected to relayo");
                // Not current yet: only a welcome makes it so.
                socket->receive(welcome_timeout_seconds,
                        life_.guard([this, socket, generation](
                                            std::u16string_view text) { accept_welcome(generation, socket, text); }),
                        life_.guard([this, generation](const std::exception &error) { fail(generation, error); }));
            }),
            life_.guard([this, generation](const std::exception &error) { fail(generation, error); }));
}

void EventSession::accept_welcome(uint64_t generation, const std::shared_ptr<PAL::Websocket> &socket,
        std::u16string_view text) {
    Lifeline::Lock lock(life_.mutex());
    if (!is_current(generation)) {
        return;
    }
    Json message(text);
    if (message.at("metadata").at("message_type").as_string_view() != "session_welcome") {
        throw std::runtime_error("expected session_welcome, but got something else");
    }
    JsonRef session = message.at("payload").at("session");
    // Held in a local until the keepalive has been read too: a welcome with a bad field throws
    // before any member changes.
    std::u16string session_id = session.at("id").as_u16string();
    // A keepalive of 30 gives a receive timeout of 31 seconds, the extra one allowing for a
    // message sent right on the interval. Out-of-range values are bounded first: -5 becomes 0 and
    // then 1, and 999999 becomes 3600 and then 3601.
    const int64_t keepalive =
            std::clamp<int64_t>(session.at("keepalive_timeout_seconds").as_int(), 0, max_keepalive_seconds);
    receive_timeout_seconds_ = static_cast<int32_t>(keepalive + 1);
    session_id_ = std::move(session_id);
    current_socket_ = socket;
    // Reset here and not on connecting, so a service that accepts sockets but sends no welcome
    // doesn't start the delays over.
    restart_backoff_.reset();
    set_state(ConnectionState::Connected);
    log_.write(LogLevel::Debug, "got relayo token: %s", utf16_to_utf8(session_id_));
    // Runs after id, socket and state are set, so the hook can use them. If it drops the socket,
    // the receive below turns that into a restart.
    hooks_.welcomed();
    receive_next_message();
}

void EventSession::receive_next_message() {
    Lifeline::Lock lock(life_.mutex());
    // Empty when drop_socket ran since the last receive; going through fail is what starts the
    // session over.
    if (!current_socket_) {
        fail(session_generation_, std::runtime_error("we closed down our websocket connection"));
        return;
    }
    // Every message leads to a fresh receive with the full timeout, so only silence for that long
    // counts as a lost connection.
    const uint64_t generation = session_generation_;
    current_socket_->receive(receive_timeout_seconds_,
            life_.guard([this, generation](std::u16string_view text) { dispatch_message(generation, text); }),
            life_.guard([this, generation](const std::exception &error) { fail(generation, error); }));
}

void EventSession::dispatch_message(uint64_t generation, std::u16string_view text) {
    Lifeline::Lock lock(life_.mutex());
    if (!is_current(generation)) {
        return;
    }
    Json message(text);
    const std::string_view type = message.at("metadata").at("message_type").as_string_view();
    // Nothing to handle: its arrival has already met the deadline, and the next receive sets a new
    // one.
    if (type == "session_keepalive") {
        receive_next_message();
    } else if (type == "session_reconnect") {
        const std::u16string url = message.at("payload").at("session").at("reconnect_url").as_u16string();
        const UrlParts origin = parse_url(session_url());
        if (same_origin(parse_url(url), origin)) {
            // Returns without another receive. The old socket is read again by drain_old_socket,
            // once the new one is connected.
            switch_socket(url);
            return;
        }
        // Its notifications keep coming on this socket until the service closes it; only then
        // does the session start over.
        log_.write(LogLevel::Warning,
                "[RL] Not following session_reconnect to %s: only %s://%s:%lld is followed. Staying on this "
                "socket until it closes.",
                utf16_to_utf8(url), utf16_to_utf8(origin.scheme), utf16_to_utf8(origin.host),
                static_cast<long long>(origin.port));
        receive_next_message();
    } else if (type == "notification") {
        // Finished before the next receive is asked for, so notifications on this socket are
        // handled in the order they arrive.
        handle_notification_message(message);
        receive_next_message();
    } else {
        log_.write(LogLevel::Error, "Unimplemented message_type: %s", std::string(type));
        receive_next_message();
    }
}

// Catches what decoding throws, because both callers go on to ask for their next message
// afterwards. The current and the draining socket share the remembered ids, so a notification sent
// on both during a switchover reaches the hook once.
void EventSession::handle_notification_message(JsonBase &message) {
    try {
        JsonRef payload = message.at("payload");
        // Remembered before decoding, so an unreadable copy is not tried twice.
        if (recent_notification_ids_.remember(message.at("metadata").at("message_id").as_string_view(),
                    platform_->steady_now())) {
            hooks_.notification(payload);
        }
    } catch (const std::exception &error) {
        log_.write(LogLevel::Warning, "[RL] Dropping an Relayo notification that couldn't be read: %s",
                std::string(error.what()));
    }
}

// The current socket stays in place until the new one is connected. The welcomed hook is not
// called, as the session and its registrations carry over.
void EventSession::switch_socket(const std::u16string &url) {
    const uint64_t generation = session_generation_;
    PAL::connect_websocket(platform_, url, sub_protocol,
            life_.guard([this, generation](std::shared_ptr<PAL::Websocket> socket) {
                if (!is_current(generation)) {
                    return;
                }
                log_.write(LogLevel::Debug, "successfully switched to new relayo websocket");
                // Moved out first, since assigning over it could release the last reference and
                // close the socket before it is drained.
                std::shared_ptr<PAL::Websocket> old_socket = std::move(current_socket_);
                current_socket_ = std::move(socket);
                // Same session: the timeout and the session id stay.
                receive_next_message();
                if (old_socket) {
                    drain_old_socket(generation, std::move(old_socket), platform_->steady_now());
                }
            }),
            life_.guard([this, generation](const std::exception &error) {
                // Repeats the check made in fail, so that no warning is logged for a session that
                // has already ended.
                if (!is_current(generation)) {
                    return;
                }
                log_.write(LogLevel::Warning, "[RL] Failed to switch websockets. Disconnecting and starting over.");
                fail(generation, error);
            }));
}

void EventSession::drain_old_socket(uint64_t generation, std::shared_ptr<PAL::Websocket> old_socket,
        std::chrono::steady_clock::time_point switch_time) {
    Lifeline::Lock lock(life_.mutex());
    if (!is_current(generation)) {
        return;
    }
    // Notifications the service still sends on the old socket are not lost.
    const auto seconds_left =
            std::chrono::duration_cast<std::chrono::seconds>(switch_time + drain_window - platform_->steady_now())
                    .count();
    // Counted from the switch and not from the last message, so steady traffic can't prolong the
    // drain. The cast drops fractions: 3.4 seconds after the switch 6 seconds are left, and after
    // 9.2 seconds it is 0 and the drain ends. Returning gives up this reference to the socket.
    if (seconds_left <= 0) {
        log_.write(LogLevel::Debug, "Websocket switchover complete, closing old socket.");
        return;
    }
    PAL::Websocket &socket = *old_socket;
    // The callback's own copy of the pointer keeps the socket open while the receive is pending.
    socket.receive(static_cast<int32_t>(seconds_left),
            life_.guard([this, generation, old_socket, switch_time](std::u16string_view text) {
                if (!is_current(generation)) {
                    return;
                }
                Json message(text);
                // Other message types are skipped, but reading goes on until the window is over.
                if (message.at("metadata").at("message_type").as_string_view() == "notification") {
                    handle_notification_message(message);
                }
                drain_old_socket(generation, old_socket, switch_time);
            }),
            life_.guard([this, generation](const std::exception &error) {
                // Doesn't go to fail: the new socket already carries the session, and a timeout
                // here is just the end of the drain.
                if (!is_current(generation)) {
                    return;
                }
                log_.write(LogLevel::Debug, "Error on old websocket during switchover, closing it: %s",
                        std::string(error.what()));
            }));
}

void EventSession::fail(uint64_t generation, const std::exception &error) {
    Lifeline::Lock lock(life_.mutex());
    if (!is_current(generation)) {
        return;
    }
    // The restart is under way before anything else can go wrong.
    current_socket_.reset();
    set_state(ConnectionState::Reconnecting);
    // The generation is not raised, so a log-out or stop during the delay still makes this timer
    // do nothing.
    platform_->delayed_call(restart_backoff_.next_delay_ms(), life_.guard([this, generation] {
        if (is_current(generation)) {
            connect_when_user_known();
        }
    }),
            [](const std::exception &) {});
    log_.write(LogLevel::Error, "Relayo error: %s", first_line(error.what()));
}

} // namespace GlimraSDK
