// The core's URL parser, which the engine layer's HTTP requests and websockets connect by: the
// input is one URL. A URL it accepts has a scheme a connection can use, a host, a port that exists
// and a path from the root, and reaches the same origin as itself.
#include <string>

#include "glimra/api/url_parts.h"
#include "fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    using GlimraFuzz::require;
    const std::u16string url = GlimraFuzz::peer_text(std::string_view(reinterpret_cast<const char *>(data), size));
    const GlimraSDK::UrlParts parts = GlimraSDK::parse_url(url);
    if (!parts.ok) {
        return 0;
    }
    require(parts.scheme == u"http" || parts.scheme == u"https" || parts.scheme == u"ws" || parts.scheme == u"wss",
            "a parsed URL has a scheme a connection can use");
    require(!parts.host.empty(), "a parsed URL has a host");
    require(parts.port >= 1 && parts.port <= 65535, "a parsed URL has a port that exists");
    require(!parts.path.empty() && parts.path[0] == u'/', "a parsed path starts at the root");
    require(GlimraSDK::same_origin(parts, parts), "a URL reaches its own origin");
    return 0;
}
