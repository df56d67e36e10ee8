#pragma once

#include "fake_platform/fake_platform.h"
#include "simulated_service/simulated_glimra_service.h"

namespace GlimraTest {

// Lets the fake platform answer every request from the simulated service.
inline void serve_simulated_service(FakePlatform &platform, SimulatedGlimraService &service) {
    platform.set_http_handler([&service](const RecordedRequest &request) {
        static const char *const methods[] = {"GET", "POST", "PUT", "PATCH", "DELETE"};
        ServiceRequest service_request;
        service_request.method = methods[static_cast<int>(request.verb)];
        service_request.url = request.url;
        service_request.body = request.body;
        if (!request.client_id.empty()) {
            service_request.headers["Client-Id"] = request.client_id;
        }
        if (!request.authorization.empty()) {
            service_request.headers["Authorization"] = request.authorization;
        }
        if (!request.content_type.empty()) {
            service_request.headers["Content-Type"] = request.content_type;
        }
        const ServiceResponse response = service.handle(service_request);
        return HttpAnswer{response.status, response.body};
    });
}

} // namespace GlimraTest
