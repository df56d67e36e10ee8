// GodotPAL's websockets over the simulated network, pumped frame by frame.
#include "godot_pal_fixture.h"

#include <standin/network.hpp>

#include <algorithm>
#include <memory>
#include <numeric>

namespace {

class GodotPalWebsocketTest : public GodotPalTest {
protected:
	standin::WebSocketEndpoint &relay = standin::websocket_endpoint("relayo.glimra.com", 443);

	void open(const std::string &p_name = "socket", const std::string &p_url = "wss://relayo.glimra.com/ws") {
		pal->websocket_open(
				GlimraSDK::utf8_to_utf16(p_url), u"protocol-unknown",
				[this, p_name](int32_t p_id) { events.push_back(p_name + " open " + std::to_string(p_id)); }, on_error(p_name));
	}
	// Opens a socket and pumps until it is open; its id.
	uint32_t open_socket() {
		open();
		pump();
		EXPECT_EQ(events.back().rfind("socket open ", 0), 0u);
		// The prefix "socket open " is 12 characters long, so the rest of "socket open 1" is the
		// id 1. This relies on the default name in open.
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
	// The index counts connections to the relay in the order they were made, from 0, and is not a
	// socket id, which starts at 1; at() throws if there is no such connection.
	standin::WebSocketConnection &server(size_t p_index = 0) { return *relay.connections.at(p_index); }
};

TEST_F(GodotPalWebsocketTest, DeliversMessagesInArrivalOrderWhetherTheyComeBeforeOrAfterTheReceive) {
	open();
	EXPECT_TRUE(events.empty()) << "opened inside the call";
	pump();
	EXPECT_EQ(events, std::vector<std::string>{ "socket open 1" });
	events.clear();

	// Arrived before any receive: buffered, then handed out inside the receive calls.
	server().send_text("first");
	server().send_text("\xc3\x85sa \xe2\x9c\x93");
	pump();
	EXPECT_TRUE(events.empty());
	receive(1, 0, "r1");
	receive(1, 0, "r2");
	EXPECT_EQ(events, (std::vector<std::string>{ "r1: first", "r2: \xc3\x85sa \xe2\x9c\x93" }));
	events.clear();

	// Receives made first wait in order; the surplus message is kept for the next receive.
	receive(1, 0, "r3");
	receive(1, 5, "r4");
	pump();
	EXPECT_TRUE(events.empty());
	server().send_text("third");
	server().send_text("fourth");
	server().send_text("fifth");
	pump();
	EXPECT_EQ(events, (std::vector<std::string>{ "r3: third", "r4: fourth" }));
	receive(1, 0, "r5");
	EXPECT_EQ(events.back(), "r5: fifth");

	// Larger than the engine's default 64 KiB inbound buffer.
	server().send_text(std::string(1000000, 'x'));
	pump();
	receive(1, 0, "big");
	EXPECT_EQ(events.back(), "big: " + std::string(1000000, 'x'));

	open("second");
	pump();
	EXPECT_EQ(events.back(), "second open 2");
}

// However many messages a burst brings, a receive asked for inside a receive callback is answered
// once that callback has returned, so the stack never grows with the burst.
TEST_F(GodotPalWebsocketTest, ABurstIsHandedOutOneMessageAfterAnotherNeverByNestedCalls) {
	// Must be a multiple of per_frame, because the inner loops do not check it: 2000 a frame
	// reaches 10000 after five pumps.
	constexpr int burst = 10000;
	// The engine's peer queues up to 2048 packets for one poll.
	constexpr int per_frame = 2000;
	// depth is the number of reader callbacks running at the moment. A deepest value of 1 means
	// that none was entered from within another.
	struct Reader {
		std::vector<int> received;
		int depth = 0;
		int deepest = 0;
	};
	// Starts a reader that asks for its next message from within its own callback. The function
	// keeps only a weak pointer to itself, as a shared one would form a cycle and leak; the caller
	// must therefore hold the returned pointer while messages may arrive, or lock() would give
	// null.
	const auto read_on = [this](uint32_t p_id, Reader &p_reader) {
		auto again = std::make_shared<std::function<void(std::u16string_view)>>();
		*again = [this, p_id, &p_reader, weak_again = std::weak_ptr(again)](std::u16string_view p_text) {
			p_reader.deepest = std::max(p_reader.deepest, ++p_reader.depth);
			p_reader.received.push_back(std::stoi(GlimraSDK::utf16_to_utf8(p_text)));
			// With a message already buffered, this call could be answered on the spot, one level
			// deeper. The layer has to wait until this callback has returned, by which time depth
			// is back to 0.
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
	for (int sent = 0; sent < burst;) {
		for (int i = 0; i < per_frame; i++, sent++) {
			server(0).send_text(std::to_string(sent));
		}
		pump();
		// One pump answers the waiting receive and each later one it leads to, so all 2000
		// messages of the frame are read, not one per frame.
		EXPECT_EQ(waiting.received.size(), size_t(sent));
	}
	EXPECT_EQ(waiting.received, expected);
	EXPECT_EQ(waiting.deepest, 1);

	// The burst was buffered before any receive: the first receive hands out all of it.
	const uint32_t buffered_id = open_socket();
	for (int sent = 0; sent < burst;) {
		for (int i = 0; i < per_frame; i++, sent++) {
			server(1).send_text(std::to_string(sent));
		}
		pump();
	}
	Reader buffered;
	// No pump follows: the single receive made by read_on works through all 10000 messages before
	// it returns.
	const auto keep_buffered = read_on(buffered_id, buffered);
	EXPECT_EQ(buffered.received, expected);
	EXPECT_EQ(buffered.deepest, 1);
	EXPECT_TRUE(events.empty());
}

TEST_F(GodotPalWebsocketTest, AReceiveTimesOutInTheFirstPumpAfterItsDeadlineOrWaitsWithoutOne) {
	const uint32_t id = open_socket();
	// The time-out is given in seconds, so the deadline lies 10000 ms ahead; at that very moment
	// the receive still waits, and one millisecond later it fails. Zero and negative values set no
	// deadline.
	receive(id, 10, "ten seconds");
	receive(id, 0, "no limit");
	receive(id, -3, "negative");
	game.engine.advance_msec(10000);
	pump();
	EXPECT_TRUE(events.empty());
	game.engine.advance_msec(1);
	pump();
	EXPECT_EQ(events, std::vector<std::string>{ "ten seconds failed: websocket receive timed out" });

	game.engine.advance_msec(uint64_t(3600) * 1000);
	pump();
	EXPECT_EQ(events.size(), 1u);
	// The timed-out receive has left the queue, so the first message goes to the next one in line
	// and is not lost on it.
	server().send_text("a");
	server().send_text("b");
	pump();
	EXPECT_EQ(events, (std::vector<std::string>{ "ten seconds failed: websocket receive timed out", "no limit: a", "negative: b" }));
}

TEST_F(GodotPalWebsocketTest, ASocketThatNeverOpensFailsItsOpenAndIsForgotten) {
	struct FailedOpen {
		const char *name;
		std::function<void(standin::WebSocketEndpoint &)> server;
		std::string error;
	};
	const FailedOpen cases[] = {
		{ "upgrade refused", [](standin::WebSocketEndpoint &p_relay) { p_relay.refuse_upgrade = true; }, "socket failed: websocket connection failed" },
		{ "closed with a reason during the handshake", [](standin::WebSocketEndpoint &p_relay) {
			 p_relay.frames_with_handshake = true;
			 p_relay.on_open = [](standin::WebSocketConnection &p_connection) { p_connection.close(4003, "session \xc3\xa5 refused"); };
		 },
				"socket failed: websocket connection failed: session \xc3\xa5 refused" },
		{ "dropped during the handshake", [](standin::WebSocketEndpoint &p_relay) {
			 p_relay.frames_with_handshake = true;
			 p_relay.on_open = [](standin::WebSocketConnection &p_connection) { p_connection.drop(); };
		 },
				"socket failed: websocket connection failed" },
	};
	uint32_t id = 0;
	for (const FailedOpen &failed : cases) {
		SCOPED_TRACE(failed.name);
		// relay is a reference, so this resets the endpoint itself and clears what the previous
		// case had set, such as refuse_upgrade.
		relay = standin::WebSocketEndpoint();
		failed.server(relay);
		events.clear();
		// A failed open uses up its id: the three cases get 1, 2 and 3.
		id++;
		open();
		// Only the error with a close reason contains ": session"; that case takes a second pump
		// to report, while the other two fail in the first.
		EXPECT_EQ(pump_until_reported(), failed.error.find(": session") == std::string::npos ? 1 : 2);
		EXPECT_EQ(events, std::vector<std::string>{ failed.error });
		// The id is no longer in use.
		receive(id, 0);
		send(id, "hello");
		pump(3);
		EXPECT_EQ(events, (std::vector<std::string>{ failed.error, "receive failed: websocket closed", "send failed: websocket is not open" }));
	}

	events.clear();
	open("unknown host", "wss://nowhere.example/ws");
	EXPECT_EQ(pump_until_reported(), 1);
	EXPECT_EQ(events, std::vector<std::string>{ "unknown host failed: websocket connection failed" });

	events.clear();
	// The wrong scheme is refused within the call, so the error is there without a pump.
	open("not a websocket URL", "https://relayo.glimra.com/ws");
	EXPECT_EQ(events, std::vector<std::string>{ "not a websocket URL failed: unable to connect websocket" });
}

TEST_F(GodotPalWebsocketTest, ASocketClosedByTheServerFailsItsWaitingAndLaterReceives) {
	struct Ending {
		const char *name;
		std::function<void(standin::WebSocketConnection &)> end;
	};
	const Ending endings[] = {
		{ "close frame", [](standin::WebSocketConnection &p_server) { p_server.close(4000, "going away"); } },
		{ "lost connection", [](standin::WebSocketConnection &p_server) { p_server.drop(); } },
	};
	for (const Ending &ending : endings) {
		SCOPED_TRACE(ending.name);
		const uint32_t id = open_socket();
		standin::WebSocketConnection &connection = *relay.connections.back();
		// Sets up one unread message: "kept" goes to the first receive, and "buffered" arrives
		// when no receive is waiting, so the layer still holds it when the connection ends.
		connection.send_text("kept");
		pump();
		receive(id, 0, "after kept");
		connection.send_text("buffered");
		pump();
		events.clear();
		ending.end(connection);
		pump(3);
		// With no receive waiting, the end of the connection is not reported by itself; it comes
		// out at a later receive or send.
		EXPECT_TRUE(events.empty());

		// A buffered message is still handed out; then every receive fails.
		receive(id, 0, "r1");
		// The 30 seconds are not waited out: with the buffer empty and the socket closed, no
		// message can come.
		receive(id, 30, "r2");
		send(id, "too late");
		pump();
		EXPECT_EQ(events, (std::vector<std::string>{ "r1: buffered", "r2 failed: websocket closed", "send failed: websocket is not open" }));
		events.clear();
		pal->websocket_close(id, on_done("close"), on_error("close"));
		EXPECT_EQ(events, std::vector<std::string>{ "close done" });
		events.clear();
	}

	// Receives waiting at the moment the socket closes fail in the order they were made.
	const uint32_t id = open_socket();
	receive(id, 0, "w1");
	receive(id, 10, "w2");
	relay.connections.back()->close(1001);
	EXPECT_NE(pump_until_reported(5), -1);
	EXPECT_EQ(events, (std::vector<std::string>{ "w1 failed: websocket closed", "w2 failed: websocket closed" }));
}

TEST_F(GodotPalWebsocketTest, SendsOnlyOnAnOpenSocket) {
	open();
	send(1, "before open");
	send(7, "unknown id");
	pump();
	events.clear();
	send(1, "hello \xc3\xa5");
	EXPECT_EQ(events, std::vector<std::string>{ "send done" });
	EXPECT_EQ(server().received, std::vector<std::string>{ "hello \xc3\xa5" });

	// The server's close frame has arrived, but the close is not handled yet.
	server().close(1000);
	pump();
	events.clear();
	send(1, "closing");
	// The layer still knows the socket here, so it is the attempt to send that fails; once
	// websocket_close has removed the id, the error changes to "websocket is not open".
	EXPECT_EQ(events, std::vector<std::string>{ "send failed: unable to send websocket message" });
	pal->websocket_close(1, nullptr, nullptr);
	events.clear();
	send(1, "closed");
	EXPECT_EQ(events, std::vector<std::string>{ "send failed: websocket is not open" });
}

TEST_F(GodotPalWebsocketTest, ClosingFailsWaitingReceivesForgetsTheIdAndEndsTheConnectionCleanly) {
	const uint32_t id = open_socket();
	// No pump runs before the close, so neither message is handed out, and both receives are still
	// waiting when websocket_close fails them, ahead of its own done callback.
	server().send_text("discarded");
	receive(id, 0, "w1");
	receive(id, 0, "w2");
	server().send_text("also discarded");
	pal->websocket_close(id, on_done("close"), on_error("close"));
	EXPECT_EQ(events, (std::vector<std::string>{ "w1 failed: websocket closed", "w2 failed: websocket closed", "close done" }));
	EXPECT_TRUE(server().client_closed);
	EXPECT_EQ(server().client_close_code, 1000);
	// Differs from shut_down, which closes with the same code but an empty reason.
	EXPECT_EQ(server().client_close_reason, "normal closure");
	events.clear();
	pump(3);
	EXPECT_TRUE(events.empty());
	// The closing peer was kept and polled until its close finished, not dropped.
	EXPECT_FALSE(server().dropped);

	receive(id, 0);
	// An id that is forgotten or was not given out counts as closed, so a close may be repeated
	// without an error.
	pal->websocket_close(id, on_done("close again"), on_error("close again"));
	pal->websocket_close(99, on_done("close unknown"), on_error("close unknown"));
	EXPECT_EQ(events, (std::vector<std::string>{ "receive failed: websocket closed", "close again done", "close unknown done" }));
}

TEST_F(GodotPalWebsocketTest, CallsBackOnlyAfterEverySocketWasPolledAndStopsAtAShutDown) {
	size_t connections_at_first_open = 0;
	pal->websocket_open(
			u"wss://relayo.glimra.com/ws", u"", [&](int32_t) {
				// Both sockets connect in the same pump, and the value 2 shows that the second had
				// been polled before the first callback ran.
				connections_at_first_open = relay.connections.size();
				events.push_back("first open");
				// Drops the second socket's open callback, which was due next in this pump, though
				// its connection had been made; that connection is closed with code 1000.
				pal->shut_down();
			},
			on_error("first"));
	open("second");
	pump();
	EXPECT_EQ(connections_at_first_open, 2u);
	EXPECT_EQ(events, std::vector<std::string>{ "first open" });
	pump(3);
	EXPECT_EQ(events, std::vector<std::string>{ "first open" });
	EXPECT_EQ(server(1).client_close_code, 1000);
}

} // namespace
