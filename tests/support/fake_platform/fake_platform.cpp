/*
 * Acts out a platform layer under test control: HTTP, timers, files, logging and websockets all
 * run on one clock that moves only inside advance(). Requests and delayed calls are queued with
 * their callbacks, while file and log calls finish before they return. run_until_idle() drains
 * whatever is ready at the current time, and advance() alternates between moving the clock to the
 * next due time and draining again. Websocket calls are passed to the websockets member, together
 * with the clock value where a time is needed.
 */
#include "fake_platform/fake_platform.h"

#include <algorithm>
#include <chrono>
#include <stdexcept>

#include "api/backoff.h"
#include "glimra/json/utf.h"
#include "glimra/pal/callback_rule.h"

namespace GlimraTest {

using GlimraSDK::utf16_to_utf8;
using GlimraSDK::PAL::deliver_success;
using GlimraSDK::PAL::report_failure;

FakePlatform::FakePlatform() {
    // Each retry waits its whole ceiling, so a test knows when it goes out; tests of the jitter draw
    // their own.
    GlimraSDK::set_backoff_draw([](int32_t ceiling_ms) { return ceiling_ms; });
}

// The draw was installed through a free function, not stored in this object, so it is replaced
// here with an empty function instead of outliving the fake.
FakePlatform::~FakePlatform() {
    GlimraSDK::set_backoff_draw({});
}

void FakePlatform::run_until_idle() {
    // Each pass does one step and starts again from the left, so a timer runs only when no request
    // can be answered, and websocket work only when no timer is due either. Callbacks may queue
    // more work, which the same loop picks up; a callback that always schedules another zero-delay
    // call would keep it from ending.
    while (answer_pending_through_handler() || run_one_due_timer() || websockets.run_one(*now_ms_)) {
    }
}

// With the clock at 0 and timers due at 100 and 250, advance(200) stops at 100, runs that timer,
// finds 250 beyond the target and ends with the clock at 200. Callbacks therefore see the time
// they were due, not the final time.
void FakePlatform::advance(int64_t ms) {
    const int64_t target = *now_ms_ + ms;
    run_until_idle();
    for (;;) {
        // Searched afresh on every pass, because callbacks run in between may have added or
        // removed timers.
        auto next = std::min_element(timers_.begin(), timers_.end(), [](const Timer &a, const Timer &b) {
            return a.due_ms != b.due_ms ? a.due_ms < b.due_ms : a.sequence < b.sequence;
        });
        const int64_t next_timer = next == timers_.end() ? FakeWebsocketServer::never : next->due_ms;
        const int64_t due = std::min(next_timer, websockets.next_due_ms());
        if (due > target) {
            break;
        }
        *now_ms_ = std::max(*now_ms_, due);
        run_until_idle();
    }
    *now_ms_ = target;
    run_until_idle();
}

void FakePlatform::shut_down() {
    // Moved out first: destroying a callback may release a core that calls back into this.
    auto pending = std::move(pending_);
    // The locals are destroyed when the function returns, after the members are empty, so a call
    // back into this object finds nothing left to run. Recorded requests, log lines and files are
    // kept for the test to inspect.
    auto timers = std::move(timers_);
    pending_.clear();
    timers_.clear();
    websockets.drop_everything();
}

bool FakePlatform::answer_pending_through_handler() {
    // Without a handler the requests stay queued, and run_until_idle() does not count them as
    // work.
    if (!http_handler_ || pending_.empty()) {
        return false;
    }
    PendingRequest exchange = take_next_pending();
    std::optional<HttpAnswer> answer;
    try {
        answer = http_handler_(exchange.request);
    } catch (const std::exception &error) {
        // A throwing handler still used up the request, so this counts as a step and returns true.
        report_failure(exchange.on_failure, error);
        return true;
    }
    const GlimraSDK::WebRequestResult result{answer->status, GlimraSDK::utf8_to_utf16(answer->body)};
    deliver_success(exchange.on_result, exchange.on_failure, result);
    return true;
}

bool FakePlatform::run_one_due_timer() {
    auto due = timers_.end();
    for (auto it = timers_.begin(); it != timers_.end(); ++it) {
        // Picks the earliest due time, then the lower sequence: of two timers due at 50 with
        // sequences 3 and 1, the one with 1 runs first, so equal times keep scheduling order.
        if (it->due_ms <= *now_ms_ &&
                (due == timers_.end() || it->due_ms < due->due_ms ||
                        (it->due_ms == due->due_ms && it->sequence < due->sequence))) {
            due = it;
        }
    }
    if (due == timers_.end()) {
        return false;
    }
    // Taken out of the list before the call, since on_due may schedule another timer and growing
    // the vector would invalidate the iterator.
    Timer timer = std::move(*due);
    timers_.erase(due);
    deliver_success(timer.on_due, timer.on_failure);
    return true;
}

FakePlatform::PendingRequest FakePlatform::take_next_pending() {
    // Reached with an empty queue only from answer_next() and fail_next(), as the handler path
    // checks first.
    if (pending_.empty()) {
        throw std::logic_error("no request is waiting for an answer");
    }
    PendingRequest exchange = std::move(pending_.front());
    pending_.erase(pending_.begin());
    return exchange;
}

// Answers the oldest waiting request, and its callback runs before this returns, without moving
// the clock.
void FakePlatform::answer_next(int32_t status, const std::string &body) {
    PendingRequest exchange = take_next_pending();
    const GlimraSDK::WebRequestResult result{status, GlimraSDK::utf8_to_utf16(body)};
    deliver_success(exchange.on_result, exchange.on_failure, result);
}

void FakePlatform::fail_next(const std::string &message) {
    PendingRequest exchange = take_next_pending();
    report_failure(exchange.on_failure, std::runtime_error(message));
}

bool FakePlatform::logged(uint8_t level, const std::string &text) const {
    return std::any_of(log_lines_.begin(), log_lines_.end(),
            [&](const LogLine &line) { return line.level == level && line.text == text; });
}

void FakePlatform::web_request(GlimraSDK::RequestVerb verb, std::u16string_view url, std::u16string_view content_type,
        std::u16string_view client_id, std::u16string_view authorization, std::u16string_view body,
        std::function<void(const GlimraSDK::WebRequestResult &)> on_result,
        GlimraSDK::PAL::FailureCallback on_failure) {
    RecordedRequest request{verb, utf16_to_utf8(url), utf16_to_utf8(content_type), utf16_to_utf8(client_id),
            utf16_to_utf8(authorization), utf16_to_utf8(body), *now_ms_};
    // Copied into the lasting history first, then moved into the queue; answering a request
    // removes it only from the queue.
    requests_.push_back(request);
    pending_.push_back(PendingRequest{std::move(request), std::move(on_result), std::move(on_failure)});
}

void FakePlatform::delayed_call(int32_t delay_ms, std::function<void()> on_due,
        GlimraSDK::PAL::FailureCallback on_failure) {
    // A negative delay counts as zero. At 1000, a delay of 250 is due at 1250 and a delay of -5 at
    // 1000, but even that one waits for the next run.
    timers_.push_back(
            Timer{*now_ms_ + std::max(delay_ms, 0), next_timer_sequence_++, std::move(on_due), std::move(on_failure)});
}

void FakePlatform::read_file(std::u16string_view file_name, std::function<void(std::u16string_view)> on_read,
        GlimraSDK::PAL::FailureCallback on_failure) {
    const std::u16string name(file_name);
    if (unreadable_files.count(name) != 0) {
        report_failure(on_failure, std::runtime_error("Unable to open file: user://" + utf16_to_utf8(name)));
        return;
    }
    const auto found = files.find(name);
    // A missing file reads as empty text and succeeds; only names in unreadable_files fail. The
    // content is copied so that on_read can rewrite the same file while its view stays valid,
    // which it does only during the call.
    const std::u16string content = found == files.end() ? std::u16string() : found->second.content;
    deliver_success(on_read, on_failure, std::u16string_view(content));
}

void FakePlatform::write_file(std::u16string_view file_name, std::u16string_view content,
        std::function<void()> on_written, GlimraSDK::PAL::FailureCallback on_failure) {
    const std::u16string name(file_name);
    if (unwritable_files.count(name) != 0) {
        report_failure(on_failure, std::runtime_error("Unable to open file: user://" + utf16_to_utf8(name)));
        return;
    }
    // Replaces the whole file and marks it owner-only, whatever it was before. A refused write
    // returns earlier and leaves the old content in place.
    files[name] = FakeFile{std::u16string(content), true};
    deliver_success(on_written, on_failure);
}

void FakePlatform::log(uint8_t level, std::u16string_view message, std::function<void()> on_logged,
        GlimraSDK::PAL::FailureCallback on_failure) {
    // Recorded whatever lowest_shown_log_level says; that setting affects only shows_log_level().
    log_lines_.push_back(LogLine{level, utf16_to_utf8(message)});
    deliver_success(on_logged, on_failure);
}

void FakePlatform::websocket_open(std::u16string_view url, std::u16string_view, std::function<void(uint32_t)> on_open,
        GlimraSDK::PAL::FailureCallback on_failure) {
    websockets.open(url, std::move(on_open), std::move(on_failure), *now_ms_);
}

void FakePlatform::websocket_send(uint32_t socket_id, std::u16string_view message, std::function<void()> on_sent,
        GlimraSDK::PAL::FailureCallback on_failure) {
    websockets.send(socket_id, message, std::move(on_sent), std::move(on_failure));
}

void FakePlatform::websocket_receive(uint32_t socket_id, int32_t timeout_seconds,
        std::function<void(std::u16string_view)> on_message, GlimraSDK::PAL::FailureCallback on_failure) {
    websockets.receive(socket_id, timeout_seconds, std::move(on_message), std::move(on_failure), *now_ms_);
}

void FakePlatform::websocket_close(uint32_t socket_id, std::function<void()> on_closed,
        GlimraSDK::PAL::FailureCallback on_failure) {
    websockets.close(socket_id, std::move(on_closed), std::move(on_failure));
}

} // namespace GlimraTest
