/*
 * Answers every subscription request with a 404 naming its method and path; the grant is ignored.
 */
#include "simulated_service/simulated_glimra_service.h"

namespace GlimraTest {

ServiceResponse SimulatedGlimraService::handle_relayo_subscriptions(const ServiceRequest &request,
        const ParsedUrl &url, const Grant &) {
    return error_response(404, "Not Found", "no such endpoint " + request.method + " " + url.path);
}

} // namespace GlimraTest
