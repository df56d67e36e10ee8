/*
 * Ties a platform socket to a shared handle. connect_websocket opens the socket and wraps its id
 * in a Websocket, receive asks the platform for text on that id, and the destructor requests the
 * close. The handle refers to the platform weakly, so it does not prolong the platform's life.
 */
#include "glimra/pal/websocket.h"

#include <stdexcept>

namespace GlimraSDK::PAL {

Websocket::Websocket(std::weak_ptr<PlatformAbstractionLayer> platform, uint32_t socket_id) :
        platform_(std::move(platform)),
        socket_id_(socket_id) {}

Websocket::~Websocket() {
    if (auto platform = platform_.lock()) {
        // Nobody is left to hear how the close went, so both callbacks do nothing.
        platform->websocket_close(
                socket_id_, [] {}, [](const std::exception &) {});
    }
}

void Websocket::receive(int32_t timeout_seconds, std::function<void(std::u16string_view)> on_message,
        FailureCallback on_failure) {
    auto platform = platform_.lock();
    if (!platform) {
        on_failure(std::runtime_error("PAL is gone"));
        return;
    }
    // shared_from_this needs a shared_ptr to own the handle, which connect_websocket ensures with
    // make_shared.
    platform->websocket_receive(
            socket_id_, timeout_seconds,
            [self = shared_from_this(), on_message = std::move(on_message)](
                    std::u16string_view text) { on_message(text); },
            std::move(on_failure));
}

void connect_websocket(const std::shared_ptr<PlatformAbstractionLayer> &platform, std::u16string_view url,
        std::u16string_view sub_protocol, std::function<void(std::shared_ptr<Websocket>)> on_connected,
        FailureCallback on_failure) {
    std::weak_ptr<PlatformAbstractionLayer> weak_platform = platform;
    platform->websocket_open(
            url, sub_protocol,
            [weak_platform, on_connected = std::move(on_connected), on_failure](uint32_t socket_id) {
                // If on_connected throws, unwinding drops its handle before on_failure runs,
                // closing the socket unless a copy was stored.
                try {
                    on_connected(std::make_shared<Websocket>(weak_platform, static_cast<uint32_t>(socket_id)));
                } catch (const std::exception &error) {
                    on_failure(error);
                }
            },
            on_failure);
}

} // namespace GlimraSDK::PAL
