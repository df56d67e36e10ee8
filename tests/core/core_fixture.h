#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "api/glimra_sdk_api_impl.h"
#include "glimra/json/utf.h"
#include "fake_platform/fake_platform.h"
#include "fake_platform/serve_simulated_service.h"
#include "simulated_service/simulated_glimra_service.h"

namespace GlimraTest {

inline const std::u16string client_id = u"test-client";
inline const std::u16string current_credentials = u"glimra-glimrasdk-authorization.json";
inline const std::u16string legacy_credentials = u"glimra-v27-authorization.json";

// Records how one operation ended. The record is shared with the callbacks, which may be
// called after this is gone: a core rejects the waits still pending when it is destroyed.
template <class T>
struct Outcome {
    struct Record {
        std::vector<T> values;
        std::vector<std::string> errors;
    };
    std::shared_ptr<Record> record = std::make_shared<Record>();
    std::vector<T> &values = record->values;
    std::vector<std::string> &errors = record->errors;

    GlimraSDK::Resolve<T> resolve() {
        return [record = record](const T &value) { record->values.push_back(value); };
    }
    GlimraSDK::Reject reject() {
        return [record = record](const std::exception &error) { record->errors.emplace_back(error.what()); };
    }
    size_t calls() const { return values.size() + errors.size(); }
};

// A core API object over the fake platform, with the simulated service
// answering and one known user.
class CoreTest : public ::testing::Test {
protected:
    CoreTest() {
        service.register_client("test-client");
        service.add_user({{"id", "1001"}, {"login", "streamer"}, {"display_name", "Streamer"}});
    }
    // As a host stops: the platform layer lets go of the callbacks that hold the core, then the
    // core is released.
    ~CoreTest() override { platform->shut_down(); }

    void serve() { serve_simulated_service(*platform, service); }

    // For tests that step through exchanges: the service answers only when asked, one request at a time.
    void answer_by_hand() { platform->set_http_handler({}); }
    void answer_one_from_service() {
        const ServiceResponse response = service.handle(to_service_request(platform->pending_request()));
        platform->answer_next(response.status, response.body);
    }

    std::shared_ptr<GlimraSDK::GlimraSDKApiImpl> start(bool use_relayo_proxy = false) {
        api = std::dynamic_pointer_cast<GlimraSDK::GlimraSDKApiImpl>(
                GlimraSDK::GlimraSDKApi::create(platform, client_id, use_relayo_proxy));
        return api;
    }

    // A login from an earlier run, found in the credential file.
    void store_login(const std::u16string &file = current_credentials) {
        platform->files[file].content = GlimraSDK::utf8_to_utf16(service.issue_token_answer("1001", {"user:read"}));
    }

    // Started with the login of an earlier run and the service answering, the start's own exchanges done.
    void start_logged_in(bool use_relayo_proxy = false) {
        serve();
        store_login();
        start(use_relayo_proxy);
        platform->run_until_idle();
    }

    // A device-code login as the given user, as a player would do it.
    void log_in_as(const std::string &user_id) {
        Outcome<GlimraSDK::AuthenticationInfo> info;
        api->get_authentication_info(u"user:read", info.resolve(), info.reject());
        platform->run_until_idle();
        service.approve_device_code(user_id);
        platform->advance(int64_t{service.device_code_interval} * 1000);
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

    size_t count_log(const std::string &text) const {
        size_t count = 0;
        for (const auto &line : platform->log_lines()) {
            count += line.text == text ? 1 : 0;
        }
        return count;
    }

    std::vector<std::string> urls_sent_since(size_t first) const {
        std::vector<std::string> urls;
        for (size_t i = first; i < platform->requests().size(); ++i) {
            urls.push_back(platform->requests()[i].url);
        }
        return urls;
    }

    GlimraSDK::AuthState auth_state() {
        Outcome<GlimraSDK::AuthState> state;
        api->get_auth_state(state.resolve(), state.reject());
        return state.values.at(0);
    }

    std::shared_ptr<FakePlatform> platform = std::make_shared<FakePlatform>();
    SimulatedGlimraService service;
    std::shared_ptr<GlimraSDK::GlimraSDKApiImpl> api;
};

} // namespace GlimraTest
