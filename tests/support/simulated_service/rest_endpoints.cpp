/*
 * Serves the user lookup for the grant's own user and answers 404 to everything else, including
 * that path with a query.
 */
#include "simulated_service/simulated_glimra_service.h"

namespace GlimraTest {

ServiceResponse SimulatedGlimraService::handle_rest(const ServiceRequest &request, const ParsedUrl &url,
        const Grant &grant) {
    if (request.method == "GET" && url.path == "/novra/users" && url.query.empty()) {
        // A grant whose user is unknown still gets 200, with an empty `data` list.
        const auto user = users_.find(grant.user_id);
        if (user == users_.end()) {
            return ServiceResponse{200, R"({"data":[]})"};
        }
        return ServiceResponse{200, nlohmann::json{{"data", nlohmann::json::array({user->second})}}.dump()};
    }
    return error_response(404, "Not Found", "no such endpoint " + request.method + " " + url.path);
}

} // namespace GlimraTest
