/*
 * Answers a FakePlatform from a SimulatedGlimraService, over HTTP and websockets. Each HTTP
 * request is converted, handled at once, and its status and body handed back. A websocket open
 * reaches the relayo with a peer whose callbacks send or close on the same FakeWebsockets.
 * Platform and service are held by reference, so both must outlive the handlers installed here.
 */
#pragma once

#include <map>
#include <memory>

#include "fake_platform/fake_platform.h"
#include "simulated_service/simulated_glimra_service.h"

namespace GlimraTest {

// Carries the fake platform's websockets to the simulated Relayo host.
class RelayoWebsocketServer : public FakeWebsocketServer {
public:
    RelayoWebsocketServer(FakeWebsockets &sockets, SimulatedRelayo &relayo) :
            sockets_(sockets),
            relayo_(relayo) {}

    void on_open(uint32_t socket_id, const std::string &url, int64_t now_ms) override {
        // Capturing this local reference keeps `this` out of the peer's callbacks, so they depend
        // only on the FakeWebsockets staying alive.
        FakeWebsockets &sockets = sockets_;
        connections_[socket_id] = relayo_.accept(url, now_ms,
                RelayoPeer{[&sockets, socket_id](const std::string &text) { sockets.server_send(socket_id, text); },
                        [&sockets, socket_id](const std::string &reason) { sockets.server_close(socket_id, reason); }});
    }
    void on_client_close(uint32_t socket_id) override {
        // An id with no entry is ignored, so a repeated close reaches the relayo once.
        const auto found = connections_.find(socket_id);
        if (found != connections_.end()) {
            relayo_.client_closed(found->second);
            connections_.erase(found);
        }
    }
    int64_t next_due_ms() const override { return relayo_.next_due_ms(); }
    void run_due(int64_t now_ms) override { relayo_.run_due(now_ms); }

private:
    FakeWebsockets &sockets_;
    SimulatedRelayo &relayo_;
    std::map<uint32_t, int> connections_;
};

// One request of the core, as the simulated service receives it.
inline ServiceRequest to_service_request(const RecordedRequest &request) {
    // Indexed by the verb's numeric value, 0 giving GET and 4 DELETE, so the order must match the
    // enum; a value above 4 would read past the array.
    static const char *const methods[] = {"GET", "POST", "PUT", "PATCH", "DELETE"};
    ServiceRequest service_request;
    service_request.method = methods[static_cast<int>(request.verb)];
    service_request.url = request.url;
    service_request.body = request.body;
    // An empty field leaves its header out, so the service sees it as absent, not blank.
    if (!request.client_id.empty()) {
        service_request.headers["Client-Id"] = request.client_id;
    }
    if (!request.authorization.empty()) {
        service_request.headers["Authorization"] = request.authorization;
    }
    if (!request.content_type.empty()) {
        service_request.headers["Content-Type"] = request.content_type;
    }
    return service_request;
}

// Lets the fake platform answer every request from the simulated service.
inline void serve_simulated_service(FakePlatform &platform, SimulatedGlimraService &service) {
    platform.set_http_handler([&service](const RecordedRequest &request) {
        const ServiceResponse response = service.handle(to_service_request(request));
        return HttpAnswer{response.status, response.body};
    });
    platform.websockets.set_server(std::make_shared<RelayoWebsocketServer>(platform.websockets, service.relayo));
}

} // namespace GlimraTest
