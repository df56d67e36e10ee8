#pragma once

#include <string>
#include <vector>

#include "core_fixture.h"

namespace GlimraTest {

// Logged in as user 1001 ("streamer") with the service answering, and the
// own-user fetch of the start already done.
class RestTest : public CoreTest {
protected:
    void SetUp() override {
        start_logged_in();
        mark();
    }

    // Requests sent from here on are the ones sent() lists.
    void mark() { first_unmarked_ = platform->requests().size(); }
    std::vector<RecordedRequest> sent() const {
        const auto &all = platform->requests();
        return {all.begin() + static_cast<std::ptrdiff_t>(first_unmarked_), all.end()};
    }
    std::vector<std::string> sent_urls() const { return urls_sent_since(first_unmarked_); }

    // Sent by the simulated Relayo host on the session's built-in registrations.
    void notify(const std::string &type, const std::string &event_json = "{}") {
        service.relayo.notify(type, nlohmann::json::parse(event_json),
                {{"broadcaster_user_id", "1001"}, {"user_id", "1001"}});
        platform->run_until_idle();
    }

private:
    size_t first_unmarked_ = 0;
};

inline std::u16string u16(const std::string &text) {
    return GlimraSDK::utf8_to_utf16(text);
}

} // namespace GlimraTest
