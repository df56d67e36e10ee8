#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "fake_platform/fake_platform.h"
#include "service_texts.h"
#include "simulated_service/simulated_glimra_service.h"

namespace GlimraBench {

// The fake platform of the core tests, except that once `capture` is on, the core's websocket
// receive and HTTP answers bypass the simulated network: a benchmark hands the core a message or
// an answer directly, as an engine's frame pump would, and measures nothing but the core.
class BenchPlatform : public GlimraTest::FakePlatform {
public:
    bool capture = false;
    // The body every request gets while capturing.
    std::u16string canned_answer;

    void web_request(GlimraSDK::RequestVerb verb, std::u16string_view url, std::u16string_view content_type,
            std::u16string_view client_id, std::u16string_view authorization, std::u16string_view body,
            std::function<void(const GlimraSDK::WebRequestResult &)> on_result,
            GlimraSDK::PAL::FailureCallback on_failure) override;
    void websocket_receive(uint32_t socket_id, int32_t timeout_seconds,
            std::function<void(std::u16string_view)> on_message, GlimraSDK::PAL::FailureCallback on_failure) override;
    // Nobody shows the lines, and debug lines not even that, as in a game without a log_message
    // listener.
    void log(uint8_t level, std::u16string_view message, std::function<void()> on_logged,
            GlimraSDK::PAL::FailureCallback on_failure) override;
    bool shows_log_level(uint8_t level) const override { return level > 0; }
    // The fake platform's clock, moved on by the benchmark as well.
    std::chrono::steady_clock::time_point steady_now() const override { return FakePlatform::steady_now() + skipped; }
    std::chrono::nanoseconds skipped{};

    // Hands the waiting receive one message.
    void deliver(std::u16string_view text);

private:
    std::function<void(std::u16string_view)> waiting_receive_;
};

// A core logged in as user 1001 with a welcomed event session, `cheer_streams` open streams of
// cheers (each with a waiter when `waiting`) and the core's clock under the benchmark's control.
class CoreSession {
public:
    explicit CoreSession(int cheer_streams, bool waiting = true);
    ~CoreSession();

    // More streams of cheers, without waiters; the first one registered the subscription.
    void open_cheer_streams(int count);

    // A cheer notification for the session's registration, `message_length` characters of chat.
    NumberedNotification<std::u16string> cheer_notification(int message_length);
    void advance_clock(std::chrono::nanoseconds step) { platform->skipped += step; }

    std::shared_ptr<BenchPlatform> platform = std::make_shared<BenchPlatform>();
    GlimraTest::SimulatedGlimraService service;
    std::shared_ptr<GlimraSDK::GlimraSDKApi> api;
    std::vector<GlimraSDK::EventStreamDesc> streams;
};

} // namespace GlimraBench
