#pragma once

#include <chrono>
#include <cstdint>
#include <exception>
#include <functional>
#include <string>
#include <string_view>
#include <variant>

namespace GlimraSDK {

enum class RequestVerb : uint8_t {
    GET = 0,
    POST = 1,
    PUT = 2,
    PATCH = 3,
    DELETE = 4,
};

// Text that is either owned by the record or borrowed from whoever built it.
using OwnedOrViewText = std::variant<std::u16string, std::u16string_view>;

inline std::u16string_view text_of(const OwnedOrViewText &p_text) {
    if (const auto *owned = std::get_if<std::u16string>(&p_text)) {
        return *owned;
    }
    return std::get<std::u16string_view>(p_text);
}

struct WebRequestResult {
    int32_t status = 0;
    OwnedOrViewText body;
};

namespace PAL {

using FailureCallback = std::function<void(const std::exception &)>;

// Everything the core needs from the outside world. An implementation calls
// exactly one of the two callbacks per operation, may do so inside the call,
// hands an exception thrown by a success callback to the failure callback of
// the same operation (anything not derived from std::exception becomes a
// runtime error "unknown exception") and swallows exceptions of failure
// callbacks. Files are named by bare name in the per-user data location; they
// hold credentials, so they are created readable by the owner only wherever
// the platform allows it.
class PlatformAbstractionLayer {
public:
    virtual ~PlatformAbstractionLayer() = default;

    virtual void web_request(RequestVerb verb, std::u16string_view url, std::u16string_view content_type,
            std::u16string_view client_id, std::u16string_view authorization, std::u16string_view body,
            std::function<void(const WebRequestResult &)> on_result, FailureCallback on_failure) = 0;
    virtual void delayed_call(int32_t delay_ms, std::function<void()> on_due, FailureCallback on_failure) = 0;
    virtual void read_file(std::u16string_view file_name, std::function<void(std::u16string_view)> on_read,
            FailureCallback on_failure) = 0;
    virtual void write_file(std::u16string_view file_name, std::u16string_view content,
            std::function<void()> on_written, FailureCallback on_failure) = 0;
    virtual void log(uint8_t level, std::u16string_view message, std::function<void()> on_logged,
            FailureCallback on_failure) = 0;
    // Whether a line of this level would reach anybody; the core neither formats nor sends a line
    // that would not. Every level does unless the platform knows better.
    virtual bool shows_log_level(uint8_t) const { return true; }
    // The clock of every age the core judges (token expiry, freshness of the own stream,
    // de-duplication and switchover windows); a host whose time can be stepped says so here.
    virtual std::chrono::steady_clock::time_point steady_now() const { return std::chrono::steady_clock::now(); }
    virtual void websocket_open(std::u16string_view url, std::u16string_view sub_protocol,
            std::function<void(uint32_t)> on_open, FailureCallback on_failure) = 0;
    virtual void websocket_send(uint32_t socket_id, std::u16string_view message, std::function<void()> on_sent,
            FailureCallback on_failure) = 0;
    virtual void websocket_receive(uint32_t socket_id, int32_t timeout_seconds,
            std::function<void(std::u16string_view)> on_message, FailureCallback on_failure) = 0;
    virtual void websocket_close(uint32_t socket_id, std::function<void()> on_closed, FailureCallback on_failure) = 0;
};

} // namespace PAL
} // namespace GlimraSDK
