// The development build's mapping of the service's hosts onto glimra-sim, and what it leaves alone.
#include <cstdlib>
#include <string>

#include <gtest/gtest.h>

#include "platform/development_hosts.h"

namespace {

// Checks how URLs are rewritten for development: each table row sets the port variable, passes one
// URL through to_development_host and compares the result as UTF-8 text. The port comes from the
// process environment, which the whole engine process shares, so the fixture saves the variable
// before a test and restores it afterwards. One check after the table covers the variable being
// absent, which a row cannot express because it holds a string to set.
std::string text(const godot::String &p_text) {
    return p_text.utf8().get_data();
}

// The engine's process has the variable as run.py set it; it is put back after the test.
class DevelopmentHostsTest : public ::testing::Test {
protected:
    void SetUp() override {
        const char *value = std::getenv("GLIMRA_SIM_API_PORT");
        // Absent and empty are kept apart, because TearDown has to unset the variable in the first
        // case and set an empty string in the second.
        had_port = value != nullptr;
        if (had_port) {
            // Copied into a string, since later setenv calls may invalidate the pointer that
            // getenv returned.
            port = value;
        }
    }
    void TearDown() override {
        if (had_port) {
            setenv("GLIMRA_SIM_API_PORT", port.c_str(), 1);
        } else {
            unsetenv("GLIMRA_SIM_API_PORT");
        }
    }

private:
    bool had_port = false;
    std::string port;
};

void set_port_variable(const char *p_port) {
    setenv("GLIMRA_SIM_API_PORT", p_port, 1);
}

void clear_port_variable() {
    unsetenv("GLIMRA_SIM_API_PORT");
}

struct MappingCase {
    const char *port;
    const char *url;
    // Equal to url in the rows where the address must come back unchanged.
    const char *mapped;
};

const MappingCase mapping_cases[] = {
        {"40123", "https://auth.glimra.com/oauth2/device", "http://127.0.0.1:40123/oauth2/device"},
        {"40123", "https://api.glimra.com/novra/users?id=1", "http://127.0.0.1:40123/novra/users?id=1"},
        {"40123", "https://api.glimra.com?x=1", "http://127.0.0.1:40123?x=1"},
        {"40123", "wss://relayo.glimra.com/ws", "ws://127.0.0.1:40123/ws"},
        // Only the service's own hosts, and only as the core names them.
        {"40123", "https://api.glimra.com.example.org/novra/users", "https://api.glimra.com.example.org/novra/users"},
        {"40123", "https://api.glimra.com:8443/novra/users", "https://api.glimra.com:8443/novra/users"},
        {"40123", "http://api.glimra.com/novra/users", "http://api.glimra.com/novra/users"},
        {"40123", "https://dev.glimra.com/console/apps", "https://dev.glimra.com/console/apps"},
        {"40123", "ws://127.0.0.1:25708/url-unknown", "ws://127.0.0.1:25708/url-unknown"},
        // Without a plain port number nothing is mapped.
        {"", "https://api.glimra.com/novra/users", "https://api.glimra.com/novra/users"},
        {"0", "https://api.glimra.com/novra/users", "https://api.glimra.com/novra/users"},
        {"65536", "https://api.glimra.com/novra/users", "https://api.glimra.com/novra/users"},
        {"80x", "https://api.glimra.com/novra/users", "https://api.glimra.com/novra/users"},
        {"example.org:80", "https://api.glimra.com/novra/users", "https://api.glimra.com/novra/users"},
};

TEST_F(DevelopmentHostsTest, MapsOnlyTheServiceHostsAndOnlyToLoopback) {
    for (const MappingCase &c : mapping_cases) {
        SCOPED_TRACE(std::string(c.port) + " " + c.url);
        // The variable changes between rows of one process, so a port cached at the first call
        // would fail the rows that expect no mapping.
        set_port_variable(c.port);
        EXPECT_EQ(text(GlimraGodot::to_development_host(c.url)), c.mapped);
    }
    clear_port_variable();
    EXPECT_EQ(text(GlimraGodot::to_development_host("https://api.glimra.com/novra/users")),
            "https://api.glimra.com/novra/users");
}

} // namespace
