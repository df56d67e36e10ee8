// GodotPAL's timers on the engine clock, stepped by the test build's manual clock.
#include "engine_pal_fixture.h"

#include <godot_cpp/classes/file_access.hpp>
#include <godot_cpp/classes/project_settings.hpp>

#include <filesystem>

namespace {

using GlimraGodot::advance_manual_clock;

// Checks the platform layer's timers, its clock and its shut-down. delayed_call just queues a
// callback, and pump runs those that are due by the manual clock, so the tests advance that clock
// and then pump. Callbacks report into events, whose order is part of what is checked. The
// shut-down tests put timers, requests or a socket in flight first, then check that whatever is
// dropped stays silent, even when the shut-down comes from inside a callback.
class EnginePalTimerTest : public EnginePalTest {
protected:
    void after(int32_t p_delay_ms, const std::string &p_name) {
        pal->delayed_call(p_delay_ms, on_done(p_name), on_error(p_name));
    }
};

TEST_F(EnginePalTimerTest, FiresByDeadlineThenInRequestOrder) {
    after(100, "a");
    after(0, "b");
    after(50, "c");
    after(50, "d");
    // A negative delay counts as zero. With a deadline of -5 this timer would run before "b", but
    // it runs after it, in request order.
    after(-5, "e");
    EXPECT_TRUE(events.empty()) << "fired inside delayed_call";
    pump();
    EXPECT_EQ(events, (std::vector<std::string>{"b done", "e done"}));

    advance_manual_clock(49);
    pump();
    EXPECT_EQ(events.size(), 2u) << "fired before its delay";
    // The clock is now at 50, so a timer is due as soon as its deadline is reached, not one
    // millisecond later.
    advance_manual_clock(1);
    // Same deadline as "a" (100), requested after it.
    after(50, "f");
    pump();
    EXPECT_EQ(events, (std::vector<std::string>{"b done", "e done", "c done", "d done"}));

    // All overdue in one pump: the earlier deadline first, whatever the request order.
    after(30, "late");
    after(20, "early");
    // Counted from 50, "early" is due at 70 and "late" at 80, while "a" and "f" are both due at
    // 100. The clock moves on to 550, past all four.
    advance_manual_clock(500);
    pump();
    EXPECT_EQ(events,
            (std::vector<std::string>{"b done", "e done", "c done", "d done", "early done", "late done", "a done",
                    "f done"}));
}

TEST_F(EnginePalTimerTest, ATimerAddedFromATimerWaitsForTheNextPump) {
    pal->delayed_call(
            0,
            [this] {
                events.push_back("outer");
                // Due at once, yet left for the next pump. Otherwise a timer that keeps adding
                // itself with no delay would stop pump from returning.
                after(0, "inner");
            },
            on_error("outer"));
    pump();
    EXPECT_EQ(events, std::vector<std::string>{"outer"});
    pump();
    EXPECT_EQ(events, (std::vector<std::string>{"outer", "inner done"}));
}

TEST_F(EnginePalTimerTest, WhatATimerThrowsGoesToItsOwnErrorCallback) {
    pal->delayed_call(
            0, [] { throw std::runtime_error("retry gave up"); }, on_error("a"));
    pal->delayed_call(
            0, [] { throw 7; }, on_error("b"));
    // Here the error callback throws as well. Nothing may escape from pump, and "d", queued behind
    // it, still has to run.
    pal->delayed_call(
            0, [] { throw std::runtime_error("x"); },
            [](const std::exception &) { throw std::runtime_error("swallowed"); });
    after(0, "d");
    pump();
    EXPECT_EQ(events, (std::vector<std::string>{"a failed: retry gave up", "b failed: unknown exception", "d done"}));
}

// The clock the core reads through the platform follows the manual clock, so the core's windows are
// stepped with it.
TEST_F(EnginePalTimerTest, TheCoresClockFollowsTheManualClock) {
    const auto before = pal->steady_now();
    advance_manual_clock(10000);
    // Exact equality holds because the manual clock moves only when the test advances it.
    EXPECT_EQ(pal->steady_now() - before, std::chrono::milliseconds(10000));
}

TEST_F(EnginePalTest, AfterShutDownEveryOperationButLogDoesNothing) {
    // Work in flight at the shut-down is dropped without a word.
    request(GlimraSDK::RequestVerb::GET, server_url("http", "/stall"), "pending");
    pal->delayed_call(0, on_done("pending timer"), on_error("pending timer"));
    pal->websocket_open(
            GlimraSDK::utf8_to_utf16(server_url("ws", "/ws/echo")), u"",
            [this](int32_t) { events.push_back("opened"); }, on_error("open"));
    // Waits for the timer and the socket, which may report in different frames. The stalled
    // request adds nothing, and a wait that runs out ends the loop instead of hanging the test.
    while (events.size() < 2 && pump_until_reported() != -1) {
    }
    ASSERT_EQ(events, (std::vector<std::string>{"pending timer done", "opened"}));
    events.clear();
    // Gives the file known content while the layer still works. Finding "{}" at the end shows that
    // the later write of "new" had no effect.
    pal->write_file(u"glimra_shut_down_test.json", u"{}", nullptr, nullptr);
    pal->shut_down();

    request(GlimraSDK::RequestVerb::GET, server_url("http", "/hello"));
    // On a working layer a bad verb fails inside the call. After the shut-down even that error is
    // not reported.
    request(static_cast<GlimraSDK::RequestVerb>(9), "ftp://bad");
    pal->delayed_call(0, on_done("timer"), on_error("timer"));
    pal->read_file(u"glimra_shut_down_test.json", on_text("read"), on_error("read"));
    pal->write_file(u"glimra_shut_down_test.json", u"new", on_done("write"), on_error("write"));
    pal->websocket_open(
            GlimraSDK::utf8_to_utf16(server_url("ws", "/ws/echo")), u"",
            [this](int32_t) { events.push_back("opened"); }, on_error("open"));
    pal->websocket_send(1, u"hi", on_done("send"), on_error("send"));
    pal->websocket_receive(1, 0, on_text("receive"), on_error("receive"));
    pal->websocket_close(1, on_done("close"), on_error("close"));
    // Twice the ten-second request limit, so a request that had survived the shut-down would
    // report its time-out during the settling.
    advance_manual_clock(20000);
    settle();
    EXPECT_TRUE(events.empty());
    EXPECT_EQ(godot::FileAccess::get_file_as_string("user://glimra_shut_down_test.json"), "{}");
    std::filesystem::remove(godot::ProjectSettings::get_singleton()
                                    ->globalize_path("user://glimra_shut_down_test.json")
                                    .utf8()
                                    .get_data());
    // The open socket was closed normally.
    EXPECT_EQ(fetch("/ws-last-close"), "1000");
    pal->log(1, u"still here", on_done("log"), on_error("log"));
    EXPECT_EQ(events, std::vector<std::string>{"log done"});
}

TEST_F(EnginePalTest, ShutDownInsideACallbackStopsTheRestOfThePump) {
    struct Case {
        std::string first;
        std::vector<std::string> reported;
    };
    const Case cases[] = {
            // The second timer has the same deadline.
            {"timer", {"first"}},
            // The request's answer arrives in a later frame than the timer's.
            {"request", {"timer done", "first"}},
    };
    for (const Case &expected : cases) {
        SCOPED_TRACE(expected.first);
        events.clear();
        // Each row needs a new layer, since the one before it was shut down and released.
        pal = std::make_shared<GlimraGodot::GodotPAL>();
        // A raw pointer, because a shared one captured in a callback that the layer stores would
        // keep the layer alive. It is used before pal.reset(), after which the test holds no
        // reference and the running pump has to finish without one.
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
                    GlimraSDK::RequestVerb::GET, GlimraSDK::utf8_to_utf16(server_url("http", "/hello")), u"", u"", u"",
                    u"", [shut_down](const GlimraSDK::WebRequestResult &) { shut_down(); }, on_error("first"));
        }
        pal->delayed_call(0, on_done("timer"), on_error("timer"));
        // Still unanswered when the layer shuts down, so "second" must not appear in either list.
        request(GlimraSDK::RequestVerb::GET, server_url("http", "/stall"), "second");
        // The callback empties pal, which ends the loop before another pump through a null
        // pointer. The frame count bounds the wait if the callback does not come.
        for (int frame = 0; frame < 5000 && pal; frame++) {
            pal->pump();
            godot::OS::get_singleton()->delay_usec(1000);
        }
        // Shows that the loop ended because the callback ran, not because the frames ran out.
        EXPECT_EQ(pal, nullptr);
        EXPECT_EQ(events, expected.reported);
    }
}

} // namespace
