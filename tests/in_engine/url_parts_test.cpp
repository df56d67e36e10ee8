// Every URL form the platform layer's HTTP requests may see, and what HTTPClient gets from it.
#include "platform/url_parts.h"

#include <string>

#include <gtest/gtest.h>

namespace {

std::string utf8(const godot::String &p_text) {
    // The temporary buffer from utf8() lives until the end of the return statement, by which time
    // its bytes have been copied into the returned std::string.
    return p_text.utf8().get_data();
}

// A row whose ok is false is compared on ok alone, so its remaining fields are just fillers.
struct UrlCase {
    const char *url;
    bool ok;
    bool use_tls;
    const char *host;
    int32_t port;
    const char *path;
};

const UrlCase url_cases[] = {
        {"https://api.glimra.com/helix/users?id=1&id=2", true, true, "api.glimra.com", 443, "/helix/users?id=1&id=2"},
        {"http://127.0.0.1:8080", true, false, "127.0.0.1", 8080, "/"},
        {"http://localhost", true, false, "localhost", 80, "/"},
        {"http://localhost:8080?code=1", true, false, "localhost", 8080, "/?code=1"},
        {"https://auth.glimra.com?next=/a/b", true, true, "auth.glimra.com", 443, "/?next=/a/b"},
        {"https://auth.glimra.com/token?at=1:2", true, true, "auth.glimra.com", 443, "/token?at=1:2"},
        {"https://auth.glimra.com:8443/token", true, true, "auth.glimra.com", 8443, "/token"},
        {"http://[::1]:8080/x", true, false, "[::1]", 8080, "/x"},
        {"http://[::1]/x", true, false, "[::1]", 80, "/x"},
        {"http://host:65535/", true, false, "host", 65535, "/"},
        // Not a URL the layer can request.
        {"ftp://host/file", false, false, "", 0, ""},
        {"wss://relayo.glimra.com/ws", false, false, "", 0, ""},
        {"api.glimra.com/helix", false, false, "", 0, ""},
        {"http://", false, false, "", 0, ""},
        {"https://:8080/x", false, false, "", 0, ""},
        {"https://?q=1", false, false, "", 0, ""},
        {"http://host:0/", false, false, "", 0, ""},
        {"http://host:/", false, false, "", 0, ""},
        {"http://host:-80/", false, false, "", 0, ""},
        {"http://host:abc/", false, false, "", 0, ""},
        {"http://host:80x/", false, false, "", 0, ""},
        {"http://host:65536/", false, false, "", 0, ""},
        // Would wrap around to port 81 if read into 32 bits.
        {"http://host:4294967377/", false, false, "", 0, ""},
        // The engine would connect to what follows the "@".
        {"http://127.0.0.1:9@127.0.0.2:80/x", false, false, "", 0, ""},
        {"https://api.glimra.com?a@127.0.0.2/x", false, false, "", 0, ""},
};

TEST(UrlPartsTest, ParsesEveryUrlForm) {
    for (const UrlCase &expected : url_cases) {
        SCOPED_TRACE(expected.url);
        const GlimraGodot::UrlParts parts = GlimraGodot::parse_url(expected.url);
        // ASSERT leaves the whole test at the first wrong verdict, while a mismatch in the EXPECTs
        // below still lets the remaining rows run.
        ASSERT_EQ(parts.ok, expected.ok);
        if (!expected.ok) {
            continue;
        }
        EXPECT_EQ(parts.use_tls, expected.use_tls);
        // The std::string on the left makes this a comparison of text; two char pointers would be
        // compared by address.
        EXPECT_EQ(utf8(parts.host), expected.host);
        EXPECT_EQ(parts.port, expected.port);
        EXPECT_EQ(utf8(parts.path), expected.path);
    }
}

} // namespace
