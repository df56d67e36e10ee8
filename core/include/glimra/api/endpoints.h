/*
 * Builds the absolute URLs of the service and of a proxy on the local machine out of three
 * separate parts: scheme, host and path. Hosts and paths are compile-time views, and each helper
 * joins them into a new string that the caller owns. The identity and api helpers take the path
 * from the caller, while the others have theirs built in. Nothing is escaped or checked on the
 * way.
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

// The only place that names the paths the service answers; glimra-sim answers the same ones.
namespace Paths {
inline constexpr std::u16string_view device_code = u"/oauth2/device";
inline constexpr std::u16string_view token = u"/oauth2/token";
inline constexpr std::u16string_view users = u"/novra/users";
inline constexpr std::u16string_view streams = u"/novra/streams";
inline constexpr std::u16string_view stream_markers = u"/novra/streams/markers";
inline constexpr std::u16string_view user_subscriptions = u"/novra/subscriptions/user";
inline constexpr std::u16string_view clips = u"/novra/clips";
inline constexpr std::u16string_view channels = u"/novra/channels";
inline constexpr std::u16string_view bits_leaderboard = u"/novra/bits/leaderboard";
inline constexpr std::u16string_view drop_entitlements = u"/novra/entitlements/drops";
inline constexpr std::u16string_view custom_rewards = u"/novra/channel_points/custom_rewards";
inline constexpr std::u16string_view custom_reward_redemptions = u"/novra/channel_points/custom_rewards/redemptions";
inline constexpr std::u16string_view polls = u"/novra/polls";
inline constexpr std::u16string_view predictions = u"/novra/predictions";
// Ends in a slash, unlike the full paths here, so a prefix comparison stops at a whole path
// segment; relayo_subscriptions starts with it.
inline constexpr std::u16string_view relayo_prefix = u"/novra/relayo/";
inline constexpr std::u16string_view relayo_subscriptions = u"/novra/relayo/subscriptions";
inline constexpr std::u16string_view relayo_websocket = u"/ws";
inline constexpr std::u16string_view relayo_proxy_websocket = u"/url-unknown";
} // namespace Paths

// Host and port without a scheme, because the two proxy helpers put different ones in front: ws
// for the socket, http for the subscriptions. It is a loopback host, so the proxy has to run on
// the same machine.
inline constexpr std::u16string_view relayo_proxy_origin = u"127.0.0.1:25708";

inline std::u16string identity_url(std::u16string_view path_and_query) {
    return std::u16string(u"https://") + std::u16string(identity_host) + std::u16string(path_and_query);
}

// Expects a path with its leading slash, as the Paths constants have, and any query already
// percent-encoded.
inline std::u16string api_url(std::u16string_view path_and_query) {
    return std::u16string(u"https://") + std::u16string(api_host) + std::u16string(path_and_query);
}

inline std::u16string relayo_websocket_url() {
    return std::u16string(u"wss://") + std::u16string(relayo_host) + std::u16string(Paths::relayo_websocket);
}

inline std::u16string relayo_proxy_websocket_url() {
    return std::u16string(u"ws://") + std::u16string(relayo_proxy_origin) +
            std::u16string(Paths::relayo_proxy_websocket);
}

// Shares its path constant with the service, so a change to relayo_subscriptions changes the
// proxy's URL too.
inline std::u16string relayo_proxy_subscriptions_url() {
    return std::u16string(u"http://") + std::u16string(relayo_proxy_origin) +
            std::u16string(Paths::relayo_subscriptions);
}

inline std::u16string developer_console_url() {
    return std::u16string(u"https://") + std::u16string(developer_console_host) + u"/console/apps";
}

} // namespace GlimraSDK::Endpoints
