#pragma once

#include <cstdint>
#include <functional>
#include <limits>
#include <map>
#include <set>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "glimra/api/endpoints.h"
#include "glimra/json/utf.h"
#include "simulated_service/service_http.h"
#include "simulated_service/service_paths.h"

namespace GlimraTest {

// What a transport provides for one accepted Relayo connection.
struct RelayoPeer {
    std::function<void(const std::string &text)> send;
    std::function<void(const std::string &reason)> close;
};

// A model of the Relayo websocket host: sessions with welcome and keepalives,
// event subscriptions per session (registered over REST), notifications for
// the types a session registered, reconnect requests, duplicates, silence and
// server closes. It knows no transport: whoever carries the sockets calls
// accept(), client_closed() and run_due().
class SimulatedRelayo {
public:
    static inline const std::string host = GlimraSDK::utf16_to_utf8(GlimraSDK::Endpoints::relayo_host);
    static constexpr int64_t never = std::numeric_limits<int64_t>::max();

    struct Subscription { // NOLINT(bugprone-exception-escape): its implicit moves only move strings and JSON
        std::string id;
        std::string type;
        std::string version;
        nlohmann::json condition;
    };

    struct Session {
        std::string id;
        // Oldest first; notifications go to the newest unless duplicated.
        std::vector<int> connections;
        std::map<std::string, Subscription> subscriptions; // by id
    };

    // Transport side.
    // Accepts a connection to `url` and returns its number; throws
    // std::runtime_error to refuse it.
    int accept(const std::string &url, int64_t now_ms, RelayoPeer peer);
    void client_closed(int connection);
    int64_t next_due_ms() const;
    void run_due(int64_t now_ms);

    // Settings.
    int keepalive_seconds = 10;
    bool automatic_keepalives = true;
    // False: connections open without a welcome.
    bool send_welcomes = true;
    // Whether a switched-to connection gets its own welcome, as the real host sends.
    bool welcome_on_reconnect = true;
    // Send every notification on every open connection of its session.
    bool duplicate_on_all_connections = false;
    // Registrations of these types are refused with 403.
    std::set<std::string> refused_types;
    // Ids the host gives registrations: this prefix and a serial number.
    std::string subscription_id_prefix = "sub-";

    // Commands.
    void refuse_connections(int times) { refusals_left_ += times; }
    // Nothing more is sent on any connection, keepalives included, until false again.
    bool silent = false;
    // Asks the session's newest connection to move; returns the URL sent.
    // An empty `url` sends the address of the connection it asks, with the session to resume.
    std::string request_reconnect(const std::string &session_id, const std::string &url = "");
    void close_connection(int connection, const std::string &reason = "server going away");
    void send_raw(int connection, const std::string &text);
    // Sends a notification of `type` to every session holding a matching
    // subscription: one whose condition shares a key with `match`, with equal
    // values for all shared keys. Returns the message ids sent.
    std::vector<std::string> notify(const std::string &type, const nlohmann::json &event, const nlohmann::json &match);
    // The complete notification message for one subscription, for tests that
    // place copies on connections themselves.
    std::string notification_message(const Subscription &subscription, const std::string &session_id,
            const nlohmann::json &event, const std::string &message_id) const;

    // REST side of the registrations, for an authenticated user.
    ServiceResponse subscribe(const nlohmann::json &body, const std::string &user_id);
    ServiceResponse unsubscribe(const std::string &subscription_id, const std::string &user_id);

    // The next serial numbers of the session, subscription and message ids, for a restarted host
    // to go on from.
    nlohmann::json serials() const;
    void continue_serials(const nlohmann::json &serials);

    // State.
    const Session *session(const std::string &session_id) const;
    const std::map<std::string, Session> &sessions() const { return sessions_; }
    // The session of the newest accepted connection; empty when none.
    std::string newest_session_id() const;
    std::vector<std::string> subscribed_types(const std::string &session_id) const;
    int newest_connection() const { return next_connection_ - 1; }
    bool connection_open(int connection) const { return connections_.count(connection) != 0; }
    size_t accepted_connections() const { return static_cast<size_t>(next_connection_ - 1); }
    // Every registration request answered, in order: "POST type" or "DELETE id".
    std::vector<std::string> registration_log;

private:
    struct Connection {
        std::string session_id;
        // The URL it was accepted at, without the query.
        std::string address;
        RelayoPeer peer;
        int64_t last_sent_ms = 0;
    };

    void send(int connection, const std::string &text);
    std::string welcome(const std::string &session_id) const;
    std::string metadata_message(const std::string &type, const nlohmann::json &payload);
    void drop_connection(int connection);

    int next_connection_ = 1;
    int next_session_ = 1;
    int next_message_ = 1;
    int next_subscription_ = 1;
    int refusals_left_ = 0;
    int64_t now_ms_ = 0;
    std::map<int, Connection> connections_;
    std::map<std::string, Session> sessions_;
    std::string newest_session_;
};

} // namespace GlimraTest
