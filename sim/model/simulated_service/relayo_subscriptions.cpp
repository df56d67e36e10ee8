#include "simulated_service/simulated_glimra_service.h"

namespace GlimraTest {

ServiceResponse SimulatedGlimraService::handle_relayo_subscriptions(const ServiceRequest &request, const ParsedUrl &url,
        const Grant &grant) {
    if (url.path != "/novra/relayo/subscriptions") {
        return error_response(404, "Not Found", "no such endpoint " + request.method + " " + url.path);
    }
    if (request.method == "POST") {
        if (request.header("Content-Type") != "application/json") {
            return error_response(400, "Bad Request", "expected a JSON body");
        }
        const nlohmann::json body = nlohmann::json::parse(request.body, nullptr, false);
        return relayo.subscribe(body, grant.user_id);
    }
    if (request.method == "DELETE") {
        return relayo.unsubscribe(first_value(url.query, "id"), grant.user_id);
    }
    return error_response(405, "Method Not Allowed", "use POST or DELETE");
}

} // namespace GlimraTest
