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
        serve();
        store_login();
        start();
        platform->run_until_idle();
        mark();
    }

    // Requests sent from here on are the ones sent() lists.
    void mark() { first_unmarked_ = platform->requests().size(); }
    std::vector<RecordedRequest> sent() const {
        const auto &all = platform->requests();
        return {all.begin() + static_cast<std::ptrdiff_t>(first_unmarked_), all.end()};
    }
    std::vector<std::string> sent_urls() const {
        std::vector<std::string> urls;
        for (const auto &request : sent()) {
            urls.push_back(request.url);
        }
        return urls;
    }

    // A device-code login as the given user, as a player would do it.
    void log_in_as(const std::string &user_id) {
        Outcome<GlimraSDK::AuthenticationInfo> info;
        api->get_authentication_info(u"user:read", info.resolve(), info.reject());
        platform->run_until_idle();
        service.approve_device_code(user_id);
        platform->advance(service.device_code_interval * 1000);
    }

    // Sent by the simulated Relayo host on the session's built-in registrations.
    void notify(const std::string &type, const std::string &event_json = "{}") {
        service.relayo.notify(type, nlohmann::json::parse(event_json),
                {{"broadcaster_user_id", "1001"}, {"user_id", "1001"}});
        platform->run_until_idle();
    }

    std::vector<std::string> log_texts(const std::string &prefix) const {
        std::vector<std::string> texts;
        for (const auto &line : platform->log_lines()) {
            if (line.text.rfind(prefix, 0) == 0) {
                texts.push_back(line.text);
            }
        }
        return texts;
    }

private:
    size_t first_unmarked_ = 0;
};

inline std::u16string u16(const std::string &text) {
    return GlimraSDK::utf8_to_utf16(text);
}

} // namespace GlimraTest
