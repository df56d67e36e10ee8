/*
 * Builds the absolute URLs used to reach the service from a handful of fixed host names. The
 * helpers join scheme, host and path by plain concatenation, with no escaping or checking. The two
 * proxy constants are complete URLs already and need no helper; they use unencrypted schemes and
 * point at the local machine.
 */
#pragma once

#include <string>
#include <string_view>

namespace GlimraSDK::Endpoints {

// The only place that names the service's hosts.
inline constexpr std::u16string_view identity_host = u"auth.glimra.com";
inline constexpr std::u16string_view api_host = u"api.glimra.com";
inline constexpr std::u16string_view relayo_host = u"relayo.glimra.com";
inline constexpr std::u16string_view developer_console_host = u"dev.glimra.com";

inline constexpr std::u16string_view relayo_proxy_websocket_url = u"ws://127.0.0.1:25708/url-unknown";
inline constexpr std::u16string_view relayo_proxy_subscriptions_url =
        u"http://127.0.0.1:25708/novra/relayo/subscriptions";

// The path must bring its own leading slash: "/a?b=c" lands right behind the host, while "a?b=c"
// would run into the host name.
inline std::u16string identity_url(std::u16string_view path_and_query) {
    return std::u16string(u"https://") + std::u16string(identity_host) + std::u16string(path_and_query);
}

inline std::u16string api_url(std::u16string_view path_and_query) {
    return std::u16string(u"https://") + std::u16string(api_host) + std::u16string(path_and_query);
}

inline std::u16string relayo_websocket_url() {
    return std::u16string(u"wss://") + std::u16string(relayo_host) + u"/ws";
}

inline std::u16string developer_console_url() {
    return std::u16string(u"https://") + std::u16string(developer_console_host) + u"/console/apps";
}

} // namespace GlimraSDK::Endpoints
