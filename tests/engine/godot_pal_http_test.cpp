// GodotPAL's HTTP requests over the simulated network, pumped frame by frame.
#include "godot_pal_fixture.h"

#include <standin/network.hpp>

namespace {

using GlimraSDK::RequestVerb;
using standin::BodyFraming;
using standin::HttpFault;
using standin::HttpRequest;
using standin::HttpResponse;

// Compared as a complete header line, so a change to any part of the user agent that the layer
// sends has to be repeated here.
const std::string user_agent = "User-Agent: GodotEngine/4.5-stable (official) (Linux) Glimra-Vardo-27-Godot/2.1";

class GodotPalHttpTest : public GodotPalTest {
protected:
	standin::HttpEndpoint &api = standin::http_endpoint("api.glimra.com", 443);

	void SetUp() override {
		// Echoes the method and target, so the answer alone proves which request arrived: GET on
		// /second comes back as {"seen":"GET /second"}. Tests that need another answer replace the
		// handler.
		api.handler = [](const HttpRequest &p_request) {
			return HttpResponse{ 200, {}, "{\"seen\":\"" + p_request.method + " " + p_request.target + "\"}", BodyFraming::CONTENT_LENGTH };
		};
	}
};

TEST_F(GodotPalHttpTest, SendsTheHeaderLinesOfEachVerb) {
	struct VerbCase {
		RequestVerb verb;
		std::string method;
		bool carries_body;
	};
	const VerbCase verbs[] = {
		{ RequestVerb::GET, "GET", false },
		{ RequestVerb::POST, "POST", true },
		{ RequestVerb::PUT, "PUT", true },
		{ RequestVerb::PATCH, "PATCH", true },
		{ RequestVerb::DELETE, "DELETE", false },
	};
	// Each verb is given the same body, so the empty one expected for GET and DELETE shows that
	// the layer drops it, not that none was passed.
	for (const VerbCase &verb : verbs) {
		SCOPED_TRACE(verb.method);
		api.received.clear();
		// The body holds two-byte characters: the length counts UTF-8 bytes.
		request(verb.verb, "https://api.glimra.com/helix/users?id=7", verb.method, "{\"name\":\"\xc3\x85sa\"}", "client-1", "Bearer t0k");
		// Three frames complete an exchange that meets no delay, so no job is left over to mix its
		// request into the next verb's list.
		pump(3);
		ASSERT_EQ(api.received.size(), 1u);
		const HttpRequest &received = api.received[0];
		EXPECT_EQ(received.method, verb.method);
		EXPECT_EQ(received.target, "/helix/users?id=7");
		EXPECT_TRUE(received.tls);
		std::vector<std::string> expected;
		if (verb.carries_body) {
			// The JSON has 14 characters, but the first letter of the name takes two bytes: 9 up
			// to the opening quote of the value, 4 for the name and 2 to close make 15.
			expected = { "Content-Type: application/json; charset=utf-8", "Content-Length: 15" };
		}
		expected.insert(expected.end(), { "Client-Id: client-1", "Authorization: Bearer t0k", user_agent, "Accept: application/json", "Host: api.glimra.com" });
		EXPECT_EQ(received.headers, expected);
		EXPECT_EQ(received.body, verb.carries_body ? "{\"name\":\"\xc3\x85sa\"}" : "");
	}
}

TEST_F(GodotPalHttpTest, PostWithAnEmptyBodyStillSendsItsTypeAndLengthWhileGetSendsNeither) {
	request(RequestVerb::POST, "https://api.glimra.com/oauth2/revoke", "post");
	request(RequestVerb::GET, "https://api.glimra.com/helix/users", "get");
	pump(3);
	ASSERT_EQ(api.received.size(), 2u);
	// Empty client id and authorization are left out.
	EXPECT_EQ(api.received[0].headers, (std::vector<std::string>{ "Content-Type: application/json; charset=utf-8", "Content-Length: 0", user_agent, "Accept: application/json", "Host: api.glimra.com" }));
	EXPECT_EQ(api.received[0].body, "");
	EXPECT_EQ(api.received[1].headers, (std::vector<std::string>{ user_agent, "Accept: application/json", "Host: api.glimra.com" }));
}

TEST_F(GodotPalHttpTest, ReportsEveryCompletedExchangeAsAResult) {
	struct ResultCase {
		const char *name;
		HttpResponse response;
		std::string reported;
	};
	// A status outside the 2xx range is still a result: 302 and 503 reach the result callback with
	// their bodies, not the error callback.
	const ResultCase cases[] = {
		{ "redirect not followed", { 302, { "Location: https://elsewhere.example/" }, "moved", BodyFraming::CONTENT_LENGTH }, "request 302 moved" },
		{ "server error", { 503, {}, "{\"error\":\"busy\"}", BodyFraming::CONTENT_LENGTH }, "request 503 {\"error\":\"busy\"}" },
		{ "empty body", { 204, {}, "", BodyFraming::CONTENT_LENGTH }, "request 204 " },
		{ "chunked UTF-8", { 200, {}, "\xc3\x85sa \xe2\x9c\x93", BodyFraming::CHUNKED }, "request 200 \xc3\x85sa \xe2\x9c\x93" },
		{ "body ended by the server closing", { 200, {}, "{\"data\":[]}", BodyFraming::UNTIL_CLOSE }, "request 200 {\"data\":[]}" },
		// Proxies and CDNs close as soon as the last byte is out: the answer is whole all the same.
		{ "length, then closed", { 200, { "Connection: close" }, "{\"data\":[1]}", BodyFraming::CONTENT_LENGTH }, "request 200 {\"data\":[1]}" },
		{ "chunked, then closed", { 200, { "Connection: close" }, "{\"data\":[2]}", BodyFraming::CHUNKED }, "request 200 {\"data\":[2]}" },
		{ "empty, then closed", { 204, { "Connection: close" }, "", BodyFraming::CONTENT_LENGTH }, "request 204 " },
	};
	for (const ResultCase &expected : cases) {
		SCOPED_TRACE(expected.name);
		events.clear();
		api.handler = [&expected](const HttpRequest &) { return expected.response; };
		request(RequestVerb::GET, "https://api.glimra.com/x");
		EXPECT_NE(pump_until_reported(), -1);
		EXPECT_EQ(events, std::vector<std::string>{ expected.reported });
	}
}

TEST_F(GodotPalHttpTest, AnswersOverFourMebibytesFailWithoutBeingReadToTheEnd) {
	const std::string too_large = "request failed: response too large (over 4 MiB)";
	const size_t limit = size_t{ 4 } * 1024 * 1024;
	struct SizeCase {
		const char *name;
		BodyFraming framing;
		size_t body_bytes;
		std::string reported;
		// Frame 3 receives the header; 64 KiB chunks, 16 a frame, read 1 MiB a frame after it.
		int frame;
	};
	// At the limit, 4 MiB at 1 MiB a frame fill frames 4 to 6. Without a declared length the
	// excess only shows on the read that goes past 4 MiB, in frame 7, with almost half of the 8
	// MiB still unread. A declared length of one byte too many is refused with the header.
	const SizeCase cases[] = {
		{ "at the limit", BodyFraming::CONTENT_LENGTH, limit, "request 200 " + std::to_string(limit) + " bytes", 6 },
		{ "length over it, refused before reading", BodyFraming::CONTENT_LENGTH, limit + 1, too_large, 3 },
		{ "chunked, refused once past it", BodyFraming::CHUNKED, 2 * limit, too_large, 7 },
		{ "until close, refused once past it", BodyFraming::UNTIL_CLOSE, 2 * limit, too_large, 7 },
	};
	for (const SizeCase &expected : cases) {
		SCOPED_TRACE(expected.name);
		events.clear();
		const std::string body(expected.body_bytes, 'x');
		api.handler = [&](const HttpRequest &) { return HttpResponse{ 200, {}, body, expected.framing }; };
		// Calls the layer directly so that the event records the size; the request helper would
		// put the whole body into it.
		pal->web_request(
				RequestVerb::GET, u"https://api.glimra.com/novra/users", u"", u"", u"", u"",
				[this](const GlimraSDK::WebRequestResult &p_result) {
					events.push_back("request " + std::to_string(p_result.status) + " " + std::to_string(GlimraSDK::text_of(p_result.body).size()) + " bytes");
				},
				on_error("request"));
		EXPECT_EQ(pump_until_reported(), expected.frame);
		EXPECT_EQ(events, std::vector<std::string>{ expected.reported });
	}
}

TEST_F(GodotPalHttpTest, PlainUrlsConnectWithoutTlsToTheirPort) {
	standin::HttpEndpoint &local = standin::http_endpoint("127.0.0.1", 8080);
	local.handler = api.handler;
	// The URL has a query but no path, and the server must still see a target that starts with a
	// slash. The port appears in the Host line here, unlike for the https endpoint on 443.
	request(RequestVerb::GET, "http://127.0.0.1:8080?code=42");
	EXPECT_NE(pump_until_reported(), -1);
	EXPECT_EQ(events, std::vector<std::string>{ "request 200 {\"seen\":\"GET /?code=42\"}" });
	ASSERT_EQ(local.received.size(), 1u);
	EXPECT_FALSE(local.received[0].tls);
	EXPECT_EQ(local.received[0].header("Host"), "127.0.0.1:8080");
}

TEST_F(GodotPalHttpTest, FailsAtOnceInsideTheCall) {
	struct ImmediateCase {
		RequestVerb verb;
		std::string url;
		std::string error;
	};
	// The first case has a good URL, so the verb alone causes the failure. The non-ASCII letter in
	// the second checks that the URL comes back unchanged in the message.
	const ImmediateCase cases[] = {
		{ static_cast<RequestVerb>(5), "https://api.glimra.com/x", "request failed: unimplemented verb" },
		{ RequestVerb::GET, "ftp://api.glimra.com/\xc3\x85", "request failed: invalid URL: ftp://api.glimra.com/\xc3\x85" },
		{ RequestVerb::GET, "https://:443/x", "request failed: invalid URL: https://:443/x" },
		// HTTPClient refuses host names shorter than four characters.
		{ RequestVerb::GET, "http://abc/x", "request failed: unable to connect" },
	};
	for (const ImmediateCase &expected : cases) {
		SCOPED_TRACE(expected.url);
		events.clear();
		request(expected.verb, expected.url);
		// Checked before any pump, so the error must have come from within the call. The pumps
		// after it show that no job was left behind to report a second time.
		EXPECT_EQ(events, std::vector<std::string>{ expected.error });
		pump(3);
		EXPECT_EQ(events.size(), 1u);
	}
}

TEST_F(GodotPalHttpTest, ReportsEachNetworkFailureFromThePump) {
	struct FaultCase {
		HttpFault fault;
		std::string url;
		std::string error;
	};
	const FaultCase cases[] = {
		{ HttpFault::UNRESOLVABLE, "https://api.glimra.com/x", "request failed: unable to connect: can't resolve host" },
		{ HttpFault::REFUSED, "https://api.glimra.com/x", "request failed: unable to connect" },
		{ HttpFault::TLS_FAILURE, "https://api.glimra.com/x", "request failed: TLS handshake error" },
		{ HttpFault::CLOSE_BEFORE_RESPONSE, "https://api.glimra.com/x", "request failed: connection error" },
		{ HttpFault::DISCONNECT_MID_BODY, "https://api.glimra.com/x", "request failed: connection error" },
	};
	for (const FaultCase &expected : cases) {
		SCOPED_TRACE(expected.error);
		events.clear();
		api.fault = expected.fault;
		request(RequestVerb::GET, expected.url);
		// These failures come up while the job is stepped, so the call itself must stay silent and
		// the pump deliver the error.
		EXPECT_TRUE(events.empty());
		EXPECT_NE(pump_until_reported(), -1);
		EXPECT_EQ(events, std::vector<std::string>{ expected.error });
	}

	events.clear();
	request(RequestVerb::GET, "https://unknown.example/x");
	EXPECT_NE(pump_until_reported(), -1);
	EXPECT_EQ(events, std::vector<std::string>{ "request failed: unable to connect: can't resolve host" });
}

TEST_F(GodotPalHttpTest, TimesOutTenSecondsAfterTheStartWhateverTheStage) {
	struct SlowCase {
		const char *name;
		HttpFault fault;
		// At 1 byte a poll and 16 reads a frame, the 12 pumps below take in fewer than 200 of the
		// 100000 bytes, so the body is still incomplete when the time runs out.
		size_t body_bytes_per_poll;
	};
	const SlowCase cases[] = {
		{ "silent server", HttpFault::SILENT, SIZE_MAX },
		{ "body still arriving", HttpFault::NONE, 1 },
	};
	for (const SlowCase &slow : cases) {
		SCOPED_TRACE(slow.name);
		events.clear();
		api.fault = slow.fault;
		api.body_bytes_per_poll = slow.body_bytes_per_poll;
		api.handler = [](const HttpRequest &) { return HttpResponse{ 200, {}, std::string(100000, 'x'), BodyFraming::CONTENT_LENGTH }; };
		request(RequestVerb::GET, "https://api.glimra.com/slow");
		// Pumps at 0, 1000 and so on to 9000 ms, and leaves the clock at 10000. In the second case
		// bytes keep arriving all this time, yet progress must not restart the limit.
		for (int second = 0; second < 10; second++) {
			pump();
			game.engine.advance_msec(1000);
		}
		pump();
		EXPECT_TRUE(events.empty()) << "reported at exactly ten seconds";
		// The limit itself is still in time: 10000 ms passes, 10001 does not.
		game.engine.advance_msec(1);
		pump();
		EXPECT_EQ(events, std::vector<std::string>{ "request failed: request timed out" });
	}
}

TEST_F(GodotPalHttpTest, StepsAJobOnlyWhileTheNetworkIsNotBeingWaitedFor) {
	// Frame 1 resolves, frame 2 connects and sends, frame 3 reads the answer.
	request(RequestVerb::GET, "https://api.glimra.com/fast");
	EXPECT_EQ(pump_until_reported(), 3);

	// A server slow to answer costs one frame per poll spent waiting.
	api.polls_before_response = 5;
	request(RequestVerb::GET, "https://api.glimra.com/slow-header");
	// Five idle polls add five frames, 8 in all, because the job gives up the rest of its frame
	// when it finds nothing to read instead of polling again.
	EXPECT_EQ(pump_until_reported(), 3 + 5);
}

TEST_F(GodotPalHttpTest, ReadsAtMostSixteenStepsOfBodyPerJobAndFrame) {
	api.polls_before_response = 0;
	api.body_bytes_per_poll = 1;
	api.handler = [](const HttpRequest &) { return HttpResponse{ 200, {}, std::string(64, 'b'), BodyFraming::CONTENT_LENGTH }; };
	// Two jobs show that the limit of 16 steps is counted for each: 64 bytes take both of them 4
	// frames. A budget shared by the two would need 8.
	request(RequestVerb::GET, "https://api.glimra.com/a", "a");
	request(RequestVerb::GET, "https://api.glimra.com/b", "b");
	// 64 bytes at one byte per step: frames 3 to 6 read them, and the last byte completes each job.
	EXPECT_EQ(pump_until_reported(), 6);
	EXPECT_EQ(events, (std::vector<std::string>{ "a 200 " + std::string(64, 'b'), "b 200 " + std::string(64, 'b') }));
}

TEST_F(GodotPalHttpTest, CallsBackOnlyAfterEveryJobOfTheFrameWasStepped) {
	standin::HttpEndpoint &auth = standin::http_endpoint("auth.glimra.com", 443);
	auth.handler = api.handler;
	size_t requests_seen_by_second_server = 0;
	pal->web_request(
			RequestVerb::GET, u"https://api.glimra.com/first", u"", u"", u"", u"",
			[&](const GlimraSDK::WebRequestResult &) {
				requests_seen_by_second_server = auth.received.size();
				// Started from a callback: stepped from the next frame on.
				request(RequestVerb::GET, "https://api.glimra.com/third", "third");
			},
			on_error("first"));
	// Gives the first request a head start of one frame, so that frame 3 reads its answer while
	// the second, one step behind, sends.
	pump();
	request(RequestVerb::GET, "https://auth.glimra.com/second", "second");
	pump(2);
	// The second job sent its request in the frame that finished the first.
	EXPECT_EQ(requests_seen_by_second_server, 1u);
	// This is the second request's third frame. The first callback logs no event, so only the
	// second's result appears.
	EXPECT_EQ(pump_until_reported(), 1);
	EXPECT_EQ(events, std::vector<std::string>{ "second 200 {\"seen\":\"GET /second\"}" });
	// The third request was created during frame 3, so frame 4, already pumped, was its first
	// step; two more finish it.
	EXPECT_EQ(pump_until_reported(), 2);
	EXPECT_EQ(events.back(), "third 200 {\"seen\":\"GET /third\"}");
}

TEST_F(GodotPalHttpTest, WhatTheResultCallbackThrowsGoesToTheSameRequestsErrorCallback) {
	// Throws a standard exception, whose text reaches the error callback; the 42 below carries no
	// text, so a fixed one is reported for it.
	pal->web_request(
			RequestVerb::GET, u"https://api.glimra.com/a", u"", u"", u"", u"",
			[](const GlimraSDK::WebRequestResult &) { throw std::runtime_error("bad record"); }, on_error("a"));
	pal->web_request(
			RequestVerb::GET, u"https://api.glimra.com/b", u"", u"", u"", u"",
			[](const GlimraSDK::WebRequestResult &) { throw 42; }, on_error("b"));
	// Both failures arrive in the same frame: the exception from the first callback does not keep
	// the second from running.
	EXPECT_EQ(pump_until_reported(), 3);
	EXPECT_EQ(events, (std::vector<std::string>{ "a failed: bad record", "b failed: unknown exception" }));
}

} // namespace
