/*
 * Plays the server end of the Relayo websocket protocol in memory, driven by the code that carries
 * the sockets and by REST handlers. accept() ties a numbered connection to a session, subscribe()
 * files subscriptions under that session, and notify() passes matching events to its newest
 * connection. Outgoing text goes through send(), which obeys silence and restarts the keepalive
 * interval. Time comes from the caller through accept() and run_due(), so nothing happens on its
 * own. A session is erased with its last connection, so a stored session has at least one, and the
 * calls to back() depend on that.
 */
#include "simulated_service/relayo_host.h"

#include <algorithm>
#include <cstdio>
#include <stdexcept>

#include "glimra/events/notification_types.gen.h"
#include "simulated_service/simulated_glimra_service.h"

namespace GlimraTest {

namespace {

// The types the host knows, with their current version: those the library registers for.
const std::map<std::string, std::string> &known_types() {
    // Built once on the first call and then shared. emplace() keeps the first entry, so if the
    // library lists a type twice, the first version is the one accepted.
    static const std::map<std::string, std::string> types = [] {
        std::map<std::string, std::string> known;
        for (const GlimraSDK::NotificationType &notification : GlimraSDK::notification_types) {
            known.emplace(notification.type, notification.version);
        }
        return known;
    }();
    return types;
}

// Keys a condition must hold for its type. A raid names one side: with neither key present,
// from_broadcaster_user_id is demanded, so subscribe() reports that one as missing.
std::vector<std::string> required_condition_keys(const std::string &type, const nlohmann::json &condition) {
    if (type == "user.update") {
        return {"user_id"};
    }
    if (type == "channel.follow") {
        return {"broadcaster_user_id", "moderator_user_id"};
    }
    if (type == "channel.raid") {
        return {condition.contains("to_broadcaster_user_id") ? "to_broadcaster_user_id" : "from_broadcaster_user_id"};
    }
    return {"broadcaster_user_id"};
}

// Keys found on one side only are ignored. A condition with broadcaster_user_id 1 and
// moderator_user_id 1 matches {broadcaster_user_id: 1}, but not {user_id: 1}, because no key is
// shared. An empty match therefore reaches no subscription.
bool condition_matches(const nlohmann::json &condition, const nlohmann::json &match) {
    bool shared = false;
    for (const auto &[key, value] : match.items()) {
        const auto found = condition.find(key);
        if (found == condition.end()) {
            continue;
        }
        if (*found != value) {
            return false;
        }
        shared = true;
    }
    return shared;
}

// Puts simulated milliseconds on a fixed day that starts at noon. 3725042 ms is 3725 whole
// seconds, which gives hour 12 + 1, minute 62 % 60 = 2, second 5 and so 13:02:05.042. The hour
// wraps back to 12 after twelve hours, so later texts no longer sort by time.
std::string timestamp(int64_t ms) {
    const int64_t seconds = ms / 1000;
    char text[40];
    std::snprintf(text, sizeof(text), "2026-12-13T%02lld:%02lld:%02lld.%03lldZ",
            static_cast<long long>(12 + seconds / 3600 % 12), static_cast<long long>(seconds / 60 % 60),
            static_cast<long long>(seconds % 60), static_cast<long long>(ms % 1000));
    return text;
}

} // namespace

// The checks come before any change to the sessions, so a refused connection leaves them as they
// were. A planned refusal is used up before the URL is read, even if that URL would have failed
// anyway.
int SimulatedRelayo::accept(const std::string &url, int64_t now_ms, RelayoPeer peer) {
    now_ms_ = now_ms;
    if (refusals_left_ > 0) {
        --refusals_left_;
        throw std::runtime_error("connection refused");
    }
    const ParsedUrl parsed = parse_url(url);
    const bool service =
            url.rfind("wss://", 0) == 0 && parsed.host == host && parsed.path == path_text(Paths::relayo_websocket);
    // The RelayoProxy listens on a loopback port of its own choosing in tests.
    const bool proxy = url.rfind("ws://127.0.0.1:", 0) == 0 && parsed.path == path_text(Paths::relayo_proxy_websocket);
    if (!service && !proxy) {
        throw std::runtime_error("no Relayo endpoint at " + url);
    }
    // The value of "reconnect" is the id of the session to resume. That session must still have an
    // open connection, so a client has to open the new connection before it closes the old one.
    std::string session_id = first_value(parsed.query, "reconnect");
    const bool reconnect = !session_id.empty();
    if (reconnect && sessions_.count(session_id) == 0) {
        throw std::runtime_error("no session to reconnect to");
    }
    if (!reconnect) {
        session_id = "session-" + std::to_string(next_session_++);
        sessions_[session_id].id = session_id;
    }
    const int connection = next_connection_++;
    // The query is cut off so that request_reconnect() can append its own. last_sent_ms starts at
    // the accept time, so the first keepalive is due one full interval later even without a
    // welcome.
    connections_[connection] = Connection{session_id, url.substr(0, url.find('?')), std::move(peer), now_ms};
    // Being last in the list makes this the newest connection: notifications and keepalives move
    // to it at once, while the old one stays open until someone closes it.
    sessions_[session_id].connections.push_back(connection);
    newest_session_ = session_id;
    // The connection must be stored before this, because send() looks it up. The peer's send
    // callback runs here, before the caller has learned the connection number.
    if (send_welcomes && (!reconnect || welcome_on_reconnect)) {
        send(connection, welcome(session_id));
    }
    return connection;
}

void SimulatedRelayo::client_closed(int connection) {
    drop_connection(connection);
}

// Unknown numbers are ignored, so a close reported twice does no harm.
void SimulatedRelayo::drop_connection(int connection) {
    const auto found = connections_.find(connection);
    if (found == connections_.end()) {
        return;
    }
    // Copied, because the erase below destroys the record that holds the id.
    const std::string session_id = found->second.session_id;
    connections_.erase(found);
    auto session = sessions_.find(session_id);
    if (session == sessions_.end()) {
        return;
    }
    auto &list = session->second.connections;
    list.erase(std::remove(list.begin(), list.end(), connection), list.end());
    // A session and its subscriptions end with its last connection.
    if (list.empty()) {
        sessions_.erase(session);
    }
}

// Only the newest connection of each session counts, as in run_due(). With a last send at 4000 ms
// and 10 keepalive seconds the result is 14000. Without sessions it stays `never`.
int64_t SimulatedRelayo::next_due_ms() const {
    if (silent || !automatic_keepalives) {
        return never;
    }
    int64_t due = never;
    for (const auto &entry : sessions_) {
        const auto &connection = connections_.at(entry.second.connections.back());
        due = std::min(due, connection.last_sent_ms + int64_t{keepalive_seconds} * 1000);
    }
    return due;
}

// The clock does not go backwards here: a time older than now_ms_ is replaced by now_ms_.
void SimulatedRelayo::run_due(int64_t now_ms) {
    now_ms_ = std::max(now_ms_, now_ms);
    if (silent || !automatic_keepalives) {
        return;
    }
    // Collected first and sent afterwards, because a peer callback that closes its connection
    // would change sessions_ during the loop. send() skips numbers that are gone by then.
    std::vector<int> due;
    for (const auto &entry : sessions_) {
        const int connection = entry.second.connections.back();
        if (connections_.at(connection).last_sent_ms + int64_t{keepalive_seconds} * 1000 <= now_ms_) {
            due.push_back(connection);
        }
    }
    for (int connection : due) {
        send(connection, metadata_message("session_keepalive", nlohmann::json::object()));
    }
}

// Only asks for the move; the session changes connection when the client comes back through
// accept(). An unknown session id makes at() throw std::out_of_range.
std::string SimulatedRelayo::request_reconnect(const std::string &session_id, const std::string &url) {
    const Session &target = sessions_.at(session_id);
    // By default the session stays where it is: same scheme, host, port and path.
    const std::string address =
            url.empty() ? connections_.at(target.connections.back()).address + "?reconnect=" + session_id : url;
    send(target.connections.back(),
            metadata_message("session_reconnect",
                    {{"session",
                            {{"id", session_id}, {"status", "reconnecting"}, {"keepalive_timeout_seconds", nullptr},
                                    {"reconnect_url", address}, {"connected_at", timestamp(now_ms_)}}}}));
    return address;
}

void SimulatedRelayo::close_connection(int connection, const std::string &reason) {
    const auto found = connections_.find(connection);
    if (found == connections_.end()) {
        return;
    }
    // The peer is copied out before its record is erased. Dropping the connection first means that
    // a close callback which reports client_closed() finds nothing left to do.
    RelayoPeer peer = found->second.peer;
    drop_connection(connection);
    if (peer.close) {
        peer.close(reason);
    }
}

// The text is passed on unchecked, so malformed messages can be delivered too. It still postpones
// the next keepalive.
void SimulatedRelayo::send_raw(int connection, const std::string &text) {
    send(connection, text);
}

// While silent, last_sent_ms is left alone, so a keepalive may be overdue as soon as silence ends.
void SimulatedRelayo::send(int connection, const std::string &text) {
    const auto found = connections_.find(connection);
    if (silent || found == connections_.end()) {
        return;
    }
    found->second.last_sent_ms = now_ms_;
    found->second.peer.send(text);
}

// Each matching subscription gets its own message id, so a session with two matches receives two
// messages. The ids are returned even when silence kept the messages from going out.
std::vector<std::string> SimulatedRelayo::notify(const std::string &type, const nlohmann::json &event,
        const nlohmann::json &match) {
    std::vector<std::string> sent;
    for (const auto &[session_id, session] : sessions_) {
        for (const auto &[id, subscription] : session.subscriptions) {
            if (subscription.type != type || !condition_matches(subscription.condition, match)) {
                continue;
            }
            const std::string message_id = "m-" + std::to_string(next_message_++);
            const std::string text = notification_message(subscription, session_id, event, message_id);
            // The copies share one text and one message id, which is what lets a client recognise
            // the repeat.
            if (duplicate_on_all_connections) {
                for (int connection : session.connections) {
                    send(connection, text);
                }
            } else {
                send(session.connections.back(), text);
            }
            sent.push_back(message_id);
        }
    }
    return sent;
}

// Uses up no serial number, since the caller supplies the id. Both times are the current one,
// because a Subscription keeps no creation time.
std::string SimulatedRelayo::notification_message(const Subscription &subscription, const std::string &session_id,
        const nlohmann::json &event, const std::string &message_id) const {
    nlohmann::json message = {{"metadata",
                                      {{"message_id", message_id}, {"message_type", "notification"},
                                              {"message_timestamp", timestamp(now_ms_)},
                                              {"subscription_type", subscription.type},
                                              {"subscription_version", subscription.version}}},
            {"payload",
                    {{"subscription",
                             {{"id", subscription.id}, {"status", "enabled"}, {"type", subscription.type},
                                     {"version", subscription.version}, {"cost", 0},
                                     {"condition", subscription.condition},
                                     {"transport", {{"method", "websocket"}, {"session_id", session_id}}},
                                     {"created_at", timestamp(now_ms_)}}},
                            {"event", event}}}};
    return message.dump();
}

// accept() has already raised next_connection_ when it calls this, so connection 1 is greeted with
// "welcome-2".
std::string SimulatedRelayo::welcome(const std::string &session_id) const {
    nlohmann::json message = {{"metadata",
                                      {{"message_id", "welcome-" + std::to_string(next_connection_)},
                                              {"message_type", "session_welcome"},
                                              {"message_timestamp", timestamp(now_ms_)}}},
            {"payload",
                    {{"session",
                            {{"id", session_id}, {"status", "connected"}, {"connected_at", timestamp(now_ms_)},
                                    {"keepalive_timeout_seconds", keepalive_seconds}, {"reconnect_url", nullptr}}}}}};
    return message.dump();
}

// Draws from the same counter as notify(), so keepalives, reconnect requests and notifications do
// not share ids. The number is spent even if send() drops the text.
std::string SimulatedRelayo::metadata_message(const std::string &type, const nlohmann::json &payload) {
    return nlohmann::json{{"metadata",
                                  {{"message_id", "m-" + std::to_string(next_message_++)}, {"message_type", type},
                                          {"message_timestamp", timestamp(now_ms_)}}},
            {"payload", payload}}
            .dump();
}

// The order of the checks decides which error a request with several faults gets. Nothing is
// logged or stored until all of them pass.
ServiceResponse SimulatedRelayo::subscribe(const nlohmann::json &body, const std::string &user_id) {
    // contains() must come before each [] because body is const, and reading a missing key of a
    // const JSON object is undefined. Text that failed to parse arrives as a non-object and ends
    // here too.
    if (!body.is_object() || !body.contains("type") || !body["type"].is_string() || !body.contains("version") ||
            !body["version"].is_string() || !body.contains("condition") || !body["condition"].is_object() ||
            !body.contains("transport") || !body["transport"].is_object()) {
        return error_response(400, "Bad Request", "malformed subscription request");
    }
    const std::string type = body["type"];
    const auto known = known_types().find(type);
    if (known == known_types().end() || known->second != body["version"]) {
        return error_response(400, "Bad Request", "unsupported subscription type or version");
    }
    const nlohmann::json &transport = body["transport"];
    if (transport.value("method", "") != "websocket") {
        return error_response(400, "Bad Request", "unsupported transport");
    }
    const auto session = sessions_.find(transport.value("session_id", ""));
    if (session == sessions_.end()) {
        return error_response(400, "Bad Request",
                "websocket transport session does not exist or has already disconnected");
    }
    const nlohmann::json &condition = body["condition"];
    for (const auto &key : required_condition_keys(type, condition)) {
        if (!condition.contains(key) || !condition[key].is_string()) {
            return error_response(400, "Bad Request", "missing condition " + key);
        }
    }
    // Every value counts, not just the required keys: a follow condition naming another user as
    // moderator is refused.
    for (const auto &[key, value] : condition.items()) {
        if (value != user_id) {
            return error_response(403, "Forbidden", "subscription missing proper authorization");
        }
    }
    if (refused_types.count(type) != 0) {
        return error_response(403, "Forbidden", "subscription missing proper authorization");
    }
    // Only this session is searched, so the same type and condition may be registered again on
    // another session.
    for (const auto &[id, existing] : session->second.subscriptions) {
        if (existing.type == type && existing.condition == condition) {
            return error_response(409, "Conflict", "subscription already exists");
        }
    }
    registration_log.push_back("POST " + type);
    Subscription created{subscription_id_prefix + std::to_string(next_subscription_++), type, body["version"],
            condition};
    session->second.subscriptions[created.id] = created;
    nlohmann::json data = {{"id", created.id}, {"status", "enabled"}, {"type", type}, {"version", created.version},
            {"condition", condition}, {"created_at", timestamp(now_ms_)},
            {"transport", {{"method", "websocket"}, {"session_id", session->first}}}, {"cost", 0}};
    return ServiceResponse{202,
            nlohmann::json{{"data", nlohmann::json::array({data})}, {"total", 1}, {"total_cost", 0},
                    {"max_total_cost", 10}}
                    .dump()};
}

ServiceResponse SimulatedRelayo::unsubscribe(const std::string &subscription_id, const std::string &user_id) {
    if (subscription_id.empty()) {
        return error_response(400, "Bad Request", "Missing required parameter \"id\"");
    }
    // The request carries only the subscription id, so each session has to be searched.
    for (auto &[session_id, session] : sessions_) {
        const auto found = session.subscriptions.find(subscription_id);
        if (found == session.subscriptions.end()) {
            continue;
        }
        // The same ownership rule as in subscribe(), checked before the log or the session is
        // touched.
        for (const auto &[key, value] : found->second.condition.items()) {
            if (value != user_id) {
                return error_response(403, "Forbidden", "not your subscription");
            }
        }
        registration_log.push_back("DELETE " + subscription_id);
        session.subscriptions.erase(found);
        return ServiceResponse{204, ""};
    }
    return error_response(404, "Not Found", "subscription not found");
}

// Connection numbers are left out, so a restarted host counts its connections from 1 again.
nlohmann::json SimulatedRelayo::serials() const {
    return {{"session", next_session_}, {"subscription", next_subscription_}, {"message", next_message_}};
}

void SimulatedRelayo::continue_serials(const nlohmann::json &serials) {
    // All three are read before any is assigned, so a missing or mistyped member throws and leaves
    // the counters unchanged.
    const int session = serials.at("session").get<int>();
    const int subscription = serials.at("subscription").get<int>();
    const int message = serials.at("message").get<int>();
    next_session_ = session;
    next_subscription_ = subscription;
    next_message_ = message;
}

// The pointer leads into sessions_ and stays good only until the session's last connection is
// dropped.
const SimulatedRelayo::Session *SimulatedRelayo::session(const std::string &session_id) const {
    const auto found = sessions_.find(session_id);
    return found == sessions_.end() ? nullptr : &found->second;
}

// The id is kept after its session ends, so session() may return null for it.
std::string SimulatedRelayo::newest_session_id() const {
    return newest_session_;
}

// Ordered by subscription id as text, so "sub-10" comes before "sub-2". An unknown session gives
// an empty list.
std::vector<std::string> SimulatedRelayo::subscribed_types(const std::string &session_id) const {
    std::vector<std::string> types;
    if (const Session *found = session(session_id)) {
        for (const auto &entry : found->subscriptions) {
            types.push_back(entry.second.type);
        }
    }
    return types;
}

} // namespace GlimraTest
