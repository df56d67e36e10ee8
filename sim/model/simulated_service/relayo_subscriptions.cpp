/*
 * Turns HTTP requests on the subscriptions path into relayo.subscribe() and relayo.unsubscribe()
 * calls, after settling path, method and content type. Both calls compare a user id with the
 * condition. If `caller` is null, that id is taken from the condition itself, either in the body
 * or in the stored subscription.
 */
#include "simulated_service/simulated_glimra_service.h"

namespace GlimraTest {

namespace {

// The user a condition names first.
std::string named_user(const nlohmann::json &condition) {
    // nlohmann::json sorts object keys, so "first" is alphabetical: broadcaster_user_id comes
    // before moderator_user_id.
    if (condition.is_object() && !condition.empty() && condition.begin()->is_string()) {
        return condition.begin()->get<std::string>();
    }
    return {};
}

std::string subscriber_of(const SimulatedRelayo &relayo, const std::string &subscription_id) {
    for (const auto &[session_id, session] : relayo.sessions()) {
        const auto found = session.subscriptions.find(subscription_id);
        if (found != session.subscriptions.end()) {
            return named_user(found->second.condition);
        }
    }
    return {};
}

} // namespace

ServiceResponse SimulatedGlimraService::handle_relayo_subscriptions(const ServiceRequest &request, const ParsedUrl &url,
        const std::string *caller) {
    if (url.path != path_text(Paths::relayo_subscriptions)) {
        return error_response(404, "Not Found", "no such endpoint " + request.method + " " + url.path);
    }
    if (request.method == "POST") {
        if (request.header("Content-Type") != "application/json") {
            return error_response(400, "Bad Request", "expected a JSON body");
        }
        // With exceptions off, bad JSON becomes a discarded value, which subscribe() answers with
        // 400.
        const nlohmann::json body = nlohmann::json::parse(request.body, nullptr, false);
        if (caller != nullptr) {
            return relayo.subscribe(body, *caller);
        }
        const bool has_condition = body.is_object() && body.contains("condition");
        return relayo.subscribe(body, has_condition ? named_user(body["condition"]) : std::string());
    }
    if (request.method == "DELETE") {
        const std::string id = first_value(url.query, "id");
        // An unknown id yields an empty user, and unsubscribe() then answers 404 without comparing
        // it.
        return relayo.unsubscribe(id, caller != nullptr ? *caller : subscriber_of(relayo, id));
    }
    return error_response(405, "Method Not Allowed", "use POST or DELETE");
}

} // namespace GlimraTest
