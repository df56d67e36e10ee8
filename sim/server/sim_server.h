#pragma once

#include <memory>
#include <string>
#include <vector>

namespace GlimraSim {

struct ServerOptions {
    // 0 takes any free port (tests).
    unsigned short proxy_port = 25708;
    unsigned short api_port = 25709;
    int keepalive_seconds = 10;
    // Client IDs the identity host knows, for offline logins.
    std::vector<std::string> client_ids;
    // Where the service keeps what outlives a restart (logins, serial numbers); empty: nowhere.
    std::string state_file;
};

// glimra-sim's sockets on 127.0.0.1, all served by one thread: the local
// RelayoProxy (websocket and registrations) on the proxy port, the identity,
// API and Relayo hosts and the control endpoint "/control/<command>" on the API port.
class SimServer {
public:
    // Reads the state file, if there is one, and binds both ports; throws std::runtime_error
    // naming a state file it cannot read or a port that is taken.
    explicit SimServer(const ServerOptions &options);
    ~SimServer();
    SimServer(const SimServer &) = delete;
    SimServer &operator=(const SimServer &) = delete;

    unsigned short proxy_port() const;
    unsigned short api_port() const;

    // Serves until stop(), or also until SIGINT or SIGTERM.
    void run();
    void run_until_interrupted();
    // Safe from any thread.
    void stop();

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

} // namespace GlimraSim
