#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "fake_platform/fake_websockets.h"
#include "glimra/glimra_sdk.h"

namespace GlimraTest {

// What the core handed to web_request, in UTF-8 for easy comparison.
struct RecordedRequest {
    GlimraSDK::RequestVerb verb;
    std::string url;
    std::string content_type;
    std::string client_id;
    std::string authorization;
    std::string body;
    int64_t sent_at_ms;
};

struct HttpAnswer {
    int32_t status = 200;
    std::string body;
};

struct LogLine {
    uint8_t level;
    std::string text;
};

struct FakeFile {
    std::u16string content;
    bool owner_only = false;
};

// A platform layer with a manual millisecond clock, files in memory, captured
// log lines and HTTP answered by a handler (a model of the service) or by the
// test, one request at a time. Answers and timers run only from run_until_idle()
// and advance(), the way a frame pump delivers them.
class FakePlatform : public GlimraSDK::PAL::PlatformAbstractionLayer {
public:
    // Returns the answer, or throws std::runtime_error for a transport failure.
    using HttpHandler = std::function<HttpAnswer(const RecordedRequest &)>;

    FakePlatform();
    ~FakePlatform() override;

    // Answers every request through the handler; without one, requests wait
    // for answer_next()/fail_next().
    void set_http_handler(HttpHandler handler) { http_handler_ = std::move(handler); }

    int64_t now_ms() const { return *now_ms_; }
    std::chrono::steady_clock::time_point steady_now() const override {
        return std::chrono::steady_clock::time_point(std::chrono::milliseconds(*now_ms_));
    }
    // Runs what is due now: answers for pending requests (with a handler) and timers.
    void run_until_idle();
    // Moves the clock forward timer by timer, running everything due on the way.
    void advance(int64_t ms);

    size_t pending_request_count() const { return pending_.size(); }
    const RecordedRequest &pending_request(size_t index = 0) const { return pending_.at(index).request; }
    void answer_next(int32_t status, const std::string &body);
    void fail_next(const std::string &message);

    const std::vector<RecordedRequest> &requests() const { return requests_; }
    const std::vector<LogLine> &log_lines() const { return log_lines_; }
    bool logged(uint8_t level, const std::string &text) const;
    size_t timer_count() const { return timers_.size(); }
    // As a host shuts its platform layer down: pending requests, timers and sockets are
    // dropped without being called, which also frees the core they refer to.
    void shut_down();

    // Websocket traffic, answered by whichever server is attached.
    FakeWebsockets websockets;

    std::map<std::u16string, FakeFile> files;
    std::set<std::u16string> unreadable_files;
    std::set<std::u16string> unwritable_files;
    // Lines below this level reach nobody, as debug lines in a game without a log listener.
    uint8_t lowest_shown_log_level = 0;

    void web_request(GlimraSDK::RequestVerb verb, std::u16string_view url, std::u16string_view content_type,
            std::u16string_view client_id, std::u16string_view authorization, std::u16string_view body,
            std::function<void(const GlimraSDK::WebRequestResult &)> on_result,
            GlimraSDK::PAL::FailureCallback on_failure) override;
    void delayed_call(int32_t delay_ms, std::function<void()> on_due,
            GlimraSDK::PAL::FailureCallback on_failure) override;
    void read_file(std::u16string_view file_name, std::function<void(std::u16string_view)> on_read,
            GlimraSDK::PAL::FailureCallback on_failure) override;
    void write_file(std::u16string_view file_name, std::u16string_view content, std::function<void()> on_written,
            GlimraSDK::PAL::FailureCallback on_failure) override;
    void log(uint8_t level, std::u16string_view message, std::function<void()> on_logged,
            GlimraSDK::PAL::FailureCallback on_failure) override;
    bool shows_log_level(uint8_t level) const override { return level >= lowest_shown_log_level; }
    void websocket_open(std::u16string_view url, std::u16string_view sub_protocol,
            std::function<void(uint32_t)> on_open, GlimraSDK::PAL::FailureCallback on_failure) override;
    void websocket_send(uint32_t socket_id, std::u16string_view message, std::function<void()> on_sent,
            GlimraSDK::PAL::FailureCallback on_failure) override;
    void websocket_receive(uint32_t socket_id, int32_t timeout_seconds,
            std::function<void(std::u16string_view)> on_message, GlimraSDK::PAL::FailureCallback on_failure) override;
    void websocket_close(uint32_t socket_id, std::function<void()> on_closed,
            GlimraSDK::PAL::FailureCallback on_failure) override;

private:
    struct PendingRequest {
        RecordedRequest request;
        std::function<void(const GlimraSDK::WebRequestResult &)> on_result;
        GlimraSDK::PAL::FailureCallback on_failure;
    };
    struct Timer {
        int64_t due_ms;
        uint64_t sequence;
        std::function<void()> on_due;
        GlimraSDK::PAL::FailureCallback on_failure;
    };

    bool answer_pending_through_handler();
    bool run_one_due_timer();
    PendingRequest take_next_pending();

    std::shared_ptr<int64_t> now_ms_ = std::make_shared<int64_t>(0);
    uint64_t next_timer_sequence_ = 0;
    HttpHandler http_handler_;
    std::vector<PendingRequest> pending_;
    std::vector<Timer> timers_;
    std::vector<RecordedRequest> requests_;
    std::vector<LogLine> log_lines_;
};

} // namespace GlimraTest
