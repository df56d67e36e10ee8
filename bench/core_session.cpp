/*
 * Logs a core in against the simulated service, then takes over its websocket receive so a
 * benchmark can push messages straight in. Setup runs with capture off, because login and
 * subscriptions go through the simulated network. Once capture is on, one last simulated
 * notification makes the core ask for its next receive, and that callback is kept. Each deliver
 * uses up the kept callback, so the core has to receive again before the next one.
 */
#include "core_session.h"

#include <stdexcept>

#include "fake_platform/serve_simulated_service.h"
#include "glimra/json/utf.h"
#include "service_texts.h"

namespace GlimraBench {

void BenchPlatform::web_request(GlimraSDK::RequestVerb verb, std::u16string_view url, std::u16string_view content_type,
        std::u16string_view client_id, std::u16string_view authorization, std::u16string_view body,
        std::function<void(const GlimraSDK::WebRequestResult &)> on_result,
        GlimraSDK::PAL::FailureCallback on_failure) {
    if (!capture) {
        FakePlatform::web_request(verb, url, content_type, client_id, authorization, body, std::move(on_result),
                std::move(on_failure));
        return;
    }
    // on_result runs before web_request returns, and the body it gets is a view into
    // canned_answer, valid only while that string stays unchanged.
    on_result(GlimraSDK::WebRequestResult{200, std::u16string_view(canned_answer)});
}

void BenchPlatform::websocket_receive(uint32_t socket_id, int32_t timeout_seconds,
        std::function<void(std::u16string_view)> on_message, GlimraSDK::PAL::FailureCallback on_failure) {
    if (!capture) {
        FakePlatform::websocket_receive(socket_id, timeout_seconds, std::move(on_message), std::move(on_failure));
        return;
    }
    waiting_receive_ = std::move(on_message);
}

void BenchPlatform::log(uint8_t, std::u16string_view, std::function<void()> on_logged,
        GlimraSDK::PAL::FailureCallback) {
    // The line itself is dropped, but completion is still reported to a caller that passed a
    // callback.
    if (on_logged) {
        on_logged();
    }
}

void BenchPlatform::deliver(std::u16string_view text) {
    if (!waiting_receive_) {
        throw std::logic_error("the core is not receiving");
    }
    // The slot is emptied before the call because the core may ask for its next receive from
    // inside receive(text); clearing it afterwards would wipe out that new callback.
    auto receive = std::move(waiting_receive_);
    waiting_receive_ = nullptr;
    receive(text);
}

CoreSession::CoreSession(int cheer_streams, bool waiting) {
    service.register_client("bench-client");
    service.add_user({{"id", "1001"}, {"login", "streamer"}, {"display_name", "Streamer"}});
    GlimraTest::serve_simulated_service(*platform, service);
    platform->files[u"glimra-glimrasdk-authorization.json"].content =
            GlimraSDK::utf8_to_utf16(service.issue_token_answer("1001", {"user:read"}));
    api = GlimraSDK::GlimraSDKApi::create(platform, u"bench-client", false);
    platform->run_until_idle();
    open_cheer_streams(cheer_streams);
    // One message through the simulated network leaves the core's next receive with us.
    platform->capture = true;
    service.relayo.notify("channel.cheer", nlohmann::json::parse(cheer_event(20)), {{"broadcaster_user_id", "1001"}});
    platform->run_until_idle();
    for (const auto &stream : streams) {
        if (waiting) {
            api->wait_for_channel_cheer_event(
                    stream, [](const GlimraSDK::ChannelCheerEvent &) {}, [](const std::exception &) {});
        }
    }
}

void CoreSession::open_cheer_streams(int count) {
    // Streams are appended by the callback below, so the expected size is fixed before the first
    // request: with 1 stream open and a count of 63, wanted is 64.
    const size_t wanted = streams.size() + count;
    for (int i = 0; i < count; ++i) {
        api->subscribe_to_event_stream(
                {GlimraSDK::EventStreamKind::Cheer},
                [this](const GlimraSDK::EventStreamDesc &desc) { streams.push_back(desc); },
                [](const std::exception &error) { throw std::runtime_error(error.what()); });
        platform->run_until_idle();
    }
    if (streams.size() != wanted) {
        throw std::runtime_error("the cheer streams did not open");
    }
}

CoreSession::~CoreSession() {
    // The destructor body runs before the members are destroyed, so the platform shuts down while
    // api, service and streams still exist.
    platform->shut_down();
}

NumberedNotification<std::u16string> CoreSession::cheer_notification(int message_length) {
    const NumberedNotification<std::string> utf8 = cheer_notification_of(service.relayo, message_length);
    // The text up to the id is ASCII, so the id sits at the same index in UTF-16.
    return {GlimraSDK::utf8_to_utf16(utf8.text), utf8.id_at};
}

} // namespace GlimraBench
