/*
 * Takes a simulated HTTP request from logging to its answer. handle records it, lets a queued
 * fault answer first, then picks a handler by host; API requests must also pass authenticate
 * before handle_api picks one by path. Clients, tokens and faults are shared members, so earlier
 * commands decide what later requests get.
 */
#include "simulated_service/simulated_glimra_service.h"

#include <algorithm>

namespace GlimraTest {

ServiceResponse error_response(int status, const std::string &error, const std::string &message) {
    return ServiceResponse{status, nlohmann::json{{"error", error}, {"status", status}, {"message", message}}.dump()};
}

ServiceResponse SimulatedGlimraService::handle(const ServiceRequest &request) {
    // Making room first keeps the log within kept_requests, so count_requests sees only that
    // window.
    if (received_.size() == kept_requests) {
        received_.pop_front();
    }
    received_.push_back(ReceivedRequest{request.method, request.url});
    last_request_ = request;
    const ParsedUrl url = parse_url(request.url);
    // Comes before the host and token checks, so a fault needs no valid login. The request is
    // already logged and still counts.
    if (auto fault = take_fault(url.path)) {
        return *fault;
    }
    if (url.host == identity_host) {
        return handle_identity(request, url);
    }
    if (url.host == api_host) {
        return handle_api(request, url);
    }
    // The null caller tells the handler that no token was checked.
    if (url.host == "127.0.0.1" && url.path.rfind(path_text(Paths::relayo_prefix), 0) == 0) {
        return handle_relayo_subscriptions(request, url, nullptr);
    }
    return error_response(404, "Not Found", "unknown host " + url.host);
}

// Throws when id is missing or not a string; a repeated id replaces the stored record.
void SimulatedGlimraService::add_user(const nlohmann::json &user) {
    users_[user.at("id").get<std::string>()] = user;
}

void SimulatedGlimraService::inject_fault(const std::string &path_prefix, int status, const std::string &body,
        int times) {
    // Queues one entry per answer: times = 3 serves three matching requests, and zero queues
    // nothing.
    for (int i = 0; i < times; ++i) {
        faults_.push_back(Fault{path_prefix, ServiceResponse{status, body}});
    }
}

std::optional<ServiceResponse> SimulatedGlimraService::take_fault(const std::string &path) {
    // The oldest matching fault wins; faults for other paths stay queued.
    const auto found = std::find_if(faults_.begin(), faults_.end(),
            [&](const Fault &fault) { return path.rfind(fault.path_prefix, 0) == 0; });
    if (found == faults_.end()) {
        return std::nullopt;
    }
    // Copied out first, because erase destroys the entry.
    ServiceResponse response = found->response;
    faults_.erase(found);
    return response;
}

size_t SimulatedGlimraService::count_requests(const std::string &method, const std::string &path) const {
    return static_cast<size_t>(std::count_if(received_.begin(), received_.end(), [&](const ReceivedRequest &request) {
        return request.method == method && parse_url(request.url).path == path;
    }));
}

bool SimulatedGlimraService::known_client(const std::string &client_id) const {
    return std::find(clients_.begin(), clients_.end(), client_id) != clients_.end();
}

const SimulatedGlimraService::Grant *SimulatedGlimraService::authenticate(const ServiceRequest &request) const {
    const std::string authorization = request.header("Authorization");
    const std::string prefix = "Bearer ";
    if (authorization.rfind(prefix, 0) != 0 || !known_client(request.header("Client-Id"))) {
        return nullptr;
    }
    const auto found = access_tokens_.find(authorization.substr(prefix.size()));
    // The pointer refers into access_tokens_, so it must not outlive that entry.
    return found != access_tokens_.end() && found->second.valid ? &found->second : nullptr;
}

ServiceResponse SimulatedGlimraService::handle_api(const ServiceRequest &request, const ParsedUrl &url) {
    const Grant *grant = authenticate(request);
    // An unknown client, a missing token and an expired one all get this same answer.
    if (grant == nullptr) {
        return error_response(401, "Unauthorized", "Invalid OAuth token");
    }
    if (url.path.rfind(path_text(Paths::relayo_prefix), 0) == 0) {
        return handle_relayo_subscriptions(request, url, &grant->user_id);
    }
    if (url.path == path_text(Paths::polls) || url.path == path_text(Paths::predictions)) {
        return polls.handle(request, url, grant->user_id);
    }
    return handle_rest(request, url, *grant);
}

} // namespace GlimraTest
