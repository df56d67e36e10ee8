// The simulated network and user:// directory follow the engine's documented behaviour,
// which the engine platform layer is written against.
#include "engine_fixture.h"

#include <godot_cpp/classes/file_access.hpp>
#include <godot_cpp/classes/http_client.hpp>
#include <godot_cpp/classes/tls_options.hpp>
#include <godot_cpp/classes/web_socket_peer.hpp>
#include <standin/network.hpp>
#include <standin/user_files.hpp>

namespace {

using godot::HTTPClient;
using godot::PackedByteArray;
using godot::PackedStringArray;
using godot::Ref;
using godot::String;
using godot::WebSocketPeer;

// Builds the string from pointer and length, so a zero byte inside the data does not cut it short.
std::string text(const PackedByteArray &p_bytes) {
	return std::string(reinterpret_cast<const char *>(p_bytes.ptr()), size_t(p_bytes.size()));
}

struct Exchange {
	// Just neighbouring repeats are merged; a status that returns is listed again, as CONNECTED is
	// before and after a length-delimited body.
	std::vector<HTTPClient::Status> statuses; // after each poll, deduplicated
	std::string body;
	// Stays 0 when no poll ever ended in STATUS_BODY, for example after a refused connection.
	int32_t code = 0;
};

// Drives one GET the way a per-frame pump would, for at most p_polls polls.
Exchange run_get(const String &p_host, int p_port, bool p_tls, int p_polls = 20) {
	Ref<HTTPClient> client;
	client.instantiate();
	Exchange exchange;
	// A null Ref asks for a plain connection. The check is an EXPECT because fatal gtest
	// assertions do not compile in a function that returns a value, so a failed connect is
	// reported and the loop still runs.
	EXPECT_EQ(client->connect_to_host(p_host, p_port, p_tls ? godot::TLSOptions::client() : Ref<godot::TLSOptions>()), godot::OK);
	// Tells the CONNECTED that invites the request from the CONNECTED that follows a finished
	// response; both have the same status value.
	bool sent = false;
	// The bound ends an exchange with a server that never answers: after 20 polls the last status
	// is still REQUESTING and is returned as it is.
	for (int i = 0; i < p_polls; i++) {
		client->poll();
		HTTPClient::Status status = client->get_status();
		// The empty() test has to come first, because back() on an empty vector is undefined.
		if (exchange.statuses.empty() || exchange.statuses.back() != status) {
			exchange.statuses.push_back(status);
		}
		if (status == HTTPClient::STATUS_CONNECTED && !sent) {
			EXPECT_EQ(client->request_raw(HTTPClient::METHOD_GET, "/items?page=2", PackedStringArray{ "Client-Id: abc" }, PackedByteArray()), godot::OK);
			sent = true;
		} else if (status == HTTPClient::STATUS_BODY) {
			// A slow body passes through here once per poll: the code is stored again with the
			// same value, while the chunks are appended in the order they arrive.
			exchange.code = client->get_response_code();
			exchange.body += text(client->read_response_body_chunk());
		} else if (status != HTTPClient::STATUS_RESOLVING && status != HTTPClient::STATUS_CONNECTING && status != HTTPClient::STATUS_REQUESTING) {
			// CONNECTED after the request means the whole response was read and the connection was
			// kept open, so the exchange is over.
			if (sent && status == HTTPClient::STATUS_CONNECTED) {
				break;
			}
			// What remains is DISCONNECTED or a failure. It was recorded above before leaving, so
			// callers find it in statuses.back().
			if (status != HTTPClient::STATUS_CONNECTED) {
				break;
			}
		}
	}
	return exchange;
}

class SimulatedNetworkTest : public ::testing::Test {
protected:
	standin::SimulatedEngine engine;
	// A reference, so a fault or delay that a test sets here applies to the exchanges it runs
	// afterwards.
	standin::HttpEndpoint &api = standin::http_endpoint("api.glimra.com", 443);

	void SetUp() override {
		// Echoes the request target, so the body alone proves that path and query arrived intact:
		// "/items?page=2" comes back as {"path":"/items?page=2"}. The length framing lets the
		// client see the end of the body without the connection closing.
		api.handler = [](const standin::HttpRequest &p_request) {
			return standin::HttpResponse{ 200, { "Content-Type: application/json" }, "{\"path\":\"" + p_request.target + "\"}", standin::BodyFraming::CONTENT_LENGTH };
		};
	}
};

TEST_F(SimulatedNetworkTest, AnHttpExchangeWalksTheEngineStatusMachine) {
	// Holds the answer back, so that a poll ends in REQUESTING and the status shows up in the list
	// below.
	api.polls_before_response = 1;
	Exchange exchange = run_get("api.glimra.com", 443, true);
	EXPECT_EQ(exchange.statuses, (std::vector<HTTPClient::Status>{ HTTPClient::STATUS_CONNECTING, HTTPClient::STATUS_CONNECTED, HTTPClient::STATUS_REQUESTING, HTTPClient::STATUS_BODY, HTTPClient::STATUS_CONNECTED }));
	EXPECT_EQ(exchange.code, 200);
	EXPECT_EQ(exchange.body, "{\"path\":\"/items?page=2\"}");
	// Fatal, because indexing received[0] below would be out of bounds if nothing had arrived.
	ASSERT_EQ(api.received.size(), 1u);
	const standin::HttpRequest &request = api.received[0];
	EXPECT_EQ(request.method, "GET");
	EXPECT_TRUE(request.tls);
	// Sent as "Client-Id" and looked up in lower case: the lookup must not depend on case.
	EXPECT_EQ(request.header("client-id"), "abc");
	// run_get passes just Client-Id; Host, Accept and User-Agent are added by the client. Port 443
	// is the default for TLS and is left out of Host, unlike 8080 in the slow body test.
	EXPECT_EQ(request.header("Host"), "api.glimra.com");
	EXPECT_EQ(request.header("Accept"), "*/*");
	EXPECT_EQ(request.header("User-Agent"), "GodotEngine/4.5-stable (official) (Linux)");
	// A GET without a body carries no length, whereas the two-byte POST further down must send
	// "2".
	EXPECT_EQ(request.header("Content-Length"), "");
}

TEST_F(SimulatedNetworkTest, EndpointFaultsEndInTheEngineFailureStatuses) {
	struct Case {
		const char *name;
		standin::HttpFault fault;
		HTTPClient::Status final_status;
	};
	// The silent case is the one that reaches no failure status: the client keeps waiting in
	// REQUESTING until run_get has used up its polls.
	const std::vector<Case> cases = {
		{ "unresolvable", standin::HttpFault::UNRESOLVABLE, HTTPClient::STATUS_CANT_RESOLVE },
		{ "refused", standin::HttpFault::REFUSED, HTTPClient::STATUS_CANT_CONNECT },
		{ "tls", standin::HttpFault::TLS_FAILURE, HTTPClient::STATUS_TLS_HANDSHAKE_ERROR },
		{ "closed before response", standin::HttpFault::CLOSE_BEFORE_RESPONSE, HTTPClient::STATUS_CONNECTION_ERROR },
		{ "silent", standin::HttpFault::SILENT, HTTPClient::STATUS_REQUESTING },
		{ "dropped mid body", standin::HttpFault::DISCONNECT_MID_BODY, HTTPClient::STATUS_CONNECTION_ERROR },
	};
	for (const Case &c : cases) {
		SCOPED_TRACE(c.name);
		// Replaces the fault of the previous case; run_get makes a new client each time, so no
		// connection state carries over.
		api.fault = c.fault;
		Exchange exchange = run_get("api.glimra.com", 443, true);
		EXPECT_EQ(exchange.statuses.back(), c.final_status);
		// The full body has 24 bytes. Strictly fewer must arrive, which allows the partial body of
		// the mid-body drop and the empty one of the earlier failures.
		EXPECT_LT(exchange.body.size(), std::string("{\"path\":\"/items?page=2\"}").size());
	}
	// The last fault is still set on api, but this host was never given an endpoint, so the lookup
	// of the name is what fails.
	EXPECT_EQ(run_get("nowhere.example", 443, true).statuses.back(), HTTPClient::STATUS_CANT_RESOLVE);
}

TEST_F(SimulatedNetworkTest, SlowBodiesArriveInPiecesAndCloseDelimitedOnesEndDisconnected) {
	standin::HttpEndpoint &plain = standin::http_endpoint("127.0.0.1", 8080);
	// "abcdefgh" therefore arrives as 3 + 3 + 2 bytes over several polls, well within the 20 that
	// run_get allows.
	plain.body_bytes_per_poll = 3;
	// Without a length, closing the connection is what marks the end of the body, so the exchange
	// ends in DISCONNECTED instead of returning to CONNECTED. The 302 is handed to the caller as
	// it is, with no redirect followed.
	plain.handler = [](const standin::HttpRequest &) { return standin::HttpResponse{ 302, {}, "abcdefgh", standin::BodyFraming::UNTIL_CLOSE }; };
	Exchange exchange = run_get("127.0.0.1", 8080, false);
	EXPECT_EQ(exchange.code, 302);
	EXPECT_EQ(exchange.body, "abcdefgh");
	EXPECT_EQ(exchange.statuses.back(), HTTPClient::STATUS_DISCONNECTED);
	EXPECT_EQ(plain.received.at(0).header("Host"), "127.0.0.1:8080");
}

TEST_F(SimulatedNetworkTest, RequestsAreRefusedUnlessConnectedAndWellFormed) {
	Ref<HTTPClient> client;
	client.instantiate();
	// No connection was ever started, so even a well-formed request is refused.
	EXPECT_EQ(client->request(HTTPClient::METHOD_GET, "/", PackedStringArray()), godot::ERR_INVALID_PARAMETER);
	client->connect_to_host("api.glimra.com", 443, godot::TLSOptions::client());
	// Two polls are needed: the first ends in CONNECTING, the second in CONNECTED, as in the
	// status walk above.
	client->poll();
	client->poll();
	ASSERT_EQ(client->get_status(), HTTPClient::STATUS_CONNECTED);
	// A header line needs a colon between name and value, and a target has to start with a slash.
	// Both refusals leave the client connected, which is why the POST after them still succeeds.
	EXPECT_EQ(client->request(HTTPClient::METHOD_GET, "/", PackedStringArray{ "no colon here" }), godot::ERR_INVALID_PARAMETER);
	EXPECT_EQ(client->request(HTTPClient::METHOD_GET, "relative", PackedStringArray()), godot::ERR_INVALID_PARAMETER);
	EXPECT_EQ(client->request(HTTPClient::METHOD_POST, "/", PackedStringArray(), "{}"), godot::OK);
	// Entry 0 being the POST also shows that none of the refused requests reached the server; 2 is
	// the byte length of "{}".
	EXPECT_EQ(api.received.at(0).header("Content-Length"), "2");
	EXPECT_EQ(api.received.at(0).body, "{}");
}

class SimulatedWebSocketTest : public ::testing::Test {
protected:
	standin::SimulatedEngine engine;
	standin::WebSocketEndpoint &relay = standin::websocket_endpoint("relayo.glimra.com", 443);
	Ref<WebSocketPeer> peer;

	void SetUp() override {
		peer.instantiate();
		// Answers through the connection it is handed, so it works for whichever connection the
		// message came in on.
		relay.on_message = [](standin::WebSocketConnection &p_connection, const std::string &p_text) { p_connection.send_text("echo " + p_text); };
	}

	// Empties the peer's queue, since get_packet removes what it returns. It does not poll, so a
	// second call straight after finds nothing.
	std::vector<std::string> read_all() {
		std::vector<std::string> messages;
		while (peer->get_available_packet_count() > 0) {
			messages.push_back(text(peer->get_packet()));
		}
		return messages;
	}
};

TEST_F(SimulatedWebSocketTest, OpensExchangesTextAndEndsWithTheServersCloseCodeAndReason) {
	ASSERT_EQ(peer->connect_to_url("wss://relayo.glimra.com/ws"), godot::OK);
	// connect_to_url just starts the attempt; the state moves on in poll.
	EXPECT_EQ(peer->get_ready_state(), WebSocketPeer::STATE_CONNECTING);
	peer->poll();
	ASSERT_EQ(peer->get_ready_state(), WebSocketPeer::STATE_OPEN);
	ASSERT_EQ(relay.connections.size(), 1u);
	EXPECT_EQ(relay.connections[0]->path, "/ws");

	// The echo is produced on the server side, but the peer does not see it until its next poll.
	EXPECT_EQ(peer->send_text("hi"), godot::OK);
	EXPECT_TRUE(read_all().empty()) << "nothing arrives before a poll";
	peer->poll();
	EXPECT_EQ(read_all(), std::vector<std::string>{ "echo hi" });
	// Describes the packet fetched last, so it has to be asked after read_all has taken one.
	EXPECT_TRUE(peer->was_string_packet());

	// Sent just before the close and with no poll between, this message is dropped: the next poll
	// finds the peer CLOSING with an empty queue.
	relay.connections[0]->send_text("lost with the close");
	relay.connections[0]->close(4000, "going away");
	peer->poll();
	EXPECT_EQ(peer->get_ready_state(), WebSocketPeer::STATE_CLOSING);
	EXPECT_EQ(peer->get_available_packet_count(), 0);
	// A close by the server takes two polls, CLOSING and then CLOSED; code and reason are checked
	// once it is complete.
	peer->poll();
	EXPECT_EQ(peer->get_ready_state(), WebSocketPeer::STATE_CLOSED);
	EXPECT_EQ(peer->get_close_code(), 4000);
	EXPECT_EQ(utf8(peer->get_close_reason()), "going away");
	EXPECT_EQ(peer->send_text("late"), godot::FAILED);
}

TEST_F(SimulatedWebSocketTest, RefusedUpgradesAndDroppedLinksCloseWithoutACode) {
	relay.refuse_upgrade = true;
	peer->connect_to_url("wss://relayo.glimra.com/ws");
	peer->poll();
	EXPECT_EQ(peer->get_ready_state(), WebSocketPeer::STATE_CLOSED);
	// -1 stands for a link that ended without a close code, here because the upgrade never
	// succeeded.
	EXPECT_EQ(peer->get_close_code(), -1);
	EXPECT_EQ(utf8(peer->get_close_reason()), "");

	// The same peer is used again: a closed one may connect anew, while an open one answers
	// ERR_ALREADY_IN_USE and keeps its connection.
	relay.refuse_upgrade = false;
	ASSERT_EQ(peer->connect_to_url("wss://relayo.glimra.com/ws"), godot::OK);
	peer->poll();
	ASSERT_EQ(peer->get_ready_state(), WebSocketPeer::STATE_OPEN);
	EXPECT_EQ(peer->connect_to_url("wss://relayo.glimra.com/ws"), godot::ERR_ALREADY_IN_USE);
	// back() picks the newest connection, whether or not the refused attempt left an entry. A
	// dropped link goes to CLOSED in a single poll, with no closing handshake to wait for.
	relay.connections.back()->drop();
	peer->poll();
	EXPECT_EQ(peer->get_ready_state(), WebSocketPeer::STATE_CLOSED);
	EXPECT_EQ(peer->get_close_code(), -1);
}

TEST_F(SimulatedWebSocketTest, ALocalCloseReachesTheServerAndFinishesOnTheNextPoll) {
	peer->connect_to_url("wss://relayo.glimra.com/ws");
	peer->poll();
	// A local close takes effect without a poll: the peer is CLOSING and the server already knows
	// code and reason. One more poll completes it, and the peer then reports the code it sent
	// itself.
	peer->close(1000, "normal closure");
	EXPECT_EQ(peer->get_ready_state(), WebSocketPeer::STATE_CLOSING);
	EXPECT_TRUE(relay.connections[0]->client_closed);
	EXPECT_EQ(relay.connections[0]->client_close_code, 1000);
	EXPECT_EQ(relay.connections[0]->client_close_reason, "normal closure");
	peer->poll();
	EXPECT_EQ(peer->get_ready_state(), WebSocketPeer::STATE_CLOSED);
	EXPECT_EQ(peer->get_close_code(), 1000);
}

TEST(SimulatedUserFiles, OpenReadWriteAndRefusalsFollowFileAccess) {
	standin::SimulatedEngine engine;
	using godot::FileAccess;
	EXPECT_TRUE(FileAccess::open("user://missing.json", FileAccess::READ).is_null());
	// Holds the result of the latest open, so it is read before any other file is opened.
	EXPECT_EQ(FileAccess::get_open_error(), godot::ERR_FILE_NOT_FOUND);
	EXPECT_FALSE(FileAccess::file_exists("user://missing.json"));

	Ref<FileAccess> writer = FileAccess::open("user://auth.json", FileAccess::WRITE);
	ASSERT_TRUE(writer.is_valid());
	// String::utf8 is needed because a plain char pointer is read as Latin-1, which would turn the
	// two bytes of "ë" into two characters.
	EXPECT_TRUE(writer->store_string(String::utf8("{\"name\":\"Zoë\"}")));
	// Closed before the content is checked, so that nothing is left in a write buffer.
	writer->close();
	EXPECT_EQ(standin::user_file("auth.json"), std::optional<std::string>("{\"name\":\"Zoë\"}"));

	Ref<FileAccess> reader = FileAccess::open("user://auth.json", FileAccess::READ);
	ASSERT_TRUE(reader.is_valid());
	EXPECT_EQ(reader->get_as_text(), String::utf8("{\"name\":\"Zoë\"}"));

	// The file exists but cannot be opened, which must give a different error than the missing
	// file above.
	standin::set_user_file_unopenable("auth.json", true);
	EXPECT_TRUE(FileAccess::open("user://auth.json", FileAccess::WRITE).is_null());
	EXPECT_EQ(FileAccess::get_open_error(), godot::ERR_FILE_CANT_OPEN);
}

} // namespace
