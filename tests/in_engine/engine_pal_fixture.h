#pragma once

#include "glimra.h"
#include "glimra/json/utf.h"
#include "platform/engine_clock.h"
#include "platform/godot_pal.h"

#include <cstdlib>
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include <godot_cpp/classes/os.hpp>
#include <godot_cpp/variant/utility_functions.hpp>
#include <gtest/gtest.h>

// A GodotPAL of its own in the running engine, pumped by the test as frames would, on the manual
// clock, against the loopback server that run.py started.
class EnginePalTest : public ::testing::Test {
protected:
    std::shared_ptr<GlimraGodot::GodotPAL> pal =
            std::make_shared<GlimraGodot::GodotPAL>(&godot::Glimra::emit_log_message,
                    &godot::Glimra::has_log_message_listener);
    // Everything the callbacks reported, in order.
    std::vector<std::string> events;

    void SetUp() override { GlimraGodot::use_manual_clock(); }
    void TearDown() override {
        pal.reset();
        GlimraGodot::use_real_clock();
    }

    void pump(int p_frames = 1) {
        for (int i = 0; i < p_frames; i++) {
            pal->pump();
        }
    }

    // Pumps as frames a millisecond apart for p_msec of real time, so the loopback server's bytes arrive.
    void settle(int p_msec = 300) {
        for (int i = 0; i < p_msec; i++) {
            pal->pump();
            godot::OS::get_singleton()->delay_usec(1000);
        }
    }

    // Pumps a millisecond apart until something is reported, for at most ten seconds of real time;
    // the number of frames pumped, or -1.
    int pump_until_reported() {
        const size_t before = events.size();
        for (int frame = 1; frame <= 10000; frame++) {
            pal->pump();
            if (events.size() != before) {
                return frame;
            }
            godot::OS::get_singleton()->delay_usec(1000);
        }
        return -1;
    }

    GlimraSDK::PAL::FailureCallback on_error(const std::string &p_name) {
        return [this, p_name](
                       const std::exception &p_error) { events.push_back(p_name + " failed: " + p_error.what()); };
    }
    std::function<void()> on_done(const std::string &p_name) {
        return [this, p_name] { events.push_back(p_name + " done"); };
    }
    std::function<void(std::u16string_view)> on_text(const std::string &p_name) {
        return [this, p_name](std::u16string_view p_text) {
            events.push_back(p_name + ": " + GlimraSDK::utf16_to_utf8(p_text));
        };
    }

    void request(GlimraSDK::RequestVerb p_verb, const std::string &p_url, const std::string &p_name = "request",
            const std::string &p_body = "", const std::string &p_client_id = "",
            const std::string &p_authorization = "") {
        pal->web_request(
                p_verb, GlimraSDK::utf8_to_utf16(p_url), u"application/json", GlimraSDK::utf8_to_utf16(p_client_id),
                GlimraSDK::utf8_to_utf16(p_authorization), GlimraSDK::utf8_to_utf16(p_body),
                [this, p_name](const GlimraSDK::WebRequestResult &p_result) {
                    events.push_back(p_name + " " + std::to_string(p_result.status) + " " +
                            GlimraSDK::utf16_to_utf8(GlimraSDK::text_of(p_result.body)));
                },
                on_error(p_name));
    }

    // The loopback server's answer to a GET of p_path, fetched with a platform layer of its own.
    std::string fetch(const std::string &p_path) {
        auto fetcher = std::make_shared<GlimraGodot::GodotPAL>();
        std::string answer = "no answer";
        bool answered = false;
        fetcher->web_request(
                GlimraSDK::RequestVerb::GET, GlimraSDK::utf8_to_utf16(server_url("http", p_path)), u"", u"", u"", u"",
                [&](const GlimraSDK::WebRequestResult &p_result) {
                    answer = GlimraSDK::utf16_to_utf8(GlimraSDK::text_of(p_result.body));
                    answered = true;
                },
                [&](const std::exception &p_error) {
                    answer = p_error.what();
                    answered = true;
                });
        for (int frame = 0; frame < 10000 && !answered; frame++) {
            fetcher->pump();
            godot::OS::get_singleton()->delay_usec(1000);
        }
        return answer;
    }

    // The engine is about to print this error on purpose: run.py lets it pass.
    static void expect_engine_error(const std::string &p_text) {
        godot::UtilityFunctions::print(godot::String::utf8(("[expect-error] " + p_text).c_str()));
    }

    static std::string server_url(const std::string &p_scheme, const std::string &p_path) {
        return p_scheme + "://127.0.0.1:" + environment("GLIMRA_TEST_PORT") + p_path;
    }
    static std::string refused_url(const std::string &p_scheme) {
        return p_scheme + "://127.0.0.1:" + environment("GLIMRA_TEST_REFUSED_PORT") + "/";
    }

private:
    static std::string environment(const char *p_name) {
        const char *value = std::getenv(p_name);
        if (value == nullptr) {
            throw std::runtime_error(std::string(p_name) + " is not set: run the suites through tests/godot/run.py");
        }
        return value;
    }
};
