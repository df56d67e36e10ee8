// glimra-sim over real loopback sockets: a Beast client on one side, the
// server on its own thread on the other. Every wait has a deadline.
#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <sstream>
#include <thread>

#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>
#include <boost/beast/websocket.hpp>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "cli.h"
#include "events/event_decoders.h"
#include "events/poll_prediction_readers.h"
#include "events/subscription_descriptors.h"
#include "http_client.h"
#include "glimra/json/utf.h"
#include "sim_server.h"
#include "triggers.h"
#include "simulated_service/simulated_glimra_service.h"

namespace {

namespace beast = boost::beast;
namespace http = beast::http;
namespace websocket = beast::websocket;
namespace net = boost::asio;
using tcp = net::ip::tcp;
using nlohmann::json;
using GlimraSim::http_exchange;
using GlimraSim::HttpAnswer;

// Counts for one operation, not for a whole test. It has to stay well above the keepalive interval
// of test_options(), or a wait for a keepalive could run out first.
constexpr auto deadline = std::chrono::seconds(3);

// Runs one asynchronous operation on `io` and waits for it at most `deadline`;
// `cancel` ends an operation that does not finish in time.
beast::error_code wait_for(net::io_context &io,
        const std::function<void(std::function<void(beast::error_code)>)> &start, const std::function<void()> &cancel) {
    std::optional<beast::error_code> result;
    // The handler writes to a local variable by reference, so this function must not return while
    // the operation is still pending.
    start([&](beast::error_code ec) { result = ec; });
    // An io_context that ran out of work in an earlier wait stays stopped; without the restart,
    // run_one_until would return 0 at once and the new operation would look timed out.
    io.restart();
    const auto until = std::chrono::steady_clock::now() + deadline;
    // One operation may take several handlers, hence the loop. A return of 0 means that the
    // deadline passed or that no work is left.
    while (!result && io.run_one_until(until) != 0) {
    }
    if (!result) {
        // Cancelling makes the pending operation complete with an error, and run() then drains its
        // handler while `result` and the caller's buffers still exist. The answer is timed_out
        // whatever the drained handler reported.
        cancel();
        io.restart();
        io.run();
        return net::error::timed_out;
    }
    return *result;
}

// A Relayo client, as the engine's websocket would be.
class RelayoClient {
public:
    // Connects and shakes hands before it returns, so a test can read the welcome next. A failure
    // is recorded with EXPECT because GoogleTest's ASSERT macros cannot be used in a constructor.
    RelayoClient(unsigned short port, const std::string &target = "/url-unknown") {
        auto &socket = beast::get_lowest_layer(ws_);
        EXPECT_FALSE(wait_for(
                io_,
                [&](auto done) { socket.async_connect(tcp::endpoint(net::ip::address_v4::loopback(), port), done); },
                [&] { socket.close(); }));
        // The decorator runs while the handshake request is being built, so it must be set before
        // async_handshake.
        ws_.set_option(websocket::stream_base::decorator([](websocket::request_type &request) {
            request.set(http::field::sec_websocket_protocol, "protocol-unknown");
        }));
        // A message above 4 MiB ends the read with an error instead of growing the buffer further.
        ws_.read_message_max(size_t{4} * 1024 * 1024);
        // The server's reply is kept in response_, where selected_protocol() looks up the
        // subprotocol header after the handshake.
        const auto ec = wait_for(
                io_, [&](auto done) { ws_.async_handshake(response_, "127.0.0.1", target, done); },
                [&] { socket.close(); });
        EXPECT_FALSE(ec) << ec.message();
    }

    // Gives an empty string when the server's reply names no subprotocol.
    std::string selected_protocol() const { return std::string(response_[http::field::sec_websocket_protocol]); }

    // The next message other than a keepalive.
    json read() {
        // The {"closed": ...} and {"error": ...} objects of read_any() have no message type, so
        // the default "" ends the loop and the caller receives them. The deadline starts anew with
        // each message read.
        json message = read_any();
        while (message.value("/metadata/message_type"_json_pointer, std::string()) == "session_keepalive") {
            message = read_any();
        }
        return message;
    }

    // The next message as JSON; a closed socket gives {"closed": code}.
    json read_any() {
        beast::flat_buffer buffer;
        const auto ec = wait_for(
                io_, [&](auto done) { ws_.async_read(buffer, [done](beast::error_code ec, size_t) { done(ec); }); },
                [&] { beast::get_lowest_layer(ws_).close(); });
        // The code is the one the server put in its close frame, such as 1001 after a drop or 1009
        // after an oversized message.
        if (ec == websocket::error::closed) {
            return {{"closed", ws_.reason().code}};
        }
        // Any other failure, a timeout included, becomes an object too, so a comparison in a test
        // prints the reason. After a timeout the socket is closed and further reads fail as well.
        if (ec) {
            return {{"error", ec.message()}};
        }
        return json::parse(beast::buffers_to_string(buffer.data()));
    }

    json read_type(const std::string &type) {
        // read() would skip the very message asked for when that is a keepalive, so this one type
        // goes through read_any(). With read_any(), the next message of whatever type must be the
        // keepalive.
        const json message = type == "session_keepalive" ? read_any() : read();
        EXPECT_EQ(message.value("/metadata/message_type"_json_pointer, std::string()), type) << message.dump();
        return message;
    }

    // Starts writing `text` and returns the answer; the server may answer
    // before it has read all of it.
    json write_and_read(const std::string &text) {
        // The write is started but not awaited; it makes progress while read() runs io_. Waiting
        // for it first could fail the call when the server closes before taking the whole text.
        // net::buffer does not copy, so `text` must outlive the write.
        ws_.async_write(net::buffer(text), [](beast::error_code, size_t) {});
        return read();
    }

private:
    // Declared before ws_, which is built on it and has to be destroyed first.
    net::io_context io_;
    websocket::stream<beast::tcp_stream> ws_{io_};
    websocket::response_type response_;
};

// Sends raw bytes and returns the answer's status; 0 when the server closed without one.
int raw_status(unsigned short port, const std::string &bytes) {
    net::io_context io;
    beast::tcp_stream stream(io);
    // This overload throws when the connection is refused, which fails the calling test instead of
    // returning 0.
    stream.connect(tcp::endpoint(net::ip::address_v4::loopback(), port));
    // The write error is ignored on purpose: a server that rejects a request early may close
    // before taking all the bytes, and its answer can still be read.
    beast::error_code refused;
    net::write(stream.socket(), net::buffer(bytes), refused);
    beast::flat_buffer buffer;
    http::response<http::string_body> response;
    const auto ec = wait_for(
            io,
            [&](auto done) {
                http::async_read(stream, buffer, response, [done](beast::error_code ec, size_t) { done(ec); });
            },
            [&] { stream.close(); });
    // An answer that cannot be read or parsed, or that misses the deadline, also counts as 0.
    return ec ? 0 : static_cast<int>(response.result_int());
}

class GlimraSimTest : public ::testing::Test {
protected:
    // GoogleTest makes a new fixture for each test, so every test begins with its own server, and
    // serial numbers such as "session-1" start over.
    void SetUp() override { start(test_options()); }

    void TearDown() override { stop(); }

    // Port 0 lets the system pick a free port, so tests must ask proxy_port() and api_port() for
    // the real numbers. A keepalive every second arrives well within the three-second deadline.
    static GlimraSim::ServerOptions test_options() {
        GlimraSim::ServerOptions options;
        options.proxy_port = 0;
        options.api_port = 0;
        options.keepalive_seconds = 1;
        options.client_ids = {"test-client"};
        return options;
    }

    // The server is constructed on the test's thread, so the ports can be asked for as soon as
    // this returns; only run() moves to the other thread. A running server must be stopped first,
    // because assigning to a thread that is still joinable terminates the program.
    void start(const GlimraSim::ServerOptions &options) {
        server_ = std::make_unique<GlimraSim::SimServer>(options);
        thread_ = std::thread([this] { server_->run(); });
    }

    // The order matters: stop() makes run() return, join() waits for that, and only then may the
    // server that the thread uses be destroyed. The null check lets a test stop the server itself
    // and TearDown() call this again.
    void stop() {
        if (server_) {
            server_->stop();
            thread_.join();
            server_.reset();
        }
    }

    // Both need a running server, since stop() leaves server_ null. After a restart the numbers
    // may differ, so they are asked for at each use.
    unsigned short proxy_port() const { return server_->proxy_port(); }
    unsigned short api_port() const { return server_->api_port(); }

    // Posts to the API port and folds the HTTP status into the reply under "status", replacing a
    // field of that name. The answer must be a JSON object; a body that is not JSON throws and
    // fails the test.
    json control(const std::string &command, const json &body = json::object()) {
        const HttpAnswer answer = http_exchange(api_port(), "POST", "/control/" + command, body.dump());
        json reply = json::parse(answer.body);
        reply["status"] = answer.status;
        return reply;
    }

    // A registration as the core sends it to the proxy: no token goes to a local port.
    HttpAnswer register_type(const GlimraSDK::SubscriptionDescriptor &descriptor, const std::string &user_id,
            const std::string &session_id) {
        // The descriptor names the key that holds the user id, which lets one helper register
        // every subscription type.
        json condition = {{descriptor.condition_key, user_id}};
        const std::string type = GlimraSDK::utf16_to_utf8(descriptor.type);
        // A follow subscription takes a second condition field. The same user fills both, as a
        // broadcaster who moderates the own channel.
        if (type == "channel.follow") {
            condition["moderator_user_id"] = user_id;
        }
        const json body = {{"condition", condition},
                {"transport", {{"method", "websocket"}, {"session_id", session_id}}},
                {"version", GlimraSDK::utf16_to_utf8(descriptor.version)}, {"type", type}};
        return http_exchange(proxy_port(), "POST", "/novra/relayo/subscriptions", body.dump(), headers());
    }

    // As the engine's HTTP client sends them, charset included.
    static std::map<std::string, std::string> headers() {
        // This client id is not among those in test_options(), yet the proxy is expected to accept
        // registrations that carry it.
        return {{"Client-Id", "live-client"}, {"Content-Type", "application/json; charset=utf-8"}};
    }

    // An offline login of `user_id` for test-client: device code, approval, token.
    std::string access_token(const std::string &user_id) {
        // The three steps depend on their order: the device request creates a waiting code, the
        // approval ties it to `user_id`, and the token request then redeems it.
        const HttpAnswer code =
                http_exchange(api_port(), "POST", "/oauth2/device", "client_id=test-client&scopes=bits:read");
        control("approve", {{"user", user_id}});
        // The grant type travels in the query and the other parameters in the form body, so the
        // service has to read both.
        const HttpAnswer token = http_exchange(api_port(), "POST",
                "/oauth2/token?grant_type=urn:ietf:params:oauth:grant-type:device_code",
                "client_id=test-client&device_code=" + json::parse(code.body)["device_code"].get<std::string>());
        // A refused request has no access_token, and converting the missing value to a string
        // throws, which fails the test here and not at a later use.
        return json::parse(token.body)["access_token"];
    }

    // The ids a session of user 1001 that opens and ends here is given: its own, its cheer
    // subscription's and those of `cheers` cheers.
    std::set<std::string> ids_of_a_session(int cheers) {
        // The client is local, so its connection ends when the function returns. With three cheers
        // the result holds five ids, provided that none repeats: one session, one subscription and
        // three messages.
        RelayoClient client(proxy_port());
        const std::string session_id = client.read_type("session_welcome")["payload"]["session"]["id"];
        const HttpAnswer registered =
                register_type(GlimraSDK::subscription_descriptor(GlimraSDK::SubscriptionType::ChannelCheer), "1001",
                        session_id);
        EXPECT_EQ(registered.status, 202) << registered.body;
        std::set<std::string> ids = {session_id, json::parse(registered.body)["data"][0]["id"].get<std::string>()};
        for (int i = 0; i < cheers; ++i) {
            // Triggering and reading in turn ties each message id to one cheer and leaves no
            // notification unread.
            control("trigger", {{"kind", "cheer"}});
            ids.insert(client.read_type("notification")["metadata"]["message_id"].get<std::string>());
        }
        return ids;
    }

    // thread_ runs a method of this object, so stop() must have joined it before either member is
    // destroyed.
    std::unique_ptr<GlimraSim::SimServer> server_;
    std::thread thread_;
};

std::string session_of(const json &welcome) {
    // at() throws when the field is missing, so a message other than a welcome fails the test here
    // and does not pass on an empty id.
    return welcome.at("/payload/session/id"_json_pointer);
}

const GlimraSDK::SubscriptionDescriptor &descriptor(GlimraSDK::SubscriptionType type) {
    return GlimraSDK::subscription_descriptor(type);
}

// One event kind, the subscription type it is sent as, and how many of the registered
// subscriptions it should reach. Two kinds may share a type, as subscribe and gift do.
struct KindCase {
    const char *kind;
    const char *type;
    size_t subscriptions;
    // Reads the payload as the core does; throws when a field is missing.
    std::function<void(json &payload)> decode;
};

template <class Decoder>
std::function<void(json &)> event_decoder(Decoder decoder) {
    // The decoder sees just the "event" part of the payload, and at() throws when that part is
    // absent.
    return [decoder](json &payload) {
        GlimraSDK::JsonRef event(payload.at("event"));
        decoder(event);
    };
}

// Unlike the event decoders, the poll and prediction readers are handed the whole payload, not its
// "event" part.
std::function<void(json &)> poll_reader(bool is_end) {
    return [is_end](json &payload) {
        GlimraSDK::JsonRef ref(payload);
        GlimraSDK::read_poll_event(ref, is_end);
    };
}

std::function<void(json &)> prediction_reader(GlimraSDK::PredictionEventKind kind) {
    return [kind](json &payload) {
        GlimraSDK::JsonRef ref(payload);
        GlimraSDK::read_prediction_event(ref, kind);
    };
}

// Takes one session through its whole life. The steps build on each other: the registrations feed
// the triggers, the reconnect takes the session to a second socket, and the drop at the end finds
// both sockets open.
TEST_F(GlimraSimTest, SessionSeesWelcomeKeepaliveEveryKindReconnectAndDrop) {
    RelayoClient client(proxy_port());
    EXPECT_EQ(client.selected_protocol(), "protocol-unknown");
    const json welcome = client.read_type("session_welcome");
    EXPECT_EQ(welcome["payload"]["session"]["keepalive_timeout_seconds"], 1);
    const std::string session_id = session_of(welcome);
    client.read_type("session_keepalive");

    // Counts through the enum's values, which works while they run from 0 without gaps and
    // UserUpdate is the last one. A type added behind it would not be registered here.
    for (int which = 0; which <= static_cast<int>(GlimraSDK::SubscriptionType::UserUpdate); ++which) {
        const HttpAnswer answer =
                register_type(descriptor(static_cast<GlimraSDK::SubscriptionType>(which)), "1001", session_id);
        ASSERT_EQ(answer.status, 202) << answer.body;
        EXPECT_TRUE(json::parse(answer.body)["data"][0]["id"].is_string());
    }

    using GlimraSDK::PredictionEventKind;
    const KindCase cases[] = {
            {"cheer", "channel.cheer", 1, event_decoder(GlimraSDK::decode_channel_cheer)},
            {"follow", "channel.follow", 1, event_decoder(GlimraSDK::decode_channel_follow)},
            {"subscribe", "channel.subscribe", 1, event_decoder(GlimraSDK::decode_channel_subscribe)},
            {"gift", "channel.subscribe", 1, event_decoder(GlimraSDK::decode_channel_subscribe)},
            {"redemption", "channel.channel_points_custom_reward_redemption.add", 1,
                    event_decoder(GlimraSDK::decode_custom_reward)},
            // Subscribed as raided and as raider.
            {"raid", "channel.raid", 2, event_decoder(GlimraSDK::decode_channel_raid)},
            {"crowd-surge-progress", "channel.crowd_surge.progress", 1,
                    event_decoder(GlimraSDK::decode_crowd_surge_progress)},
            {"crowd-surge-end", "channel.crowd_surge.end", 1, event_decoder(GlimraSDK::decode_crowd_surge_end)},
            {"poll-progress", "channel.poll.progress", 1, poll_reader(false)},
            {"poll-end", "channel.poll.end", 1, poll_reader(true)},
            {"prediction-progress", "channel.prediction.progress", 1, prediction_reader(PredictionEventKind::Progress)},
            {"prediction-lock", "channel.prediction.lock", 1, prediction_reader(PredictionEventKind::Lock)},
            {"prediction-end", "channel.prediction.end", 1, prediction_reader(PredictionEventKind::End)},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.kind);
        const json reply = control("trigger", {{"kind", c.kind}});
        // When the command is refused there is no "result", and the fallback puts the whole reply
        // into the failure message. For a raid the expected text is "sent channel.raid to 2
        // subscriptions".
        EXPECT_EQ(reply.value("result", reply.dump()),
                std::string("sent ") + c.type + " to " + std::to_string(c.subscriptions) +
                        (c.subscriptions == 1 ? " subscription" : " subscriptions"));
        // Every notification must be read, or a leftover would be taken for the answer to the next
        // kind.
        for (size_t i = 0; i < c.subscriptions; ++i) {
            json message = client.read_type("notification");
            EXPECT_EQ(message["metadata"]["subscription_type"], c.type);
            EXPECT_NO_THROW(c.decode(message["payload"])) << message.dump();
        }
    }
    // The field is given as text, as a command line would give it, and must arrive in the event as
    // the number 500.
    const json cheer = control("trigger", {{"kind", "cheer"}, {"fields", {{"bits", "500"}}}});
    const json event = client.read_type("notification")["payload"]["event"];
    EXPECT_EQ(event["bits"], 500);
    EXPECT_EQ(event["broadcaster_user_id"], "1001");

    const json reconnect = control("reconnect");
    EXPECT_EQ(reconnect["status"], 200) << reconnect.dump();
    const std::string url = client.read_type("session_reconnect")["payload"]["session"]["reconnect_url"];
    const std::string origin = "ws://127.0.0.1:" + std::to_string(proxy_port());
    ASSERT_EQ(url, origin + "/url-unknown?reconnect=" + session_id);
    // The URL without its origin is the path and query to connect to, here
    // "/url-unknown?reconnect=" and the session id. The new socket's welcome must carry the same
    // id, and later events arrive there without registering again.
    RelayoClient switched(proxy_port(), url.substr(origin.size()));
    EXPECT_EQ(session_of(switched.read_type("session_welcome")), session_id);
    control("trigger", {{"kind", "follow"}});
    EXPECT_EQ(switched.read_type("notification")["metadata"]["subscription_type"], "channel.follow");

    EXPECT_EQ(control("drop")["result"], "dropped 2 connections");
    // read() skips keepalives only, so a close as the next message also shows that the follow
    // above was not sent to the old socket.
    EXPECT_EQ(client.read(), json({{"closed", 1001}}));
    EXPECT_EQ(switched.read(), json({{"closed", 1001}}));
    EXPECT_EQ(control("status")["result"], "0 sessions; no device code waiting");
}

// The editor builds its trigger forms from this table, so it must list exactly what trigger takes.
TEST_F(GlimraSimTest, KindsListsEveryKindWithTheFieldsTriggerTakes) {
    const json reply = control("kinds");
    ASSERT_EQ(reply["status"], 200) << reply.dump();
    EXPECT_EQ(reply["result"], "13 event kinds");
    EXPECT_EQ(reply["kinds"][0], json::parse(R"({"name": "cheer", "type": "channel.cheer", "fields": [
            {"name": "user", "default": "viewer1", "number": false},
            {"name": "bits", "default": 100, "number": true},
            {"name": "message", "default": "Cheer100", "number": false}]})"));
    std::vector<std::string> names;
    for (const json &kind : reply["kinds"]) {
        const std::string name = kind["name"];
        SCOPED_TRACE(name);
        names.push_back(name);
        // Collects the listed defaults so they can be sent back: trigger must accept the very
        // values that the table offers.
        json defaults = json::object();
        std::string listed;
        for (const json &field : kind["fields"]) {
            // A default is an integer exactly when the field is marked as a number, which lets a
            // form pick its input from either.
            EXPECT_EQ(field["default"].is_number_integer(), field["number"].get<bool>()) << field.dump();
            defaults[field["name"].get<std::string>()] = field["default"];
            // Builds the list that the refusal below prints, in table order; for cheer it is
            // "--user, --bits, --message".
            listed += (listed.empty() ? "--" : ", --") + field["name"].get<std::string>();
        }
        // No client is connected in this test, so an accepted trigger reports 0 subscriptions.
        const json sent = control("trigger", {{"kind", name}, {"fields", defaults}});
        EXPECT_EQ(sent.value("result", sent.dump()),
                "sent " + kind["type"].get<std::string>() + " to 0 subscriptions (no session has subscribed to it)");
        const json refused = control("trigger", {{"kind", name}, {"fields", {{"no-such", "x"}}}});
        EXPECT_EQ(refused.value("error", refused.dump()), name + " has no field --no-such (fields: " + listed + ")");
    }
    // Compares the order as well as the names, so the table and the trigger code must list the
    // kinds alike.
    EXPECT_EQ(names, GlimraSim::trigger_kinds());
}

// A development build maps the Relayo host onto the API port, beside the identity and API hosts.
TEST_F(GlimraSimTest, ServesTheRelayoHostsWebsocketOnTheApiPort) {
    RelayoClient client(api_port(), "/ws");
    const std::string session_id = session_of(client.read_type("session_welcome"));
    const json status = control("status");
    EXPECT_EQ(status["result"], "1 session; " + session_id + " [no subscriptions]; no device code waiting");
    // The same, for programs that should not parse the line.
    EXPECT_EQ(status["sessions"], json::array({{{"id", session_id}, {"subscriptions", json::array()}}}));
    EXPECT_EQ(status["device_code"], nullptr);
    // A reconnect stays on the Relayo host the client asked for, which the build maps here.
    EXPECT_EQ(control("reconnect")["status"], 200);
    const std::string url = client.read_type("session_reconnect")["payload"]["session"]["reconnect_url"];
    const std::string origin = "wss://relayo.glimra.com";
    ASSERT_EQ(url, origin + "/ws?reconnect=" + session_id);
    // The address names the public host, which a test cannot reach, so the origin is cut off and
    // the rest is opened on the local API port.
    RelayoClient switched(api_port(), url.substr(origin.size()));
    EXPECT_EQ(session_of(switched.read_type("session_welcome")), session_id);
    // The proxy keeps to its own path.
    const std::string upgrade = " HTTP/1.1\r\nHost: x\r\nUpgrade: websocket\r\nConnection: Upgrade\r\n"
                                "Sec-WebSocket-Key: dGhlIHNhbXBsZSBub25jZQ==\r\nSec-WebSocket-Version: 13\r\n\r\n";
    // The request is a complete websocket handshake, so the path alone can be the cause of the
    // 404.
    EXPECT_EQ(raw_status(proxy_port(), "GET /ws" + upgrade), 404);
}

TEST_F(GlimraSimTest, TwoSessionsGetOnlyTheirOwnSubscriptions) {
    RelayoClient first(proxy_port());
    RelayoClient second(proxy_port());
    const std::string first_session = session_of(first.read_type("session_welcome"));
    const std::string second_session = session_of(second.read_type("session_welcome"));
    using GlimraSDK::SubscriptionType;
    const HttpAnswer first_cheer = register_type(descriptor(SubscriptionType::ChannelCheer), "111", first_session);
    ASSERT_EQ(first_cheer.status, 202);
    ASSERT_EQ(register_type(descriptor(SubscriptionType::ChannelCheer), "222", second_session).status, 202);
    ASSERT_EQ(register_type(descriptor(SubscriptionType::ChannelFollow), "222", second_session).status, 202);
    const std::string first_id = json::parse(first_cheer.body)["data"][0]["id"];

    // One trigger goes to both sessions, and each copy names the broadcaster its own subscription
    // was made for.
    const json sent = control("trigger", {{"kind", "cheer"}});
    EXPECT_EQ(sent["result"], "sent channel.cheer to 2 subscriptions");
    EXPECT_EQ(sent["sent"], 2);
    EXPECT_EQ(first.read_type("notification")["payload"]["event"]["broadcaster_user_id"], "111");
    EXPECT_EQ(second.read_type("notification")["payload"]["event"]["broadcaster_user_id"], "222");
    EXPECT_EQ(control("trigger", {{"kind", "follow"}})["result"], "sent channel.follow to 1 subscription");
    EXPECT_EQ(second.read_type("notification")["metadata"]["subscription_type"], "channel.follow");
    // The first session's next message is its keepalive, not the follow.
    EXPECT_EQ(first.read_any()["metadata"]["message_type"], "session_keepalive");

    // Deleting by id ends the first session's cheer subscription alone, so the next cheer counts 1
    // and goes to the second session.
    EXPECT_EQ(http_exchange(proxy_port(), "DELETE", "/novra/relayo/subscriptions?id=" + first_id, "", headers()).status,
            204);
    EXPECT_EQ(control("trigger", {{"kind", "cheer"}})["result"], "sent channel.cheer to 1 subscription");
    EXPECT_EQ(second.read_type("notification")["payload"]["event"]["broadcaster_user_id"], "222");
}

TEST_F(GlimraSimTest, MalformedInputLeavesTheServerServing) {
    struct Case {
        const char *what;
        bool proxy;
        std::string request;
        int status;
    };
    // Computes Content-Length from the body, so a row fails for the reason it names and not for a
    // wrong length. Each header line in `extra` must end with its own line break.
    const auto post = [](const std::string &target, const std::string &body, const std::string &extra = "") {
        return "POST " + target + " HTTP/1.1\r\nHost: x\r\nContent-Type: application/json\r\n" + extra +
                "Content-Length: " + std::to_string(body.size()) + "\r\n\r\n" + body;
    };
    // This session is opened before the bad requests and used after them, which shows that they
    // did not disturb a connection already in place.
    RelayoClient client(proxy_port());
    client.read_type("session_welcome");
    // A token the service issued, so that the API host looks at bodies.
    const std::string bearer = "Authorization: Bearer " + access_token("1001") + "\r\nClient-Id: test-client\r\n";
    // The 1 MiB rows announce 1048577 bytes, one above 1024 * 1024, and send none, so the refusal
    // must come from the header alone. The polls rows show that the token is checked before the
    // body: "{}" without one gives 401, while broken JSON with one gives 400.
    const Case cases[] = {
            {"not HTTP", true, "HELLO THERE\r\n\r\n", 400},
            {"not HTTP", false, "\x01\x02\x03 / HTTP/1.1\r\n\r\n", 400},
            {"body over 1 MiB", true,
                    "POST /novra/relayo/subscriptions HTTP/1.1\r\nHost: x\r\nContent-Length: 1048577\r\n\r\n", 413},
            {"body over 1 MiB", false, "POST /control/status HTTP/1.1\r\nHost: x\r\nContent-Length: 1048577\r\n\r\n",
                    413},
            {"header over 16 KiB", false, "GET / HTTP/1.1\r\nHost: x\r\nX-Big: " + std::string(20000, 'a') + "\r\n\r\n",
                    431},
            {"unknown path", true, "GET /nowhere HTTP/1.1\r\nHost: x\r\n\r\n", 404},
            {"unknown reconnect", true,
                    "GET /url-unknown?reconnect=nobody HTTP/1.1\r\nHost: x\r\nUpgrade: websocket\r\nConnection: "
                    "Upgrade\r\n"
                    "Sec-WebSocket-Key: dGhlIHNhbXBsZSBub25jZQ==\r\nSec-WebSocket-Version: 13\r\n\r\n",
                    404},
            {"unknown command", false, post("/control/explode", "{}"), 404},
            {"control by GET", false, "GET /control/status HTTP/1.1\r\nHost: x\r\n\r\n", 405},
            {"bad JSON", true, post("/novra/relayo/subscriptions", "{\"type\":"), 400},
            {"no condition", true, post("/novra/relayo/subscriptions", "{}"), 400},
            {"bad JSON", false, post("/control/trigger", "[1,"), 400},
            {"bad JSON", false, post("/novra/polls", "{", bearer), 400},
            {"no token", false, post("/novra/polls", "{}"), 401},
            {"unknown kind in broken UTF-8", false, post("/control/trigger", "{\"kind\":\"\xff\xfe\"}"), 400},
            {"bad field", false, post("/control/trigger", R"({"kind":"cheer","fields":{"bits":"lots"}})"), 400},
            {"unknown grant", false, post("/oauth2/token", "grant_type=nonsense"), 400},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(std::string(c.what) + (c.proxy ? " on the proxy port" : " on the API port"));
        EXPECT_EQ(raw_status(c.proxy ? proxy_port() : api_port(), c.request), c.status);
    }

    // One byte above 1 MiB. Close code 1009 is the websocket protocol's "message too big", and the
    // server may send it before it has taken the whole message.
    const std::string oversized(1024 * 1024 + 1, 'x');
    EXPECT_EQ(client.write_and_read(oversized), json({{"closed", 1009}}));

    // JSON nested too deep to copy or print is refused unread, on either port.
    const std::string deep = std::string(100000, '[') + std::string(100000, ']');
    // The brackets balance, so this is valid JSON apart from its depth of 100000, and the 400 must
    // come from the nesting.
    EXPECT_EQ(raw_status(api_port(), post("/control/trigger", R"({"kind":"cheer","fields":)" + deep + "}")), 400);
    EXPECT_EQ(raw_status(proxy_port(), post("/novra/relayo/subscriptions", R"({"condition":)" + deep + "}", bearer)),
            400);
    // A last ordinary command shows that the server still answers after everything above.
    EXPECT_EQ(control("status")["status"], 200);
}

// Connections that send nothing give way to new ones, so they cannot shut everyone else out.
TEST_F(GlimraSimTest, IdleConnectionsCannotLockOutOtherClients) {
    net::io_context io;
    std::vector<std::unique_ptr<beast::tcp_stream>> idle;
    // Even numbers go to the API port and odd ones to the proxy port, 50 each. The vector keeps
    // the streams open until the test ends.
    for (int i = 0; i < 100; ++i) {
        idle.push_back(std::make_unique<beast::tcp_stream>(io));
        idle.back()->connect(tcp::endpoint(net::ip::address_v4::loopback(), i % 2 == 0 ? api_port() : proxy_port()));
    }
    const std::string status_request = "POST /control/status HTTP/1.1\r\nHost: x\r\nContent-Length: 0\r\n\r\n";
    EXPECT_EQ(raw_status(api_port(), status_request), 200);
    RelayoClient relayo(proxy_port());
    const json welcome = relayo.read_type("session_welcome");
    // The idle connections never shook hands, so none of them may have used up a session number.
    EXPECT_EQ(session_of(welcome), "session-1");
}

// A drop closes a socket only after what was sent on it: every notification sent before the drop
// reaches the client ahead of the close.
TEST_F(GlimraSimTest, DropClosesAfterEverythingSentBeforeIt) {
    RelayoClient client(proxy_port());
    const std::string session_id = session_of(client.read_type("session_welcome"));
    ASSERT_EQ(register_type(descriptor(GlimraSDK::SubscriptionType::ChannelCheer), "1001", session_id).status, 202);
    constexpr int cheers = 40;
    // Nothing is read until after the drop, so the notifications pile up on the connection. Each
    // carries its number as text, which lets the loop below check the order as well as the count.
    for (int i = 0; i < cheers; ++i) {
        control("trigger", {{"kind", "cheer"}, {"fields", {{"message", std::to_string(i)}}}});
    }
    EXPECT_EQ(control("drop")["result"], "dropped 1 connection");
    for (int i = 0; i < cheers; ++i) {
        EXPECT_EQ(client.read_type("notification")["payload"]["event"]["message"], std::to_string(i));
    }
    EXPECT_EQ(client.read(), json({{"closed", 1001}}));
}

// A reconnect may name any address, so that a client can be asked to move where it must not follow.
TEST_F(GlimraSimTest, ReconnectSendsTheAddressItIsGiven) {
    RelayoClient client(api_port(), "/ws");
    const std::string session_id = session_of(client.read_type("session_welcome"));
    const std::string elsewhere = "wss://elsewhere.example/ws?reconnect=" + session_id;
    std::ostringstream out, err;
    // The command line runs inside the test process against the fixture's server, with its output
    // caught in the two streams.
    EXPECT_EQ(GlimraSim::run_cli({"reconnect", "--url", elsewhere, "--api-port", std::to_string(api_port())}, out, err),
            0)
            << err.str();
    EXPECT_EQ(out.str(), "asked " + session_id + " to reconnect to " + elsewhere + "\n");
    EXPECT_EQ(client.read_type("session_reconnect")["payload"]["session"]["reconnect_url"], elsewhere);
}

// Restarted with the same state file, the service keeps what the real one keeps: the logins it
// issued, so that a game's saved login still works, and its serial numbers, so that no token,
// session, subscription or message id comes twice.
TEST_F(GlimraSimTest, RestartWithAStateFileKeepsLoginsAndNeverRepeatsIds) {
    const std::filesystem::path state_file = std::filesystem::path(::testing::TempDir()) / "glimra_sim_state.json";
    // A file left by an earlier run would bring old logins and serial numbers into the test.
    std::filesystem::remove(state_file);
    GlimraSim::ServerOptions options = test_options();
    options.state_file = state_file.string();
    // SetUp() has already started a server without a state file, so it must be replaced before
    // anything is issued.
    stop();
    start(options);
    const std::string token = access_token("1001");
    const std::set<std::string> first_ids = ids_of_a_session(3);

    stop();
    start(options);
    // The token from before the restart must still be known and still belong to user 1001.
    const HttpAnswer me = http_exchange(api_port(), "GET", "/novra/users", "",
            {{"Authorization", "Bearer " + token}, {"Client-Id", "test-client"}});
    ASSERT_EQ(me.status, 200) << me.body;
    EXPECT_EQ(json::parse(me.body)["data"][0]["id"], "1001");
    // With the numbering restored, a login after the restart must not be given the earlier token
    // again.
    EXPECT_NE(access_token("1002"), token);
    for (const std::string &id : ids_of_a_session(3)) {
        EXPECT_EQ(first_ids.count(id), 0u) << id << " was given before the restart";
    }

    stop();
    // Cut-off JSON must make the constructor throw, not start with an empty state. The temporary
    // stream closes the file at the end of this statement, before the server reads it. No server
    // is running by then, and TearDown() copes with that.
    std::ofstream(state_file) << "{\"users\":";
    EXPECT_THROW(GlimraSim::SimServer{options}, std::runtime_error);
    std::filesystem::remove(state_file);
}

// However much it is sent, the service keeps a bounded log of what it was asked.
TEST(SimulatedGlimraService, KeepsOnlyTheMostRecentRequests) {
    GlimraTest::SimulatedGlimraService service;
    const std::string body(1000, 'x');
    // Calls the service directly, without sockets. The 500 extra requests go past the limit, so
    // the oldest must have been dropped.
    for (size_t i = 0; i < GlimraTest::SimulatedGlimraService::kept_requests + 500; ++i) {
        service.handle(GlimraTest::ServiceRequest{"POST", "https://api.glimra.com/novra/polls", {}, body});
    }
    service.handle(GlimraTest::ServiceRequest{"GET", "https://api.glimra.com/novra/users", {}, ""});
    // The GET takes one place in the full log and pushes out one more POST, which leaves
    // kept_requests - 1 of them.
    EXPECT_EQ(service.count_requests("POST", "/novra/polls"), GlimraTest::SimulatedGlimraService::kept_requests - 1);
    EXPECT_EQ(service.count_requests("GET", "/novra/users"), 1u);
}

TEST_F(GlimraSimTest, CommandLineAnswersInOneLine) {
    // Saved as text now, because api_port() can no longer be asked once the server is stopped at
    // the end.
    const std::string port = std::to_string(api_port());
    // Returns the exit code and both streams joined, so a row need not say which stream its line
    // belongs on.
    const auto run = [&](std::vector<std::string> args) {
        std::ostringstream out, err;
        const int code = GlimraSim::run_cli(args, out, err);
        return std::make_pair(code, out.str() + err.str());
    };
    struct Case {
        std::vector<std::string> args;
        int code;
        std::string line;
    };
    // Runs before the device request below, since the approve and status rows expect no waiting
    // code. Exit code 1 marks a command that failed and 2 an argument that cannot be read. The
    // serve row takes the proxy port that the fixture's server holds, so the call returns with an
    // error instead of serving.
    const Case before_login[] = {
            {{"trigger", "cheer", "--bits", "500", "--api-port", port}, 0,
                    "sent channel.cheer to 0 subscriptions (no session has subscribed to it)\n"},
            {{"trigger", "boom", "--api-port", port}, 1, "glimra-sim: unknown event kind \"boom\""},
            {{"trigger", "cheer", "--bits", "lots", "--api-port", port}, 1,
                    "glimra-sim: --bits must be a whole number, not \"lots\"\n"},
            {{"trigger", "follow", "--bits", "5", "--api-port", port}, 1, "glimra-sim: follow has no field --bits"},
            {{"approve", "--api-port", port}, 1, "glimra-sim: no device code is waiting for approval\n"},
            {{"reconnect", "--api-port", port}, 1, "glimra-sim: no session is connected\n"},
            {{"status", "--api-port", port}, 0, "0 sessions; no device code waiting\n"},
            {{"status", "--api-port", "many"}, 2, "glimra-sim: --api-port must be a port number"},
            {{"serve", "--proxy-port", std::to_string(proxy_port()), "--api-port", "0"}, 1,
                    "glimra-sim: port " + std::to_string(proxy_port()) + " on 127.0.0.1 is already in use\n"},
    };
    for (const auto &c : before_login) {
        // Each row needs at least two arguments, because the trace reads args[1].
        SCOPED_TRACE(c.args[0] + " " + c.args[1]);
        const auto [code, output] = run(c.args);
        EXPECT_EQ(code, c.code);
        // Checks that the output starts with the line; rows without a final line break leave the
        // rest of the message open.
        EXPECT_EQ(output.rfind(c.line, 0), 0u) << output;
    }

    // An offline login: device code, approval, token.
    const HttpAnswer code =
            http_exchange(api_port(), "POST", "/oauth2/device", "client_id=test-client&scopes=bits:read");
    ASSERT_EQ(code.status, 200) << code.body;
    // The first code a fresh server issues is CODE1, which shows that the rows above created none.
    EXPECT_EQ(run({"status", "--api-port", port}).second, "0 sessions; device code CODE1 waiting\n");
    EXPECT_EQ(run({"approve", "--user", "1001", "--api-port", port}),
            std::make_pair(0, std::string("approved CODE1 for user 1001\n")));
    const HttpAnswer token =
            http_exchange(api_port(), "POST", "/oauth2/token?grant_type=urn:ietf:params:oauth:grant-type:device_code",
                    "client_id=test-client&device_code=" + json::parse(code.body)["device_code"].get<std::string>());
    EXPECT_EQ(token.status, 200) << token.body;

    // The port is now closed, so the command must report that nobody answers and end with code 1,
    // not hang.
    stop();
    const auto [down, output] = run({"status", "--api-port", port});
    EXPECT_EQ(down, 1);
    EXPECT_EQ(output.rfind("glimra-sim: no server answers at 127.0.0.1:" + port, 0), 0u) << output;
}

} // namespace
