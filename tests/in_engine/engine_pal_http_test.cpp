// GodotPAL's HTTP requests over the engine's HTTPClient, against the loopback server.
#include "engine_pal_fixture.h"
#include "plugin_version.h"

#include <godot_cpp/classes/engine.hpp>

#include <algorithm>
#include <sstream>

namespace {

using GlimraSDK::RequestVerb;

// Sends requests through the platform layer to a loopback server and checks both what the server
// received and how the layer reports the outcome. Each report is a line in the fixture's events,
// either name, status and body or name and failure text, and network outcomes arrive while the
// test pumps frames. The header tests parse the server's echo of the request. Other tests compare
// events with an exact list, so a second report for one request would fail them too.
class EnginePalHttpTest : public EnginePalTest {
protected:
    // What /inspect saw, read from the last reported answer ("<name> 200 <answer>").
    struct Inspected {
        std::string request_line;
        std::vector<std::string> headers;
        std::string body;
    };
    Inspected inspected() {
        // Cuts after the first " 200 ", which is five characters long: "POST 200 POST /inspect"
        // leaves "POST /inspect". back() needs at least one report, so callers first assert that
        // the pump brought one.
        std::istringstream answer(events.back().substr(events.back().find(" 200 ") + 5));
        Inspected seen;
        std::getline(answer, seen.request_line);
        // Stops at the empty line that ends the headers. getline has consumed that line, so the
        // body starts at the next character.
        for (std::string line; std::getline(answer, line) && !line.empty();) {
            seen.headers.push_back(line);
        }
        // With NUL as the delimiter the rest is read whole, including line breaks inside the body.
        std::getline(answer, seen.body, '\0');
        return seen;
    }
    static std::string user_agent() {
        // Taken from the running engine, so the expected header follows whichever engine version
        // runs the test.
        const godot::String version = godot::Engine::get_singleton()->get_version_info()["string"];
        return "User-Agent: GodotEngine/" + std::string(version.utf8().get_data()) + " (Linux) Glimra-Vardo-27-Godot/" +
                GlimraGodot::PLUGIN_VERSION;
    }
    // With both arguments empty, server_url gives "://", the address and the port. Dropping three
    // characters leaves the form that a Host header has.
    std::string host() { return "Host: " + server_url("", "").substr(3); }
};

TEST_F(EnginePalHttpTest, SendsTheHeaderLinesOfEachVerb) {
    struct VerbCase {
        RequestVerb verb;
        std::string method;
        // The test passes a body with each verb. Where this is false, neither the body nor its two
        // headers may reach the server.
        bool carries_body;
    };
    const VerbCase verbs[] = {
            {RequestVerb::GET, "GET", false},
            {RequestVerb::POST, "POST", true},
            {RequestVerb::PUT, "PUT", true},
            {RequestVerb::PATCH, "PATCH", true},
            {RequestVerb::DELETE, "DELETE", false},
    };
    for (const VerbCase &verb : verbs) {
        SCOPED_TRACE(verb.method);
        events.clear();
        // The body holds two-byte characters: the length counts UTF-8 bytes.
        request(verb.verb, server_url("http", "/inspect?id=7"), verb.method, "{\"name\":\"\xc3\x85sa\"}", "client-1",
                "Bearer t0k");
        ASSERT_NE(pump_until_reported(), -1);
        // rfind with start position 0 can match only at the beginning, which makes it a prefix
        // test.
        ASSERT_EQ(events.back().rfind(verb.method + " 200 ", 0), 0u) << events.back();
        const Inspected seen = inspected();
        EXPECT_EQ(seen.request_line, verb.method + " /inspect?id=7");
        std::vector<std::string> expected;
        if (verb.carries_body) {
            // The vectors are compared element by element, so the order of the headers is checked
            // as well: these two come before the others.
            expected = {"Content-Type: application/json; charset=utf-8", "Content-Length: 15"};
        }
        expected.insert(expected.end(),
                {"Client-Id: client-1", "Authorization: Bearer t0k", user_agent(), "Accept: application/json", host()});
        EXPECT_EQ(seen.headers, expected);
        EXPECT_EQ(seen.body, verb.carries_body ? "{\"name\":\"\xc3\x85sa\"}" : "");
    }
}

TEST_F(EnginePalHttpTest, PostWithAnEmptyBodyStillSendsItsTypeAndLengthWhileGetSendsNeither) {
    request(RequestVerb::POST, server_url("http", "/inspect"), "post");
    ASSERT_NE(pump_until_reported(), -1);
    // Empty client id and authorization are left out.
    EXPECT_EQ(inspected().headers,
            (std::vector<std::string>{"Content-Type: application/json; charset=utf-8", "Content-Length: 0",
                    user_agent(), "Accept: application/json", host()}));
    // events is not cleared here: the pump helper waits for the count to change, and inspected()
    // reads the last report.
    request(RequestVerb::GET, server_url("http", "/inspect"), "get");
    ASSERT_NE(pump_until_reported(), -1);
    EXPECT_EQ(inspected().headers, (std::vector<std::string>{user_agent(), "Accept: application/json", host()}));
}

TEST_F(EnginePalHttpTest, ReportsEveryCompletedExchangeAsAResult) {
    struct ResultCase {
        const char *name;
        std::string query;
        std::string reported;
    };
    // The expected text is name, status, a space and the body, so an empty body leaves a trailing
    // space. A redirect that was followed could not report 302 with the body "moved".
    const ResultCase cases[] = {
            {"redirect not followed", "status=302&location=http://127.0.0.1:1/&body=moved", "request 302 moved"},
            {"server error", "status=503&body={\"error\":\"busy\"}", "request 503 {\"error\":\"busy\"}"},
            {"empty body", "status=204", "request 204 "},
            {"chunked UTF-8", "framing=chunked&body=%C3%85sa%20%E2%9C%93", "request 200 \xc3\x85sa \xe2\x9c\x93"},
            {"body ended by the server closing", "framing=close&body={\"data\":[]}", "request 200 {\"data\":[]}"},
            // Proxies and CDNs close as soon as the last byte is out: the answer is whole all the same.
            {"length, then closed", "close=1&body={\"data\":[1]}", "request 200 {\"data\":[1]}"},
            {"chunked, then closed", "framing=chunked&close=1&body={\"data\":[2]}", "request 200 {\"data\":[2]}"},
            {"empty, then closed", "status=204&close=1", "request 204 "},
    };
    for (const ResultCase &expected : cases) {
        SCOPED_TRACE(expected.name);
        events.clear();
        request(RequestVerb::GET, server_url("http", "/answer?" + expected.query));
        EXPECT_NE(pump_until_reported(), -1);
        EXPECT_EQ(events, std::vector<std::string>{expected.reported});
    }
}

TEST_F(EnginePalHttpTest, AnswersOverFourMebibytesFailWithoutBeingReadToTheEnd) {
    const std::string too_large = "request failed: response too large (over 4 MiB)";
    const size_t limit = size_t{4} * 1024 * 1024;
    struct SizeCase {
        const char *name;
        std::string framing;
        size_t body_bytes;
        std::string reported;
    };
    // The limit is inclusive: 4,194,304 bytes pass and 4,194,305 fail. The last two rows send 8
    // MiB without announcing a length, so the refusal has to come from counting what has been
    // read.
    const SizeCase cases[] = {
            {"at the limit", "length", limit, "request 200 " + std::to_string(limit) + " bytes"},
            {"length over it, refused before reading", "length", limit + 1, too_large},
            {"chunked, refused once past it", "chunked", 2 * limit, too_large},
            {"until close, refused once past it", "close", 2 * limit, too_large},
    };
    for (const SizeCase &expected : cases) {
        SCOPED_TRACE(expected.name);
        events.clear();
        // Calls the layer directly instead of through request(), to report the size of the body
        // and not four mebibytes of text.
        pal->web_request(
                RequestVerb::GET,
                GlimraSDK::utf8_to_utf16(server_url("http",
                        "/size?bytes=" + std::to_string(expected.body_bytes) + "&framing=" + expected.framing)),
                u"", u"", u"", u"",
                [this](const GlimraSDK::WebRequestResult &p_result) {
                    events.push_back("request " + std::to_string(p_result.status) + " " +
                            std::to_string(GlimraSDK::text_of(p_result.body).size()) + " bytes");
                },
                on_error("request"));
        EXPECT_NE(pump_until_reported(), -1);
        EXPECT_EQ(events, std::vector<std::string>{expected.reported});
    }
}

// 64 KiB a step and sixteen steps a frame: a 4 MiB answer takes four frames of reading at least,
// however fast the server is, so one large answer cannot stall a frame.
TEST_F(EnginePalHttpTest, ReadsAtMostSixteenStepsOfBodyPerJobAndFrame) {
    request(RequestVerb::GET, server_url("http", "/size?bytes=4194304"));
    // 16 steps of 65,536 bytes are 1,048,576 a frame, so 4,194,304 bytes need four frames. The
    // fifth allows for connecting and sending before any body arrives.
    EXPECT_GE(pump_until_reported(), 5);
    EXPECT_EQ(events.size(), 1u);
}

TEST_F(EnginePalHttpTest, PlainUrlsConnectWithoutTlsToTheirPort) {
    // Removes 13 characters, three for "://", nine for the loopback address and one for the colon,
    // which leaves the port number.
    const std::string port = server_url("", "").substr(13);
    request(RequestVerb::GET, "http://127.0.0.1:" + port + "?code=42");
    // The path is "/" with the query; the loopback server answers 404 for it.
    ASSERT_NE(pump_until_reported(), -1);
    EXPECT_EQ(events, std::vector<std::string>{"request 404 not here"});
}

TEST_F(EnginePalHttpTest, FailsAtOnceInsideTheCall) {
    struct ImmediateCase {
        RequestVerb verb;
        std::string url;
        std::string error;
    };
    // The first row has a valid URL, so its verb alone causes the failure. The second holds a
    // character outside ASCII, which has to come back intact in the error text.
    const ImmediateCase cases[] = {
            {static_cast<RequestVerb>(5), server_url("http", "/x"), "request failed: unimplemented verb"},
            {RequestVerb::GET, "ftp://api.glimra.com/\xc3\x85",
                    "request failed: invalid URL: ftp://api.glimra.com/\xc3\x85"},
            {RequestVerb::GET, "https://:443/x", "request failed: invalid URL: https://:443/x"},
    };
    for (const ImmediateCase &expected : cases) {
        SCOPED_TRACE(expected.url);
        events.clear();
        request(expected.verb, expected.url);
        // Nothing has been pumped yet, so the report must already be there when the call returns.
        EXPECT_EQ(events, std::vector<std::string>{expected.error});
        // Fifty more frames would bring out a second report of the same failure.
        settle(50);
        EXPECT_EQ(events.size(), 1u);
    }
}

TEST_F(EnginePalHttpTest, ReportsEachNetworkFailureFromThePump) {
    struct FaultCase {
        std::string url;
        std::string error;
    };
    // The .invalid domain is reserved and does not resolve, so the first row does not depend on
    // the network where the test runs.
    const FaultCase cases[] = {
            {"http://unknown.invalid/x", "request failed: unable to connect: can't resolve host"},
            {refused_url("http"), "request failed: unable to connect"},
            // A plain server where TLS was asked for.
            {"https://127.0.0.1:" + server_url("", "").substr(13) + "/hello", "request failed: TLS handshake error"},
            {server_url("http", "/fault/close-before-answer"), "request failed: connection error"},
            {server_url("http", "/fault/drop-mid-body"), "request failed: connection error"},
    };
    for (const FaultCase &expected : cases) {
        SCOPED_TRACE(expected.url);
        events.clear();
        if (expected.error.find("TLS") != std::string::npos) {
            // Announced before the request starts, since the engine prints its own error during
            // the pumping below.
            expect_engine_error("TLS handshake error");
        }
        request(RequestVerb::GET, expected.url);
        // Unlike a bad URL or verb, a network failure may not call back inside the call itself.
        EXPECT_TRUE(events.empty());
        EXPECT_NE(pump_until_reported(), -1);
        EXPECT_EQ(events, std::vector<std::string>{expected.error});
    }
}

TEST_F(EnginePalHttpTest, TimesOutTenSecondsAfterTheStartWhateverTheStage) {
    for (const char *path : {"/stall", "/trickle"}) {
        SCOPED_TRACE(path);
        events.clear();
        request(RequestVerb::GET, server_url("http", path));
        // Real time passes while the manual clock stands still, so the exchange gets under way
        // without using up any of its ten seconds.
        settle();
        GlimraGodot::advance_manual_clock(10000);
        settle();
        EXPECT_TRUE(events.empty()) << "reported at exactly ten seconds";
        // The limit has to be exceeded: at 10,000 ms the request is still pending, at 10,001 ms
        // the next pump fails it.
        GlimraGodot::advance_manual_clock(1);
        pump();
        EXPECT_EQ(events, std::vector<std::string>{"request failed: request timed out"});
    }
}

TEST_F(EnginePalHttpTest, WhatTheResultCallbackThrowsGoesToTheSameRequestsErrorCallback) {
    pal->web_request(
            RequestVerb::GET, GlimraSDK::utf8_to_utf16(server_url("http", "/hello")), u"", u"", u"", u"",
            [](const GlimraSDK::WebRequestResult &) { throw std::runtime_error("bad record"); }, on_error("a"));
    // An int is no std::exception, so the layer has to catch it separately and pass on an
    // exception of its own with a general text.
    pal->web_request(
            RequestVerb::GET, GlimraSDK::utf8_to_utf16(server_url("http", "/hello")), u"", u"", u"", u"",
            [](const GlimraSDK::WebRequestResult &) { throw 42; }, on_error("b"));
    // Pumps for a fixed time, because pump_until_reported would return at the first report while
    // the other request may still be running.
    settle();
    // The two requests run side by side, so either may finish first.
    std::sort(events.begin(), events.end());
    EXPECT_EQ(events, (std::vector<std::string>{"a failed: bad record", "b failed: unknown exception"}));
}

} // namespace
