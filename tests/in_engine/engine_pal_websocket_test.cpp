// GodotPAL's websockets over the engine's WebSocketPeer, against the loopback server's /ws/echo,
// which a test steers with "!" commands sent on the socket itself.
#include "engine_pal_fixture.h"

#include <algorithm>
#include <memory>
#include <numeric>

namespace {

class EnginePalWebsocketTest : public EnginePalTest {
protected:
    void open(const std::string &p_name = "socket", const std::string &p_path = "/ws/echo") {
        open_url(p_name, server_url("ws", p_path));
    }
    void open_url(const std::string &p_name, const std::string &p_url) {
        pal->websocket_open(
                GlimraSDK::utf8_to_utf16(p_url), u"protocol-unknown",
                [this, p_name](int32_t p_id) { events.push_back(p_name + " open " + std::to_string(p_id)); },
                on_error(p_name));
    }
    // Opens a socket and pumps until it is open; its id.
    uint32_t open_socket() {
        open();
        EXPECT_NE(pump_until_reported(), -1);
        EXPECT_EQ(events.back().rfind("socket open ", 0), 0u) << events.back();
        const uint32_t id = uint32_t(std::stoi(events.back().substr(12)));
        events.clear();
        return id;
    }
    void receive(uint32_t p_id, int32_t p_timeout, const std::string &p_name = "receive") {
        pal->websocket_receive(p_id, p_timeout, on_text(p_name), on_error(p_name));
    }
    void send(uint32_t p_id, const std::string &p_text) {
        pal->websocket_send(p_id, GlimraSDK::utf8_to_utf16(p_text), on_done("send"), on_error("send"));
    }
    // Tells the server what to do; reported only if it cannot be sent.
    void command(uint32_t p_id, const std::string &p_command) {
        pal->websocket_send(
                p_id, GlimraSDK::utf8_to_utf16("!" + p_command), [] {}, on_error("command"));
    }
};

TEST_F(EnginePalWebsocketTest, DeliversMessagesInArrivalOrderWhetherTheyComeBeforeOrAfterTheReceive) {
    open();
    EXPECT_TRUE(events.empty()) << "opened inside the call";
    EXPECT_NE(pump_until_reported(), -1);
    EXPECT_EQ(events, std::vector<std::string>{"socket open 1"});
    events.clear();

    // Arrived before any receive: buffered, then handed out inside the receive calls.
    command(1, "say first");
    command(1, "say \xc3\x85sa \xe2\x9c\x93");
    settle();
    EXPECT_TRUE(events.empty());
    receive(1, 0, "r1");
    receive(1, 0, "r2");
    EXPECT_EQ(events, (std::vector<std::string>{"r1: first", "r2: \xc3\x85sa \xe2\x9c\x93"}));
    events.clear();

    // Receives made first wait in order; the surplus message is kept for the next receive.
    receive(1, 0, "r3");
    receive(1, 5, "r4");
    pump();
    EXPECT_TRUE(events.empty());
    command(1, "say third");
    command(1, "say fourth");
    command(1, "say fifth");
    settle();
    EXPECT_EQ(events, (std::vector<std::string>{"r3: third", "r4: fourth"}));
    receive(1, 0, "r5");
    EXPECT_EQ(events.back(), "r5: fifth");

    // Larger than the engine's default 64 KiB inbound buffer.
    command(1, "big 1000000");
    settle();
    receive(1, 0, "big");
    EXPECT_EQ(events.back(), "big: " + std::string(1000000, 'x'));

    open("second");
    EXPECT_NE(pump_until_reported(), -1);
    EXPECT_EQ(events.back(), "second open 2");
}

// However many messages a burst brings, a receive asked for inside a receive callback is answered
// once that callback has returned, so the stack never grows with the burst.
TEST_F(EnginePalWebsocketTest, ABurstIsHandedOutOneMessageAfterAnotherNeverByNestedCalls) {
    constexpr int burst = 10000;
    struct Reader {
        std::vector<int> received;
        int depth = 0;
        int deepest = 0;
    };
    const auto read_on = [this](uint32_t p_id, Reader &p_reader) {
        auto again = std::make_shared<std::function<void(std::u16string_view)>>();
        *again = [this, p_id, &p_reader, weak_again = std::weak_ptr(again)](std::u16string_view p_text) {
            p_reader.deepest = std::max(p_reader.deepest, ++p_reader.depth);
            p_reader.received.push_back(std::stoi(GlimraSDK::utf16_to_utf8(p_text)));
            pal->websocket_receive(p_id, 0, *weak_again.lock(), on_error("reader"));
            p_reader.depth--;
        };
        pal->websocket_receive(p_id, 0, *again, on_error("reader"));
        return again;
    };
    std::vector<int> expected(burst);
    std::iota(expected.begin(), expected.end(), 0);

    // A receive waits while the burst arrives: the pump answers it and each one asked for meanwhile.
    const uint32_t waiting_id = open_socket();
    Reader waiting;
    const auto keep_waiting = read_on(waiting_id, waiting);
    command(waiting_id, "burst " + std::to_string(burst));
    for (int frame = 0; frame < 10000 && waiting.received.size() < size_t(burst); frame++) {
        settle(1);
    }
    EXPECT_EQ(waiting.received, expected);
    EXPECT_EQ(waiting.deepest, 1);

    // The burst was buffered before any receive: the first receive hands out all of it.
    const uint32_t buffered_id = open_socket();
    command(buffered_id, "burst " + std::to_string(burst));
    settle(3000);
    Reader buffered;
    const auto keep_buffered = read_on(buffered_id, buffered);
    EXPECT_EQ(buffered.received, expected);
    EXPECT_EQ(buffered.deepest, 1);
    EXPECT_TRUE(events.empty());
}

TEST_F(EnginePalWebsocketTest, AReceiveTimesOutInTheFirstPumpAfterItsDeadlineOrWaitsWithoutOne) {
    const uint32_t id = open_socket();
    receive(id, 10, "ten seconds");
    receive(id, 0, "no limit");
    receive(id, -3, "negative");
    GlimraGodot::advance_manual_clock(10000);
    pump();
    EXPECT_TRUE(events.empty());
    GlimraGodot::advance_manual_clock(1);
    pump();
    EXPECT_EQ(events, std::vector<std::string>{"ten seconds failed: websocket receive timed out"});

    GlimraGodot::advance_manual_clock(int64_t(3600) * 1000);
    pump();
    EXPECT_EQ(events.size(), 1u);
    command(id, "say a");
    command(id, "say b");
    settle();
    EXPECT_EQ(events,
            (std::vector<std::string>{"ten seconds failed: websocket receive timed out", "no limit: a",
                    "negative: b"}));
}

TEST_F(EnginePalWebsocketTest, ASocketThatNeverOpensFailsItsOpenAndIsForgotten) {
    struct FailedOpen {
        const char *path;
        std::vector<std::string> engine_errors;
        std::string error;
    };
    const FailedOpen cases[] = {
            {"/ws/nowhere", {"Invalid status code. Got: '404', expected '101'.", "Invalid response headers."},
                    "socket failed: websocket connection failed"},
    };
    uint32_t id = 0;
    for (const FailedOpen &failed : cases) {
        SCOPED_TRACE(failed.path);
        for (const std::string &text : failed.engine_errors) {
            expect_engine_error(text);
        }
        events.clear();
        id++;
        open("socket", failed.path);
        EXPECT_NE(pump_until_reported(), -1);
        EXPECT_EQ(events, std::vector<std::string>{failed.error});
        // The id is no longer in use.
        receive(id, 0);
        send(id, "hello");
        settle(20);
        EXPECT_EQ(events,
                (std::vector<std::string>{failed.error, "receive failed: websocket closed",
                        "send failed: websocket is not open"}));
    }

    events.clear();
    open_url("unknown host", "ws://unknown.invalid/ws");
    EXPECT_NE(pump_until_reported(), -1);
    EXPECT_EQ(events, std::vector<std::string>{"unknown host failed: websocket connection failed"});

    events.clear();
    expect_engine_error("Invalid protocol: \"https://\"");
    open_url("not a websocket URL", server_url("https", "/ws/echo"));
    EXPECT_EQ(events, std::vector<std::string>{"not a websocket URL failed: unable to connect websocket"});
}

TEST_F(EnginePalWebsocketTest, ASocketClosedByTheServerFailsItsWaitingAndLaterReceives) {
    for (const char *ending : {"close 4000 going away", "drop"}) {
        SCOPED_TRACE(ending);
        const uint32_t id = open_socket();
        command(id, "say kept");
        settle();
        receive(id, 0, "after kept");
        command(id, "say buffered");
        settle();
        events.clear();
        command(id, ending);
        settle();
        EXPECT_TRUE(events.empty());

        // A buffered message is still handed out; then every receive fails.
        receive(id, 0, "r1");
        receive(id, 30, "r2");
        send(id, "too late");
        pump();
        EXPECT_EQ(events,
                (std::vector<std::string>{"r1: buffered", "r2 failed: websocket closed",
                        "send failed: websocket is not open"}));
        events.clear();
        pal->websocket_close(id, on_done("close"), on_error("close"));
        EXPECT_EQ(events, std::vector<std::string>{"close done"});
        events.clear();
    }

    // Receives waiting at the moment the socket closes fail in the order they were made.
    const uint32_t id = open_socket();
    receive(id, 0, "w1");
    receive(id, 10, "w2");
    command(id, "close 1001");
    EXPECT_NE(pump_until_reported(), -1);
    EXPECT_EQ(events, (std::vector<std::string>{"w1 failed: websocket closed", "w2 failed: websocket closed"}));
}

TEST_F(EnginePalWebsocketTest, SendsOnlyOnAnOpenSocket) {
    open();
    send(1, "before open");
    send(7, "unknown id");
    EXPECT_EQ(events,
            (std::vector<std::string>{"send failed: websocket is not open", "send failed: websocket is not open"}));
    EXPECT_NE(pump_until_reported(), -1);
    events.clear();
    send(1, "hello \xc3\xa5");
    EXPECT_EQ(events, std::vector<std::string>{"send done"});
    // The server echoes what it received.
    receive(1, 5, "echo");
    EXPECT_NE(pump_until_reported(), -1);
    EXPECT_EQ(events.back(), "echo: hello \xc3\xa5");

    command(1, "close 1000");
    settle();
    events.clear();
    send(1, "closed");
    pal->websocket_close(1, nullptr, nullptr);
    send(1, "forgotten");
    EXPECT_EQ(events,
            (std::vector<std::string>{"send failed: websocket is not open", "send failed: websocket is not open"}));
}

TEST_F(EnginePalWebsocketTest, ClosingFailsWaitingReceivesForgetsTheIdAndEndsTheConnectionCleanly) {
    const uint32_t id = open_socket();
    receive(id, 0, "w1");
    receive(id, 0, "w2");
    pal->websocket_close(id, on_done("close"), on_error("close"));
    EXPECT_EQ(events,
            (std::vector<std::string>{"w1 failed: websocket closed", "w2 failed: websocket closed", "close done"}));
    events.clear();
    // The closing peer is polled until its close is through, so the server sees a proper close frame.
    settle();
    EXPECT_TRUE(events.empty());
    EXPECT_EQ(fetch("/ws-last-close"), "1000 normal closure");

    receive(id, 0);
    pal->websocket_close(id, on_done("close again"), on_error("close again"));
    pal->websocket_close(99, on_done("close unknown"), on_error("close unknown"));
    EXPECT_EQ(events,
            (std::vector<std::string>{"receive failed: websocket closed", "close again done", "close unknown done"}));
}

TEST_F(EnginePalWebsocketTest, CallsBackOnlyAfterEverySocketWasPolledAndStopsAtAShutDown) {
    pal->websocket_open(
            GlimraSDK::utf8_to_utf16(server_url("ws", "/ws/echo")), u"",
            [&](int32_t) {
                events.push_back("first open");
                pal->shut_down();
            },
            on_error("first"));
    open("second");
    EXPECT_NE(pump_until_reported(), -1);
    settle();
    EXPECT_EQ(events, std::vector<std::string>{"first open"});
    // The shut-down closed the sockets normally.
    EXPECT_EQ(fetch("/ws-last-close"), "1000");
}

} // namespace
