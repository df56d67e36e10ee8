/*
 * Splits an absolute URL into scheme, host, port and path, and compares two results by origin.
 * Parsing is all or nothing: a URL that fails a check yields a default UrlParts, never a partly
 * filled one.
 */
#include "glimra/api/url_parts.h"

namespace GlimraSDK {

namespace {

struct Scheme {
    std::u16string_view name;
    int32_t port;
};

constexpr Scheme schemes[] = {{u"https", 443}, {u"http", 80}, {u"wss", 443}, {u"ws", 80}};

// Only plain decimal digits up to 65535 name a port; anything else would reach the
// connection as some other port (a wrapped or half-read number).
int32_t read_port(std::u16string_view text) {
    // Five digits at most keep the sum at 99999 or below, so it cannot overflow before the range
    // check.
    if (text.empty() || text.size() > 5) {
        return 0;
    }
    int32_t port = 0;
    for (const char16_t digit : text) {
        if (digit < u'0' || digit > u'9') {
            return 0;
        }
        port = port * 10 + (digit - u'0');
    }
    return port <= 65535 ? port : 0;
}

} // namespace

UrlParts parse_url(std::u16string_view url) {
    UrlParts parts;
    std::u16string_view rest;
    for (const Scheme &scheme : schemes) {
        const std::u16string prefix = std::u16string(scheme.name) + u"://";
        if (url.substr(0, prefix.size()) == prefix) {
            parts.scheme = scheme.name;
            parts.port = scheme.port;
            rest = url.substr(prefix.size());
            break;
        }
    }
    if (parts.scheme.empty() || rest.substr(0, rest.find(u'/')).find(u'@') != std::u16string_view::npos) {
        return UrlParts{};
    }

    const size_t slash = rest.find(u'/');
    const size_t question = rest.find(u'?');
    // A missing mark is npos, the largest size_t, so the smaller position wins. For host?x=1 the
    // host ends at the question mark and the path becomes /?x=1.
    const size_t host_end = question < slash ? question : slash;
    std::u16string_view host = rest.substr(0, host_end);
    if (host_end == std::u16string_view::npos) {
        parts.path = u"/";
    } else {
        parts.path = (rest[host_end] == u'?' ? u"/" : u"") + std::u16string(rest.substr(host_end));
    }

    const size_t colon = host.rfind(u':');
    // A bracketed IPv6 host holds colons of its own: [::1] keeps the scheme's port, while
    // [::1]:8080 ends in a digit and gives 8080.
    if (colon != std::u16string_view::npos && host.back() != u']') {
        parts.port = read_port(host.substr(colon + 1));
        host = host.substr(0, colon);
    }
    parts.host = host;
    parts.ok = !parts.host.empty() && parts.port > 0;
    return parts.ok ? parts : UrlParts{};
}

bool same_origin(const UrlParts &a, const UrlParts &b) {
    return a.ok && b.ok && a.scheme == b.scheme && a.host == b.host && a.port == b.port;
}

} // namespace GlimraSDK
