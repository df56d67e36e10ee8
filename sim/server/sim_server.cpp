/*
 * Serves the simulated service over HTTP and websockets on two loopback ports. An admitted socket
 * becomes an HttpSession, which reads requests in turn and hands them to Server::handle, or gives
 * the socket to a RelayoSession on a websocket upgrade. All of them share the one model in Server.
 * A request first brings the model up to the present time and afterwards calls catch_up, which
 * runs what is due, saves the state and sets the timer again. Sessions stay alive through the
 * shared pointer held by their pending operation, and end when none is left.
 */
#include "sim_server.h"

#include <chrono>
#include <csignal>
#include <cstdint>
#include <deque>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <map>
#include <optional>
#include <stdexcept>
#include <string_view>
#include <utility>

#include <boost/asio/signal_set.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>
#include <boost/beast/websocket.hpp>
#include <nlohmann/json.hpp>

#include "controls.h"
#include "simulated_service/simulated_glimra_service.h"

namespace GlimraSim {

namespace {

namespace beast = boost::beast;
namespace http = beast::http;
namespace websocket = beast::websocket;
namespace net = boost::asio;
using tcp = net::ip::tcp;
using nlohmann::json;
using Request = http::request<http::string_body>;
using Response = http::response<http::string_body>;

// Counts both ports together, websockets as well as HTTP connections.
constexpr size_t max_connections = 64;
// Deeper JSON is refused unread: the JSON library copies and prints values recursively, so a
// deeply nested body would exhaust the stack.
constexpr size_t max_json_depth = 64;
// Limits HTTP bodies and single websocket messages alike. The 413 text in on_read spells the size
// out, and the 431 text does so for the header limit, so they change together.
constexpr size_t max_message_bytes = size_t{1024} * 1024;
constexpr size_t max_header_bytes = size_t{16} * 1024;
constexpr size_t max_queued_messages = 256;
// Runs from the start of a read and is not renewed for the answer, so it also bounds a slow
// request, the write and the final drain.
constexpr auto idle_limit = std::chrono::seconds(30);
// The model knows the proxy's registrations by its fixed address, whichever port we listen on.
const std::string proxy_origin = "http://" + GlimraTest::path_text(GlimraSDK::Endpoints::relayo_proxy_origin);
const std::string registration_path = GlimraTest::path_text(GlimraTest::Paths::relayo_subscriptions);
const std::string websocket_path = GlimraTest::path_text(GlimraTest::Paths::relayo_proxy_websocket);
// The Relayo host's own websocket, for a development build that maps the service's hosts here.
const std::string service_websocket_origin = "wss://" + GlimraTest::SimulatedRelayo::host;
const std::string service_websocket_path = GlimraTest::path_text(GlimraTest::Paths::relayo_websocket);
const std::string sub_protocol = "protocol-unknown";
const std::string control_prefix = "/control/";

enum class Port { Proxy, Api };

std::string path_of(beast::string_view target) {
    return std::string(target.substr(0, target.find('?')));
}

// Texts built from what a client sent may hold broken UTF-8.
std::string dump(const json &value) {
    return value.dump(-1, ' ', false, json::error_handler_t::replace);
}

// Counts open brackets without parsing, so that it can run before the JSON library sees the text.
// Brackets inside strings do not count, and an escaped quote does not end a string. With the limit
// at 64, the 64th open bracket passes and the 65th returns true.
bool nested_too_deep(std::string_view text) {
    size_t depth = 0;
    bool in_string = false;
    bool escaped = false;
    for (const char c : text) {
        if (in_string) {
            if (escaped) {
                escaped = false;
            } else if (c == '\\') {
                escaped = true;
            } else if (c == '"') {
                in_string = false;
            }
        } else if (c == '"') {
            in_string = true;
        } else if (c == '[' || c == '{') {
            if (++depth > max_json_depth) {
                return true;
            }
        } else if ((c == ']' || c == '}') && depth > 0) {
            // The test for depth > 0 keeps the unsigned count from wrapping on a stray closing
            // bracket.
            --depth;
        }
    }
    return false;
}

Response json_response(int status, std::string body) {
    Response response;
    response.version(11);
    response.result(static_cast<unsigned>(status));
    response.set(http::field::server, "glimra-sim");
    if (!body.empty()) {
        response.set(http::field::content_type, "application/json");
    }
    response.body() = std::move(body);
    return response;
}

Response error(int status, const std::string &error, const std::string &message) {
    return json_response(status, dump({{"error", error}, {"status", status}, {"message", message}}));
}

bool offers_sub_protocol(const Request &request) {
    for (const auto &offered : http::token_list(request[http::field::sec_websocket_protocol])) {
        if (offered == sub_protocol) {
            return true;
        }
    }
    return false;
}

// Counts one open connection for as long as it lives.
class ConnectionSlot {
public:
    explicit ConnectionSlot(size_t &count) :
            count_(&count) {
        ++*count_;
    }
    // The moved-from slot holds null and gives nothing back, so a connection passed from
    // HttpSession to RelayoSession is counted once throughout.
    ConnectionSlot(ConnectionSlot &&other) noexcept :
            count_(std::exchange(other.count_, nullptr)) {}
    ConnectionSlot &operator=(ConnectionSlot &&) = delete;
    ~ConnectionSlot() {
        if (count_ != nullptr) {
            --*count_;
        }
    }

private:
    size_t *count_;
};

class HttpSession;

class Server {
public:
    // The order matters: the state is restored before a port opens, and controls exist before
    // accepting starts. Accepting only queues work, as no handler runs until SimServer::run. A
    // throw here, for an unreadable state file or a port in use, keeps the server from being
    // built.
    explicit Server(const ServerOptions &options) :
            state_file(options.state_file) {
        service.relayo.keepalive_seconds = options.keepalive_seconds;
        for (const auto &client_id : options.client_ids) {
            service.register_client(client_id);
        }
        load_state();
        listen(proxy_acceptor, options.proxy_port);
        listen(api_acceptor, options.api_port);
        controls.emplace(service);
        accept(proxy_acceptor, Port::Proxy);
        accept(api_acceptor, Port::Api);
    }

    // Model time: milliseconds since this object was made, on a clock that does not follow changes
    // of the system time. catch_up converts back by adding started.
    int64_t now_ms() const {
        return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - started)
                .count();
    }

    // Sends the keepalives that are due and waits for the next ones; runs after
    // everything that changes the model.
    void catch_up() {
        service.relayo.run_due(now_ms());
        save_state();
        const int64_t due = service.relayo.next_due_ms();
        if (due == GlimraTest::SimulatedRelayo::never) {
            keepalive_timer.cancel();
            return;
        }
        // Setting the expiry cancels a wait still pending, whose handler then gets an error and
        // does nothing, so the waits do not pile up. With due at 12000 the timer fires 12 seconds
        // after started.
        keepalive_timer.expires_at(started + std::chrono::milliseconds(due));
        keepalive_timer.async_wait([this](beast::error_code ec) {
            if (!ec) {
                catch_up();
            }
        });
    }

    Response handle(Port port, const Request &request);

    // An HTTP connection waiting for its next request; the key to give to busy().
    uint64_t idle(std::weak_ptr<HttpSession> session) {
        // Held weakly, so that the list does not keep a finished session alive. Keys rise from 1,
        // which makes the lowest key the longest wait and leaves 0 for a session not yet listed.
        idle_sessions.emplace(next_idle_key, std::move(session));
        return next_idle_key++;
    }
    void busy(uint64_t key) { idle_sessions.erase(key); }

    // Declared before the io_context: the sessions it destroys last still reach them.
    GlimraTest::SimulatedGlimraService service;
    size_t open_connections = 0;
    // Oldest first: at the connection limit the longest idle one makes way for a new one, so
    // idle connections cannot shut everyone else out.
    std::map<uint64_t, std::weak_ptr<HttpSession>> idle_sessions;
    uint64_t next_idle_key = 1;
    std::chrono::steady_clock::time_point started = std::chrono::steady_clock::now();
    std::optional<Controls> controls;
    std::string state_file;
    // As last written, so that only a change is written.
    std::string saved_state;

    // The hint 1 promises a single running thread. Nothing in Server is locked, so its handlers
    // must not run on several.
    net::io_context io{1};
    tcp::acceptor proxy_acceptor{io};
    tcp::acceptor api_acceptor{io};
    net::steady_timer keepalive_timer{io};

private:
    void load_state();
    void save_state();
    void listen(tcp::acceptor &acceptor, unsigned short port);
    void accept(tcp::acceptor &acceptor, Port port);
    // Whether an idle connection was closed to make room.
    bool close_longest_idle();
    Response control(const std::string &command, const Request &request);
    GlimraTest::ServiceRequest service_request(Port port, const Request &request) const;
};

// One accepted Relayo websocket, the model's peer for its connection.
class RelayoSession : public std::enable_shared_from_this<RelayoSession> {
public:
    RelayoSession(Server &server, std::string origin, tcp::socket socket, ConnectionSlot slot) :
            server_(server),
            origin_(std::move(origin)),
            ws_(std::move(socket)),
            slot_(std::move(slot)) {}

    // Covers endings that do not pass through closed(), such as a failed handshake. A connection_
    // of 0 means that there is nothing to tell the model.
    ~RelayoSession() {
        if (connection_ != 0) {
            server_.service.relayo.client_closed(connection_);
        }
    }

    // Needs a shared_ptr owner already, for shared_from_this. The model is given weak pointers, so
    // its peer does not keep a finished session alive, and a late call to it does nothing.
    void start(Request request) {
        upgrade_ = std::move(request);
        std::weak_ptr<RelayoSession> weak = shared_from_this();
        GlimraTest::RelayoPeer peer{[weak](const std::string &text) {
                                        if (auto self = weak.lock()) {
                                            self->send(text);
                                        }
                                    },
                [weak](const std::string &reason) {
                    if (auto self = weak.lock()) {
                        self->close(reason);
                    }
                }};
        try {
            server_.service.relayo.run_due(server_.now_ms());
            // If the model sends from inside accept, before the handshake is done, send only
            // queues the text, because open_ is still false.
            connection_ = server_.service.relayo.accept(origin_ + std::string(upgrade_.target()), server_.now_ms(),
                    std::move(peer));
        } catch (const std::runtime_error &e) {
            refuse(e.what());
            return;
        }
        server_.catch_up();
        // A client fails the handshake when it is given a protocol it did not offer, so the name
        // is returned only if it was offered.
        const bool select = offers_sub_protocol(upgrade_);
        ws_.set_option(websocket::stream_base::timeout::suggested(beast::role_type::server));
        ws_.set_option(websocket::stream_base::decorator([select](websocket::response_type &response) {
            response.set(http::field::server, "glimra-sim");
            if (select) {
                response.set(http::field::sec_websocket_protocol, sub_protocol);
            }
        }));
        ws_.read_message_max(max_message_bytes);
        ws_.async_accept(upgrade_, [self = shared_from_this()](beast::error_code ec) { self->on_accept(ec); });
    }

private:
    // The websocket handshake has not begun, so the refusal is an ordinary HTTP answer written to
    // the stream beneath it. It lives in a member because the write outlasts this call.
    void refuse(const std::string &why) {
        refusal_ = error(404, "Not Found", why);
        refusal_.keep_alive(false);
        refusal_.prepare_payload();
        http::async_write(ws_.next_layer(), refusal_, [self = shared_from_this()](beast::error_code ec, size_t) {
            self->ws_.next_layer().socket().shutdown(tcp::socket::shutdown_send, ec);
        });
    }

    void on_accept(beast::error_code ec) {
        if (ec) {
            // No operation is pending any more, so returning drops the last reference and the
            // destructor tells the model.
            return;
        }
        open_ = true;
        // Sends what the model queued during the handshake. A close asked for meanwhile follows
        // the queue, by way of write_next.
        if (!queue_.empty()) {
            write_next();
        } else if (closing_) {
            send_close();
        }
        // Reading is also what makes Beast answer pings and close frames, and a failing read is
        // how the end of the connection is noticed.
        read();
    }

    // Whatever the client sends is read and dropped: the host expects nothing.
    void read() {
        ws_.async_read(buffer_, [self = shared_from_this()](beast::error_code ec, size_t) {
            if (ec) {
                self->closed();
                return;
            }
            self->buffer_.consume(self->buffer_.size());
            self->read();
        });
    }

    void closed() {
        if (connection_ != 0) {
            // connection_ is already 0 when the model hears of it, so the destructor does not
            // report it again.
            server_.service.relayo.client_closed(std::exchange(connection_, 0));
            server_.catch_up();
        }
    }

    void send(const std::string &text) {
        if (closing_) {
            return;
        }
        if (queue_.size() >= max_queued_messages) {
            // A client that stops reading loses its connection, not our memory. The
            // model hears of it when the read ends: it may be iterating its sessions now.
            queue_.clear();
            close_as(websocket::close_reason(websocket::close_code::policy_error, "too many unread messages"));
            return;
        }
        queue_.push_back(text);
        // Beast allows one write at a time. Before the handshake is done or during a write, the
        // text waits for on_accept or the write's handler to fetch it.
        if (open_ && !writing_) {
            write_next();
        }
    }

    // Called by the model. Clearing connection_ keeps closed() and the destructor from reporting
    // back a connection that the model itself has ended.
    void close(const std::string &reason) {
        // The model has dropped the connection already.
        connection_ = 0;
        close_as(websocket::close_reason(websocket::close_code::going_away, reason));
    }

    void close_as(websocket::close_reason reason) {
        closing_ = true;
        reason_ = std::move(reason);
        // While the handshake or a write is running the reason is only kept; on_accept or the
        // write's handler sends it later.
        if (open_ && !writing_) {
            send_close();
        }
    }

    void write_next() {
        writing_ = true;
        ws_.text(true);
        ws_.async_write(net::buffer(queue_.front()), [self = shared_from_this()](beast::error_code ec, size_t) {
            self->writing_ = false;
            if (ec) {
                return;
            }
            self->queue_.pop_front();
            if (!self->queue_.empty()) {
                self->write_next();
            } else if (self->closing_) {
                self->send_close();
            }
        });
    }

    void send_close() {
        if (close_sent_) {
            return;
        }
        // Set before the call, so that a second request to close does not start another one.
        close_sent_ = true;
        ws_.async_close(reason_, [self = shared_from_this()](beast::error_code) {});
    }

    Server &server_;
    std::string origin_;
    websocket::stream<beast::tcp_stream> ws_;
    ConnectionSlot slot_;
    Request upgrade_;
    Response refusal_;
    beast::flat_buffer buffer_;
    std::deque<std::string> queue_;
    websocket::close_reason reason_;
    int connection_ = 0;
    bool open_ = false;
    bool writing_ = false;
    bool closing_ = false;
    bool close_sent_ = false;
};

// One HTTP connection: requests answered in turn until either side ends it.
// The proxy's websocket upgrade leaves it for a RelayoSession.
class HttpSession : public std::enable_shared_from_this<HttpSession> {
public:
    HttpSession(Server &server, Port port, tcp::socket socket, ConnectionSlot slot) :
            server_(server),
            port_(port),
            stream_(std::move(socket)),
            slot_(std::move(slot)) {}
    ~HttpSession() { server_.busy(idle_key_); }
    HttpSession(const HttpSession &) = delete;
    HttpSession &operator=(const HttpSession &) = delete;

    void read() {
        // A Beast parser handles one message, so each request gets a new one. buffer_ stays, as it
        // may hold the start of the following request.
        parser_.emplace();
        parser_->body_limit(max_message_bytes);
        parser_->header_limit(max_header_bytes);
        stream_.expires_after(idle_limit);
        // Listed until on_read, so a connection with a half-sent request also counts as idle and
        // can be closed for a new one.
        idle_key_ = server_.idle(weak_from_this());
        http::async_read(stream_, buffer_, *parser_,
                [self = shared_from_this()](beast::error_code ec, size_t) { self->on_read(ec); });
    }

    // The pending operation ends with an error, its handler returns, and with it goes the last
    // reference.
    void close() { stream_.close(); }

private:
    void on_read(beast::error_code ec) {
        server_.busy(idle_key_);
        if (ec == http::error::body_limit) {
            // The rest of the request is still unread, so the next one could not be found in the
            // stream; the connection ends with this answer.
            return reply(error(413, "Payload Too Large", "bodies are limited to 1 MiB"), false);
        }
        if (ec == http::error::header_limit) {
            return reply(error(431, "Request Header Fields Too Large", "headers are limited to 16 KiB"), false);
        }
        // Errors of the HTTP parser get a 400, except the two that mean the client has closed,
        // between requests or in the middle of one. Errors of other categories, such as a timeout,
        // end the session without an answer.
        if (ec && ec.category() == http::make_error_code(http::error::bad_method).category() &&
                ec != http::error::end_of_stream && ec != http::error::partial_message) {
            return reply(error(400, "Bad Request", "malformed HTTP: " + ec.message()), false);
        }
        if (ec) {
            return;
        }
        Request request = parser_->release();
        const std::string path = path_of(request.target());
        // Each port has its own websocket path; an upgrade to another path is handled as a plain
        // request.
        const bool proxy_websocket = port_ == Port::Proxy && path == websocket_path;
        const bool service_websocket = port_ == Port::Api && path == service_websocket_path;
        if (websocket::is_upgrade(request) && (proxy_websocket || service_websocket)) {
            // Ends the idle limit of the HTTP stage; start() sets the websocket's own timeouts.
            stream_.expires_never();
            // The origin completes the request target to the URL under which the model accepts the
            // connection. This session starts nothing further and ends here, its slot moved on.
            std::make_shared<RelayoSession>(server_,
                    proxy_websocket ? "ws://127.0.0.1:" + std::to_string(server_.proxy_acceptor.local_endpoint().port())
                                    : service_websocket_origin,
                    stream_.release_socket(), std::move(slot_))
                    ->start(std::move(request));
            return;
        }
        // Has to come before handle(), from where bodies reach the JSON parser.
        if (nested_too_deep(request.body())) {
            return reply(error(400, "Bad Request",
                                 "JSON nested deeper than " + std::to_string(max_json_depth) + " levels"),
                    false);
        }
        reply(server_.handle(port_, request), request.keep_alive());
    }

    void reply(Response response, bool keep_alive) {
        response_ = std::move(response);
        response_.keep_alive(keep_alive);
        response_.prepare_payload();
        http::async_write(stream_, response_, [self = shared_from_this()](beast::error_code ec, size_t) {
            if (ec) {
                return;
            }
            if (!self->response_.keep_alive()) {
                self->stream_.socket().shutdown(tcp::socket::shutdown_send, ec);
                // Listed as idle again, so that a client slow to close can be dropped for a new
                // connection.
                self->idle_key_ = self->server_.idle(self->weak_from_this());
                self->drain();
                return;
            }
            self->read();
        });
    }

    // Reads what the client still sends until it closes, so that closing with
    // unread data does not reset the connection before the answer is read.
    void drain() {
        // Prepared but not committed, so the next read overwrites these bytes and the buffer does
        // not grow. The limit set in read() still runs and ends the wait.
        stream_.async_read_some(buffer_.prepare(4096), [self = shared_from_this()](beast::error_code ec, size_t) {
            if (!ec) {
                self->drain();
            }
        });
    }

    Server &server_;
    Port port_;
    beast::tcp_stream stream_;
    ConnectionSlot slot_;
    beast::flat_buffer buffer_;
    std::optional<http::request_parser<http::string_body>> parser_;
    Response response_;
    uint64_t idle_key_ = 0;
};

// A missing file is a fresh start, and save_state creates it later. An unreadable one throws
// instead, and so is not overwritten with a new state.
void Server::load_state() {
    if (state_file.empty() || !std::filesystem::exists(state_file)) {
        return;
    }
    try {
        std::ifstream in(state_file);
        service.restore(json::parse(in));
    } catch (const std::exception &e) {
        throw std::runtime_error("cannot read the state file " + state_file + ": " + e.what());
    }
    // Taken from the model rather than the file, so that a difference in formatting alone does not
    // cause a write.
    saved_state = dump(service.durable_state());
}

// Written whole under another name, then renamed: a service killed while writing still finds
// the state it had before.
void Server::save_state() {
    if (state_file.empty()) {
        return;
    }
    std::string text = dump(service.durable_state());
    if (text == saved_state) {
        return;
    }
    const std::string written = state_file + ".new";
    std::ofstream(written, std::ios::trunc) << text;
    std::filesystem::rename(written, state_file);
    // Updated after the rename, so a rename that throws is tried again at the next call.
    saved_state = std::move(text);
}

void Server::listen(tcp::acceptor &acceptor, unsigned short port) {
    const tcp::endpoint endpoint(net::ip::address_v4::loopback(), port);
    beast::error_code ec;
    // Each step runs only if those before it succeeded, so ec holds the first error. Reusing the
    // address lets a restarted server bind while connections of the previous run are still winding
    // down.
    acceptor.open(endpoint.protocol(), ec);
    if (!ec) {
        acceptor.set_option(net::socket_base::reuse_address(true), ec);
    }
    if (!ec) {
        acceptor.bind(endpoint, ec);
    }
    if (!ec) {
        acceptor.listen(net::socket_base::max_listen_connections, ec);
    }
    if (ec == net::error::address_in_use) {
        throw std::runtime_error("port " + std::to_string(port) + " on 127.0.0.1 is already in use");
    }
    if (ec) {
        throw std::runtime_error("cannot listen on 127.0.0.1:" + std::to_string(port) + ": " + ec.message());
    }
}

void Server::accept(tcp::acceptor &acceptor, Port port) {
    acceptor.async_accept([this, &acceptor, port](beast::error_code ec, tcp::socket socket) {
        if (ec == net::error::operation_aborted) {
            return;
        }
        // Past the limit, with no idle connection to close, the socket is closed as soon as it is taken.
        if (!ec && (open_connections < max_connections || close_longest_idle())) {
            // The slot of an idle connection closed just now is still counted, so the count can
            // pass 64 until its handler has run.
            std::make_shared<HttpSession>(*this, port, std::move(socket), ConnectionSlot(open_connections))->read();
        }
        // An accept takes one socket, so the next is asked for here, also after an error. An
        // aborted wait returns above and ends the cycle.
        accept(acceptor, port);
    });
}

bool Server::close_longest_idle() {
    while (!idle_sessions.empty()) {
        // The lowest key has waited longest. Entries whose session is gone are passed over, and
        // the entry is erased before the close, so no session is picked twice.
        const std::shared_ptr<HttpSession> session = idle_sessions.begin()->second.lock();
        idle_sessions.erase(idle_sessions.begin());
        if (session) {
            // Its slot is given back once its read ends.
            session->close();
            return true;
        }
    }
    return false;
}

Response Server::handle(Port port, const Request &request) {
    const std::string path = path_of(request.target());
    // Control commands exist on the API port only; the proxy port forwards nothing but the
    // registration path.
    if (port == Port::Api && path.rfind(control_prefix, 0) == 0) {
        return control(path.substr(control_prefix.size()), request);
    }
    if (port == Port::Proxy && path != registration_path) {
        return error(404, "Not Found", "no such endpoint " + path);
    }
    const GlimraTest::ServiceRequest forwarded = service_request(port, request);
    // Time first, then the request, then catch_up, also after an exception: the model answers as
    // of now, and what the request changed is saved before the answer is written.
    service.relayo.run_due(now_ms());
    Response response;
    try {
        const GlimraTest::ServiceResponse answer = service.handle(forwarded);
        response = json_response(answer.status, answer.body);
    } catch (const std::exception &e) {
        response = error(400, "Bad Request", std::string("malformed request: ") + e.what());
    }
    catch_up();
    return response;
}

GlimraTest::ServiceRequest Server::service_request(Port port, const Request &request) const {
    GlimraTest::ServiceRequest forwarded;
    forwarded.method = std::string(request.method_string());
    const std::string target(request.target());
    if (port == Port::Proxy) {
        forwarded.url = proxy_origin + target;
    } else {
        // One port stands for two hosts. Targets starting with the device code or token path go to
        // the identity host, the rest to the API host.
        const bool identity = target.rfind(GlimraTest::path_text(GlimraTest::Paths::device_code), 0) == 0 ||
                target.rfind(GlimraTest::path_text(GlimraTest::Paths::token), 0) == 0;
        forwarded.url = "https://" +
                (identity ? GlimraTest::SimulatedGlimraService::identity_host
                          : GlimraTest::SimulatedGlimraService::api_host) +
                target;
    }
    for (const auto &field : request) {
        std::string name(field.name_string());
        // HTTP header names ignore case, so these three are given one spelling whatever the client
        // used; others pass as they came.
        for (const char *known : {"Client-Id", "Authorization", "Content-Type"}) {
            if (beast::iequals(name, known)) {
                name = known;
            }
        }
        forwarded.headers[name] = std::string(field.value());
    }
    // The service compares media types; parameters such as the engine's charset are not its concern.
    const auto content_type = forwarded.headers.find("Content-Type");
    if (content_type != forwarded.headers.end()) {
        // "application/json; charset=utf-8" becomes "application/json"; without a semicolon the
        // value stays whole.
        content_type->second = content_type->second.substr(0, content_type->second.find(';'));
    }
    forwarded.body = request.body();
    return forwarded;
}

Response Server::control(const std::string &command, const Request &request) {
    if (request.method() != http::verb::post) {
        return json_response(405, dump({{"error", "control commands are POSTed"}}));
    }
    // An empty body stands for no options. Text that is not JSON parses to a discarded value,
    // which the next check refuses.
    const json body = request.body().empty() ? json::object() : json::parse(request.body(), nullptr, false);
    if (!body.is_object()) {
        return json_response(400, dump({{"error", "the body is not a JSON object"}}));
    }
    service.relayo.run_due(now_ms());
    const ControlAnswer answer = controls->run(command, body);
    catch_up();
    json reply = answer.figures;
    // For a trigger that reached two subscriptions the reply holds "sent": 2 beside "result". The
    // command line finds the text to print under these two names.
    reply[answer.status < 300 ? "result" : "error"] = answer.text;
    return json_response(answer.status, dump(reply));
}

} // namespace

struct SimServer::Impl {
    explicit Impl(const ServerOptions &options) :
            server(options) {}
    Server server;
};

SimServer::SimServer(const ServerOptions &options) :
        impl_(std::make_unique<Impl>(options)) {}

// Defined here because unique_ptr needs the complete Impl to destroy it.
SimServer::~SimServer() = default;

// The port actually bound, which differs from the one asked for when that was 0.
unsigned short SimServer::proxy_port() const {
    return impl_->server.proxy_acceptor.local_endpoint().port();
}

unsigned short SimServer::api_port() const {
    return impl_->server.api_acceptor.local_endpoint().port();
}

void SimServer::run() {
    // A fault in one exchange is reported and the others go on.
    for (;;) {
        try {
            // An exception from a handler leaves run(); Asio allows calling it again without
            // restart(), and the remaining handlers continue. A normal return means that the
            // context was stopped.
            impl_->server.io.run();
            return;
        } catch (const std::exception &e) {
            std::cerr << "glimra-sim: internal error: " << e.what() << std::endl;
        }
    }
}

void SimServer::run_until_interrupted() {
    net::signal_set signals(impl_->server.io, SIGINT, SIGTERM);
    // Stopping the context makes run() return, so the caller goes on to destroy the server instead
    // of the signal ending the process.
    signals.async_wait([this](beast::error_code ec, int) {
        if (!ec) {
            impl_->server.io.stop();
        }
    });
    run();
}

void SimServer::stop() {
    // Returns at once and may be called from another thread than the one in run(), which then
    // leaves its loop.
    impl_->server.io.stop();
}

} // namespace GlimraSim
