#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace GlimraSDK {

// The pieces of an "http://", "https://", "ws://" or "wss://" URL that a connection needs.
struct UrlParts {
    bool ok = false;
    // Without "://".
    std::u16string scheme;
    std::u16string host;
    // The scheme's own port when the URL names none.
    int32_t port = 0;
    // Path and query, as sent in the request line.
    std::u16string path;
};

// Refuses an "@" before the path: a connection would take what follows it as the host.
UrlParts parse_url(std::u16string_view url);

// Whether both reach the same scheme, host and port.
bool same_origin(const UrlParts &a, const UrlParts &b);

} // namespace GlimraSDK
