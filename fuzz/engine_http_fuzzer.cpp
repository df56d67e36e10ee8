// The engine layer's URL parser and its HTTP requests over the stand-in's simulated network.
// Line 1 is the URL; line 2 is "<status> <framing> <fault> <polls before the answer> <body bytes
// per poll>"; header lines follow up to an empty line, and the rest is the body. An answer that
// arrives whole (no fault, or a server that closes right after it) must be delivered as it is.
#include <memory>

#include <godot_cpp/variant/string.hpp>
#include <standin/network.hpp>
#include <standin/simulated_engine.hpp>

#include "fuzz_support.h"
#include "platform/godot_pal.h"
#include "platform/url_parts.h"
#include "register_types.h"

namespace {

using GlimraFuzz::require;

// One game for the whole run: booting is far slower than a request.
standin::SimulatedEngine &engine() {
    static standin::SimulatedEngine *game = [] {
        auto *booted = new standin::SimulatedEngine(standin::SimulatedEngine::Options{});
        booted->boot(glimrasdk_library_init);
        return booted;
    }();
    return *game;
}

void check_parts(const std::string &url) {
    const GlimraGodot::UrlParts parts = GlimraGodot::parse_url(godot::String::utf8(url.c_str(), url.size()));
    if (parts.ok) {
        require(!parts.host.is_empty(), "a parsed URL has a host");
        require(parts.port >= 1 && parts.port <= 65535, "a parsed URL has a port that exists");
        require(parts.path.begins_with("/"), "a parsed path starts at the root");
    }
}

int64_t field(std::string_view &rest, int64_t fallback) {
    return GlimraFuzz::leading_number(rest, fallback, rest);
}

standin::HttpResponse response_of(const std::vector<std::string> &lines, standin::HttpEndpoint &endpoint) {
    standin::HttpResponse response;
    std::string_view settings = lines.size() > 1 ? std::string_view(lines[1]) : std::string_view();
    response.status = static_cast<int>(field(settings, 200) % 1000);
    response.framing = static_cast<standin::BodyFraming>(field(settings, 0) % 3);
    endpoint.fault = static_cast<standin::HttpFault>(field(settings, 0) % 8);
    endpoint.polls_before_response = static_cast<int>(field(settings, 0) % 50);
    const int64_t per_poll = field(settings, 0);
    endpoint.body_bytes_per_poll = per_poll > 0 ? static_cast<size_t>(per_poll) : SIZE_MAX;
    size_t line = 2;
    for (; line < lines.size() && !lines[line].empty(); ++line) {
        response.headers.push_back(lines[line]);
    }
    for (++line; line < lines.size(); ++line) {
        response.body += lines[line] + "\n";
    }
    return response;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    standin::SimulatedEngine &game = engine();
    const auto lines = GlimraFuzz::lines_of(data, size, 256);
    const std::string url = GlimraFuzz::peer_utf8(lines.empty() ? std::string_view() : std::string_view(lines[0]));
    check_parts(url);

    standin::HttpEndpoint &endpoint = standin::http_endpoint("api.glimra.com", 443);
    const standin::HttpResponse response = response_of(lines, endpoint);
    endpoint.handler = [response](const standin::HttpRequest &) { return response; };
    endpoint.received.clear();

    auto pal = std::make_shared<GlimraGodot::GodotPAL>();
    int answers = 0;
    bool delivered_as_sent = false;
    std::string failure;
    pal->web_request(
            GlimraSDK::RequestVerb::POST, GlimraSDK::utf8_to_utf16(url), u"application/json", u"fuzz-client",
            u"Bearer access-1", u"{\"title\":\"caf\u00e9\"}",
            [&](const GlimraSDK::WebRequestResult &result) {
                ++answers;
                delivered_as_sent = result.status == response.status &&
                        GlimraSDK::text_of(result.body) == GlimraFuzz::peer_text(response.body);
            },
            [&](const std::exception &error) {
                ++answers;
                failure = error.what();
            });
    // Past the 10 s deadline, in frames of 100 ms.
    for (int frame = 0; frame < 150 && answers == 0; ++frame) {
        pal->pump();
        game.advance_msec(100);
    }
    require(answers == 1, "a request ends exactly once, by its deadline at the latest");
    const bool arrives_whole =
            endpoint.fault == standin::HttpFault::NONE || endpoint.fault == standin::HttpFault::CLOSE_AFTER_RESPONSE;
    if (arrives_whole && endpoint.received.size() == 1 && failure != "request timed out") {
        require(delivered_as_sent, "an answer that arrives whole is delivered as it was sent");
    }
    pal->shut_down();
    return 0;
}
