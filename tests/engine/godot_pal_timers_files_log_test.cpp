// GodotPAL's timers on the engine clock, user:// files, log output, and its shut-down.
#include "godot_pal_fixture.h"

#include <godot_cpp/classes/file_access.hpp>
#include <standin/network.hpp>
#include <standin/scripting.hpp>
#include <standin/user_files.hpp>

namespace {

using godot::Variant;

class GodotPalTimerTest : public GodotPalTest {
protected:
	void after(int32_t p_delay_ms, const std::string &p_name) {
		pal->delayed_call(p_delay_ms, on_done(p_name), on_error(p_name));
	}
};

TEST_F(GodotPalTimerTest, FiresByDeadlineThenInRequestOrder) {
	// The delays are mixed so that request order and deadline order differ. Zero and the negative
	// delay are both due at the first pump, and b precedes e because it was requested first.
	after(100, "a");
	after(0, "b");
	after(50, "c");
	after(50, "d");
	after(-5, "e");
	EXPECT_TRUE(events.empty()) << "fired inside delayed_call";
	pump();
	EXPECT_EQ(events, (std::vector<std::string>{ "b done", "e done" }));

	game.engine.advance_msec(49);
	pump();
	EXPECT_EQ(events.size(), 2u) << "fired before its delay";
	// At 49 ms nothing more is due; the fiftieth makes c and d fire, so a timer is due at its
	// exact deadline, not after it.
	game.engine.advance_msec(1);
	// Same deadline as "a" (100), requested after it.
	after(50, "f");
	pump();
	EXPECT_EQ(events, (std::vector<std::string>{ "b done", "e done", "c done", "d done" }));

	// All overdue in one pump: the earlier deadline first, whatever the request order.
	after(30, "late");
	after(20, "early");
	game.engine.advance_msec(500);
	pump();
	EXPECT_EQ(events, (std::vector<std::string>{ "b done", "e done", "c done", "d done", "early done", "late done", "a done", "f done" }));
}

TEST_F(GodotPalTimerTest, ATimerAddedFromATimerWaitsForTheNextPump) {
	pal->delayed_call(
			0, [this] {
				events.push_back("outer");
				// Due at once, but left for the next pump; otherwise a timer that keeps adding
				// itself with no delay would hold the pump in an endless loop.
				after(0, "inner");
			},
			on_error("outer"));
	pump();
	EXPECT_EQ(events, std::vector<std::string>{ "outer" });
	pump();
	EXPECT_EQ(events, (std::vector<std::string>{ "outer", "inner done" }));
}

TEST_F(GodotPalTimerTest, WhatATimerThrowsGoesToItsOwnErrorCallback) {
	pal->delayed_call(
			0, [] { throw std::runtime_error("retry gave up"); }, on_error("a"));
	pal->delayed_call(
			0, [] { throw 7; }, on_error("b"));
	// Here the error callback throws as well. That exception must end inside the pump, which the
	// timer d after it proves by still firing.
	pal->delayed_call(
			0, [] { throw std::runtime_error("x"); }, [](const std::exception &) { throw std::runtime_error("swallowed"); });
	after(0, "d");
	pump();
	EXPECT_EQ(events, (std::vector<std::string>{ "a failed: retry gave up", "b failed: unknown exception", "d done" }));
}

class GodotPalFileTest : public GodotPalTest {
protected:
	void read(const std::string &p_name) {
		pal->read_file(GlimraSDK::utf8_to_utf16(p_name), on_text("read " + p_name), on_error("read " + p_name));
	}
	void write(const std::string &p_name, const std::string &p_content) {
		pal->write_file(GlimraSDK::utf8_to_utf16(p_name), GlimraSDK::utf8_to_utf16(p_content), on_done("write " + p_name), on_error("write " + p_name));
	}
};

TEST_F(GodotPalFileTest, ReadsWhatItWroteAndEmptyTextForAMissingFile) {
	// The file does not exist yet, and the read succeeds with empty text, just as it does for the
	// emptied file below, so a caller cannot tell the two apart.
	read("glimra_tokens.json");
	write("glimra_tokens.json", "{\"login\":\"\xc3\xa5sa\"}");
	EXPECT_EQ(standin::user_file("glimra_tokens.json"), "{\"login\":\"\xc3\xa5sa\"}");
	read("glimra_tokens.json");
	write("glimra_tokens.json", "");
	EXPECT_EQ(standin::user_file("glimra_tokens.json"), "");
	read("glimra_tokens.json");
	// All inside the calls.
	EXPECT_EQ(events, (std::vector<std::string>{ "read glimra_tokens.json: ", "write glimra_tokens.json done", "read glimra_tokens.json: {\"login\":\"\xc3\xa5sa\"}", "write glimra_tokens.json done", "read glimra_tokens.json: " }));
}

TEST_F(GodotPalFileTest, FailsOnlyForAFileThatCannotBeOpened) {
	standin::set_user_file("locked.json", "{}");
	standin::set_user_file_unopenable("locked.json", true);
	// Marked unopenable but not created: a missing file gives empty text whether or not it could
	// be opened, so only locked.json fails to read.
	standin::set_user_file_unopenable("absent.json", true);
	read("locked.json");
	read("absent.json");
	write("locked.json", "{\"a\":1}");
	EXPECT_EQ(events, (std::vector<std::string>{ "read locked.json failed: unable to open file for reading", "read absent.json: ", "write locked.json failed: unable to open file for writing" }));
	// A write that could not open the file must leave the old content as it was.
	EXPECT_EQ(standin::user_file("locked.json"), "{}");
}

TEST_F(GodotPalFileTest, AStoreTheDiskRefusesIsAFailureNotASuccess) {
	standin::set_user_storage_full(true);
	write("glimra_tokens.json", "{\"access_token\":\"t\"}");
	// Succeeds on the full disk because there is no byte to store, so the failure above comes from
	// storing the text and not from opening the file.
	write("empty.json", "");
	EXPECT_EQ(events, (std::vector<std::string>{ "write glimra_tokens.json failed: unable to write file", "write empty.json done" }));
}

TEST_F(GodotPalFileTest, WritesTheCredentialFileOwnerOnly) {
	// Starts from a file that others may read (0644), because an overwrite that keeps the old mode
	// would leave the tokens readable; new.json covers a file made by the write itself. Both must
	// end as 0600, read and write for the owner alone.
	standin::set_user_file("glimra_tokens.json", "old");
	EXPECT_EQ(standin::user_file_permissions("glimra_tokens.json"), 0644u);
	write("glimra_tokens.json", "{\"access_token\":\"t\"}");
	write("new.json", "x");
	EXPECT_EQ(standin::user_file_permissions("glimra_tokens.json"), 0600u);
	EXPECT_EQ(int64_t(godot::FileAccess::get_unix_permissions("user://new.json")), 0600);
}

TEST_F(GodotPalTest, LogsAtEachLevelWithThePrefixAndThroughTheSingletonsSignal) {
	ASSERT_TRUE(game.booted);
	std::vector<std::string> emitted;
	// The signal passes the level and the bare message, so level 1 is recorded as "1 m", while the
	// output lines carry the prefix.
	game.singleton()->connect("log_message", standin::function_callable([&emitted](const std::vector<Variant> &p_args) {
		emitted.push_back(std::to_string(int64_t(p_args.at(0))) + " " + utf8(p_args.at(1)));
	}));
	struct LevelCase {
		uint8_t level;
		bool verbose;
		std::vector<standin::OutputLine> output;
	};
	// Level 0 is printed only in a verbose run, and 9, beyond the levels listed before it, is
	// printed like level 1.
	const LevelCase cases[] = {
		{ 0, false, {} },
		{ 0, true, { { standin::OutputKind::PRINT, "[GlimraSDK] m" } } },
		{ 1, false, { { standin::OutputKind::PRINT, "[GlimraSDK] m" } } },
		{ 2, false, { { standin::OutputKind::WARNING, "[GlimraSDK] m" } } },
		{ 3, false, { { standin::OutputKind::ERROR, "[GlimraSDK] m" } } },
		{ 9, false, { { standin::OutputKind::PRINT, "[GlimraSDK] m" } } },
	};
	for (const LevelCase &expected : cases) {
		SCOPED_TRACE(std::to_string(expected.level) + (expected.verbose ? " verbose" : ""));
		game.engine.set_verbose(expected.verbose);
		game.engine.clear_output();
		events.clear();
		emitted.clear();
		pal->log(expected.level, u"m", on_done("log"), on_error("log"));
		// Stops the test on a count mismatch, since the loop below indexes the actual output by
		// the expected size.
		ASSERT_EQ(game.engine.output().size(), expected.output.size());
		for (size_t i = 0; i < expected.output.size(); i++) {
			EXPECT_EQ(game.engine.output()[i].kind, expected.output[i].kind);
			EXPECT_EQ(game.engine.output()[i].text, expected.output[i].text);
		}
		// Debug lines reach the signal even when the output hides them.
		EXPECT_EQ(emitted, std::vector<std::string>{ std::to_string(expected.level) + " m" });
		EXPECT_EQ(events, std::vector<std::string>{ "log done" });
	}
}

TEST_F(GodotPalTest, DebugLinesCountAsShownOnlyInAVerboseRunOrToAListener) {
	ASSERT_TRUE(game.booted);
	// Kept in one variable because disconnecting needs the same callable that was connected.
	const godot::Callable listener = standin::function_callable([](const std::vector<Variant> &) {});
	struct Case {
		bool verbose;
		bool listening;
	};
	for (const Case &c : { Case{ false, false }, Case{ true, false }, Case{ false, true } }) {
		SCOPED_TRACE(std::string(c.verbose ? "verbose" : "quiet") + (c.listening ? " with a listener" : ""));
		game.engine.set_verbose(c.verbose);
		if (c.listening) {
			game.singleton()->connect("log_message", listener);
		}
		EXPECT_EQ(pal->shows_log_level(0), c.verbose || c.listening);
		for (int level : { 1, 2, 3 }) {
			EXPECT_TRUE(pal->shows_log_level(static_cast<uint8_t>(level))) << level;
		}
		if (c.listening) {
			game.singleton()->disconnect("log_message", listener);
		}
	}
}

TEST_F(GodotPalTest, AfterShutDownEveryOperationButLogDoesNothing) {
	standin::http_endpoint("api.glimra.com", 443).handler = [](const standin::HttpRequest &) { return standin::HttpResponse{}; };
	standin::WebSocketEndpoint &relay = standin::websocket_endpoint("relayo.glimra.com", 443);
	standin::set_user_file("glimra_tokens.json", "{}");
	// Work in flight at the shut-down is dropped without a word.
	request(GlimraSDK::RequestVerb::GET, "https://api.glimra.com/pending", "pending");
	pal->delayed_call(0, on_done("pending timer"), on_error("pending timer"));
	pal->websocket_open(
			u"wss://relayo.glimra.com/ws", u"protocol-unknown", [this](int32_t) { events.push_back("opened"); }, on_error("open"));
	// The first frame fires the timer and opens the socket; by the second the request has been
	// sent. Its answer would be read in frame 3, so the shut-down catches it in flight.
	pump(2);
	ASSERT_EQ(events, (std::vector<std::string>{ "pending timer done", "opened" }));
	events.clear();
	ASSERT_EQ(relay.connections.size(), 1u);
	pal->shut_down();

	request(GlimraSDK::RequestVerb::GET, "https://api.glimra.com/later");
	// On a running layer this fails inside the call; after the shut-down even the error callback
	// stays silent.
	request(static_cast<GlimraSDK::RequestVerb>(9), "ftp://bad");
	pal->delayed_call(0, on_done("timer"), on_error("timer"));
	pal->read_file(u"glimra_tokens.json", on_text("read"), on_error("read"));
	pal->write_file(u"glimra_tokens.json", u"new", on_done("write"), on_error("write"));
	pal->websocket_open(
			u"wss://relayo.glimra.com/ws", u"", [this](int32_t) { events.push_back("opened"); }, on_error("open"));
	pal->websocket_send(1, u"hi", on_done("send"), on_error("send"));
	pal->websocket_receive(1, 0, on_text("receive"), on_error("receive"));
	pal->websocket_close(1, on_done("close"), on_error("close"));
	// Goes past the ten-second limit of a request, so a job that outlived the shut-down would show
	// up as a time-out.
	game.engine.advance_msec(20000);
	pump(5);
	EXPECT_TRUE(events.empty());
	EXPECT_EQ(standin::user_file("glimra_tokens.json"), "{}");
	// Only the request sent before the shut-down reached the server; its answer went nowhere.
	ASSERT_EQ(standin::http_endpoint("api.glimra.com", 443).received.size(), 1u);
	EXPECT_EQ(standin::http_endpoint("api.glimra.com", 443).received[0].target, "/pending");
	EXPECT_EQ(relay.connections.size(), 1u);
	// The open socket was closed normally.
	EXPECT_TRUE(relay.connections[0]->client_closed);
	EXPECT_EQ(relay.connections[0]->client_close_code, 1000);
	EXPECT_EQ(relay.connections[0]->client_close_reason, "");

	game.engine.clear_output();
	pal->log(1, u"still here", on_done("log"), on_error("log"));
	EXPECT_EQ(game.engine.output_of(standin::OutputKind::PRINT), std::vector<std::string>{ "[GlimraSDK] still here" });
	EXPECT_EQ(events, std::vector<std::string>{ "log done" });
}

TEST_F(GodotPalTest, ShutDownInsideACallbackStopsTheRestOfThePump) {
	standin::http_endpoint("api.glimra.com", 443).handler = [](const standin::HttpRequest &) { return standin::HttpResponse{}; };
	struct Case {
		std::string first;
		std::vector<std::string> reported;
	};
	const Case cases[] = {
		// The second timer has the same deadline; the request would finish later.
		{ "timer", { "first" } },
		// The timer fires on frame 1; both requests finish on frame 3.
		{ "request", { "timer done", "first" } },
	};
	for (const Case &expected : cases) {
		SCOPED_TRACE(expected.first);
		events.clear();
		// A fresh layer for each case, since the previous one was shut down and pal is null after
		// it.
		pal = std::make_shared<GlimraGodot::GodotPAL>();
		// The layer holds the callback until it is due, so the callback takes a plain pointer; a
		// shared_ptr would make the layer own itself, and resetting pal would not free it.
		GlimraGodot::GodotPAL *layer = pal.get();
		const auto shut_down = [this, layer] {
			events.push_back("first");
			layer->shut_down();
			// The host lets go of the layer while its pump is still running.
			pal.reset();
		};
		if (expected.first == "timer") {
			pal->delayed_call(0, shut_down, on_error("first"));
		} else {
			pal->web_request(
					GlimraSDK::RequestVerb::GET, u"https://api.glimra.com/first", u"", u"", u"", u"",
					[shut_down](const GlimraSDK::WebRequestResult &) { shut_down(); }, on_error("first"));
		}
		// In the timer case this is due in the same pump, after the shut-down, and must not fire.
		// In the request case it fires two frames before the shut-down.
		pal->delayed_call(0, on_done("timer"), on_error("timer"));
		request(GlimraSDK::RequestVerb::GET, "https://api.glimra.com/second", "second");
		// Tests pal each time round because the callback sets it to null.
		for (int frame = 0; frame < 5 && pal; frame++) {
			pal->pump();
		}
		EXPECT_EQ(pal, nullptr);
		EXPECT_EQ(events, expected.reported);
	}
}

} // namespace
