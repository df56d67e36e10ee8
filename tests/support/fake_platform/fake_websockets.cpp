/*
 * Simulates the client side of websocket connections against an optional attached server object.
 * Opens and receives are queued, and run_one() later settles them one at a time, while send and
 * close call the server and report back before returning. What the server sends is buffered per
 * socket until a receive is waiting for it. The class has no clock of its own: callers pass the
 * time in, and next_due_ms() tells them how far it can move before something falls due.
 */
#include "fake_platform/fake_websockets.h"

#include <algorithm>
#include <stdexcept>

#include "glimra/json/utf.h"
#include "glimra/pal/callback_rule.h"

namespace GlimraTest {

using GlimraSDK::PAL::deliver_success;
using GlimraSDK::PAL::report_failure;

void FakeWebsockets::open(std::u16string_view url, std::function<void(uint32_t)> on_open,
        GlimraSDK::PAL::FailureCallback on_failure, int64_t now_ms) {
    const std::string text = GlimraSDK::utf16_to_utf8(url);
    opened_urls_.push_back(text);
    // A refused connection uses up an id too, so ids are not reused for a later open.
    const uint32_t socket_id = next_socket_id_++;
    PendingOpen pending{socket_id, std::string(), std::move(on_open), std::move(on_failure)};
    if (!server_) {
        pending.refusal = "websocket connection failed: nobody is listening at " + text;
    } else {
        // The entry has to exist before the server hears of the socket, or a server_send() made
        // from inside on_open would find no socket and be dropped. A refusal by exception removes
        // it again.
        sockets_[socket_id];
        try {
            server_->on_open(socket_id, text, now_ms);
        } catch (const std::exception &error) {
            pending.refusal = std::string("websocket connection failed: ") + error.what();
            sockets_.erase(socket_id);
        }
    }
    pending_opens_.push_back(std::move(pending));
}

void FakeWebsockets::send(uint32_t socket_id, std::u16string_view message, std::function<void()> on_sent,
        GlimraSDK::PAL::FailureCallback on_failure) {
    const auto found = sockets_.find(socket_id);
    // A socket closed by the server refuses sends at once, even while its buffered messages can
    // still be received.
    if (found == sockets_.end() || found->second.server_closed) {
        report_failure(on_failure, std::runtime_error("websocket is not open"));
        return;
    }
    if (server_) {
        server_->on_client_message(socket_id, GlimraSDK::utf16_to_utf8(message));
    }
    deliver_success(on_sent, on_failure);
}

void FakeWebsockets::receive(uint32_t socket_id, int32_t timeout_seconds,
        std::function<void(std::u16string_view)> on_message, GlimraSDK::PAL::FailureCallback on_failure,
        int64_t now_ms) {
    const auto found = sockets_.find(socket_id);
    if (found == sockets_.end()) {
        // Queued, not reported here, so the caller's failure callback does not run inside its own
        // receive() call.
        failures_.push_back(Failure{std::move(on_failure), "websocket closed"});
        return;
    }
    // A timeout below one second means no deadline, stored as 0. At 5000 with a timeout of 30 the
    // deadline is 35000; the multiplication is done in 64 bits because a large timeout in
    // milliseconds would not fit in 32.
    const int64_t deadline = timeout_seconds >= 1 ? now_ms + int64_t{timeout_seconds} * 1000 : 0;
    found->second.receives.push_back(Receive{deadline, std::move(on_message), std::move(on_failure)});
}

void FakeWebsockets::close(uint32_t socket_id, std::function<void()> on_closed,
        GlimraSDK::PAL::FailureCallback on_failure) {
    const auto found = sockets_.find(socket_id);
    if (found != sockets_.end()) {
        for (auto &waiting : found->second.receives) {
            // Waiting receives fail on later run_one() calls, so on_closed runs before them.
            failures_.push_back(Failure{std::move(waiting.on_failure), "websocket closed"});
        }
        // Erased before the server is told, so anything it sends from on_client_close is ignored.
        // Closing an unknown or already closed id skips all this and still succeeds.
        sockets_.erase(found);
        if (server_) {
            server_->on_client_close(socket_id);
        }
    }
    deliver_success(on_closed, on_failure);
}

void FakeWebsockets::server_send(uint32_t socket_id, const std::string &text) {
    const auto found = sockets_.find(socket_id);
    if (found != sockets_.end() && !found->second.server_closed) {
        found->second.buffered.push_back(text);
    }
}

void FakeWebsockets::server_close(uint32_t socket_id, const std::string &) {
    const auto found = sockets_.find(socket_id);
    if (found != sockets_.end()) {
        // Only marks the socket. The entry stays so that messages buffered before the close are
        // still delivered, and later receives fail once the buffer is empty.
        found->second.server_closed = true;
    }
}

void FakeWebsockets::drop_everything() {
    // Moved out first: destroying a callback may close a socket, which calls back into this.
    auto sockets = std::move(sockets_);
    // The server is not told about the dropped sockets, and the record of opened URLs and the id
    // counter stay as they are.
    auto pending_opens = std::move(pending_opens_);
    auto failures = std::move(failures_);
    sockets_.clear();
    pending_opens_.clear();
    failures_.clear();
}

// Settles at most one thing per call, in a fixed order: queued failures, open results, socket
// receives, then the server's own timed work. Returns false only when nothing was ready at now_ms.
bool FakeWebsockets::run_one(int64_t now_ms) {
    if (!failures_.empty()) {
        Failure failure = std::move(failures_.front());
        failures_.pop_front();
        report_failure(failure.on_failure, std::runtime_error(failure.message));
        return true;
    }
    if (!pending_opens_.empty()) {
        PendingOpen pending = std::move(pending_opens_.front());
        pending_opens_.pop_front();
        if (pending.refusal.empty()) {
            deliver_success(pending.on_open, pending.on_failure, pending.socket_id);
        } else {
            report_failure(pending.on_failure, std::runtime_error(pending.refusal));
        }
        return true;
    }
    for (auto &[socket_id, socket] : sockets_) {
        if (socket.receives.empty()) {
            continue;
        }
        // Checked before closing and timeouts, so a buffered message wins even over a receive
        // whose deadline has passed.
        if (!socket.buffered.empty()) {
            Receive waiting = std::move(socket.receives.front());
            socket.receives.pop_front();
            const std::u16string text = GlimraSDK::utf8_to_utf16(socket.buffered.front());
            socket.buffered.pop_front();
            // The callback may close this socket or open another, so the receive and text are
            // already held in locals, and the loop is left right after instead of going on through
            // a changed container.
            deliver_success(waiting.on_message, waiting.on_failure, std::u16string_view(text));
            return true;
        }
        if (socket.server_closed) {
            Receive waiting = std::move(socket.receives.front());
            socket.receives.pop_front();
            report_failure(waiting.on_failure, std::runtime_error("websocket closed"));
            return true;
        }
        // Searches all waiting receives, not just the first, because a later one may have the
        // shorter timeout. A deadline equal to now_ms has already expired.
        const auto expired = std::find_if(socket.receives.begin(), socket.receives.end(),
                [now_ms](const Receive &waiting) { return waiting.deadline_ms != 0 && waiting.deadline_ms <= now_ms; });
        if (expired != socket.receives.end()) {
            Receive waiting = std::move(*expired);
            socket.receives.erase(expired);
            report_failure(waiting.on_failure, std::runtime_error("websocket receive timed out"));
            return true;
        }
    }
    if (server_ && server_->next_due_ms() <= now_ms) {
        // The server must move its next due time past now_ms or run out of work here; otherwise a
        // caller that loops until false would never finish.
        server_->run_due(now_ms);
        return true;
    }
    return false;
}

// Covers only work that waits for time: the server's schedule and receive deadlines, skipping the
// 0 that means none. Buffered messages, opens and failures are not counted, since run_one() can
// settle them without the clock moving.
int64_t FakeWebsockets::next_due_ms() const {
    int64_t due = server_ ? server_->next_due_ms() : FakeWebsocketServer::never;
    for (const auto &entry : sockets_) {
        for (const auto &waiting : entry.second.receives) {
            if (waiting.deadline_ms != 0) {
                due = std::min(due, waiting.deadline_ms);
            }
        }
    }
    return due;
}

size_t FakeWebsockets::waiting_receive_count(uint32_t socket_id) const {
    const auto found = sockets_.find(socket_id);
    // An unknown or closed socket counts as having none waiting.
    return found == sockets_.end() ? 0 : found->second.receives.size();
}

} // namespace GlimraTest
