// Which URLs simulator mode sends to glimra-sim on loopback, and what it leaves alone.
#include <string>

#include <gtest/gtest.h>

#include "platform/simulator_hosts.h"

namespace {

struct RoutingCase {
    const char *url;
    const char *routed;
};

const RoutingCase routing_cases[] = {
        {"https://auth.glimra.com/oauth2/device", "http://127.0.0.1:40123/oauth2/device"},
        {"https://api.glimra.com/novra/users?id=1", "http://127.0.0.1:40123/novra/users?id=1"},
        {"https://api.glimra.com?x=1", "http://127.0.0.1:40123?x=1"},
        {"wss://relayo.glimra.com/ws", "ws://127.0.0.1:40123/ws"},
        // A reconnect URL the service hands out stays on the simulator.
        {"wss://relayo.glimra.com/ws?session=2", "ws://127.0.0.1:40123/ws?session=2"},
        // Only the service's own hosts, and only as the core names them.
        {"https://api.glimra.com.example.org/novra/users", "https://api.glimra.com.example.org/novra/users"},
        {"https://api.glimra.com:8443/novra/users", "https://api.glimra.com:8443/novra/users"},
        {"https://api.glimra.com@example.org/novra/users", "https://api.glimra.com@example.org/novra/users"},
        {"http://api.glimra.com/novra/users", "http://api.glimra.com/novra/users"},
        {"wss://api.glimra.com/ws", "wss://api.glimra.com/ws"},
        {"https://dev.glimra.com/console/apps", "https://dev.glimra.com/console/apps"},
        {"ws://127.0.0.1:25708/url-unknown", "ws://127.0.0.1:25708/url-unknown"},
};

TEST(SimulatorHostsTest, RoutesOnlyTheServiceHostsAndOnlyToLoopback) {
    for (const RoutingCase &c : routing_cases) {
        SCOPED_TRACE(c.url);
        EXPECT_EQ(std::string(GlimraGodot::to_simulator_host(c.url, 40123).utf8().get_data()), c.routed);
    }
}

} // namespace
