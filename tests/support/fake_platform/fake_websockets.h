#pragma once

#include <cstdint>
#include <deque>
#include <functional>
#include <limits>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "glimra/pal/platform_abstraction_layer.h"

namespace GlimraTest {

// Whatever answers the fake platform's websockets: a model of a websocket host.
class FakeWebsocketServer {
public:
    static constexpr int64_t never = std::numeric_limits<int64_t>::max();

    virtual ~FakeWebsocketServer() = default;
    // A client opens `url` as socket `socket_id`; throw std::runtime_error to refuse.
    virtual void on_open(uint32_t socket_id, const std::string &url, int64_t now_ms) = 0;
    virtual void on_client_message(uint32_t, const std::string &) {}
    virtual void on_client_close(uint32_t) {}
    // Lets the server act as time passes, for example to send keepalives.
    virtual int64_t next_due_ms() const { return never; }
    virtual void run_due(int64_t) {}
};

// The websocket half of the fake platform: sockets by id, messages buffered
// without limit, receives waiting in order with deadlines on the manual clock,
// and server-side sends and closes. Results are delivered by run_one(), the way
// an engine's socket polling delivers them in its frame pump.
class FakeWebsockets {
public:
    void set_server(std::shared_ptr<FakeWebsocketServer> server) { server_ = std::move(server); }

    void open(std::u16string_view url, std::function<void(uint32_t)> on_open,
            GlimraSDK::PAL::FailureCallback on_failure, int64_t now_ms);
    void send(uint32_t socket_id, std::u16string_view message, std::function<void()> on_sent,
            GlimraSDK::PAL::FailureCallback on_failure);
    void receive(uint32_t socket_id, int32_t timeout_seconds, std::function<void(std::u16string_view)> on_message,
            GlimraSDK::PAL::FailureCallback on_failure, int64_t now_ms);
    void close(uint32_t socket_id, std::function<void()> on_closed, GlimraSDK::PAL::FailureCallback on_failure);

    // The server's side of a socket.
    void server_send(uint32_t socket_id, const std::string &text);
    void server_close(uint32_t socket_id, const std::string &reason);

    // Forgets every socket and pending result without calling anyone.
    void drop_everything();

    // Delivers one due result; false when nothing is due at now_ms.
    bool run_one(int64_t now_ms);
    // The earliest receive deadline or server action; FakeWebsocketServer::never when none.
    int64_t next_due_ms() const;

    // Every URL a client asked for, in order.
    const std::vector<std::string> &opened_urls() const { return opened_urls_; }
    // Sockets the client has not closed (the server may have).
    size_t open_socket_count() const { return sockets_.size(); }
    bool is_open(uint32_t socket_id) const { return sockets_.count(socket_id) != 0; }
    size_t waiting_receive_count(uint32_t socket_id) const;

private:
    struct Receive {
        int64_t deadline_ms; // 0: none
        std::function<void(std::u16string_view)> on_message;
        GlimraSDK::PAL::FailureCallback on_failure;
    };
    struct Socket {
        bool server_closed = false;
        std::deque<std::string> buffered;
        std::deque<Receive> receives;
    };
    struct PendingOpen {
        uint32_t socket_id;
        std::string refusal; // empty when accepted
        std::function<void(uint32_t)> on_open;
        GlimraSDK::PAL::FailureCallback on_failure;
    };
    struct Failure {
        GlimraSDK::PAL::FailureCallback on_failure;
        std::string message;
    };

    std::shared_ptr<FakeWebsocketServer> server_;
    uint32_t next_socket_id_ = 1;
    std::map<uint32_t, Socket> sockets_;
    std::deque<PendingOpen> pending_opens_;
    std::deque<Failure> failures_;
    std::vector<std::string> opened_urls_;
};

} // namespace GlimraTest
