#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string_view>

#include "glimra/pal/platform_abstraction_layer.h"

namespace GlimraSDK::PAL {

// The core's handle of one open socket; dropping the last reference closes it.
class Websocket : public std::enable_shared_from_this<Websocket> {
public:
    Websocket(std::weak_ptr<PlatformAbstractionLayer> platform, uint32_t socket_id);
    ~Websocket();
    Websocket(const Websocket &) = delete;
    Websocket &operator=(const Websocket &) = delete;

    uint32_t socket_id() const { return socket_id_; }

    // A pending receive keeps the handle, and so the socket, alive.
    void receive(int32_t timeout_seconds, std::function<void(std::u16string_view)> on_message,
            FailureCallback on_failure);

private:
    std::weak_ptr<PlatformAbstractionLayer> platform_;
    uint32_t socket_id_;
};

void connect_websocket(const std::shared_ptr<PlatformAbstractionLayer> &platform, std::u16string_view url,
        std::u16string_view sub_protocol, std::function<void(std::shared_ptr<Websocket>)> on_connected,
        FailureCallback on_failure);

} // namespace GlimraSDK::PAL
