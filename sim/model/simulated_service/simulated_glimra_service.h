#pragma once

#include <cstdint>
#include <deque>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "simulated_service/poll_prediction_model.h"
#include "glimra/api/endpoints.h"
#include "glimra/json/utf.h"
#include "simulated_service/relayo_host.h"
#include "simulated_service/rest_model.h"
#include "simulated_service/service_http.h"
#include "simulated_service/service_paths.h"

namespace GlimraTest {

// An in-process model of the Glimra identity and API hosts. Tests drive it
// with commands (approve a code, expire tokens, inject faults) and check the
// state it ends in.
class SimulatedGlimraService {
public:
    // The hosts the core calls, taken from the core so they are named in one place.
    static inline const std::string identity_host = GlimraSDK::utf16_to_utf8(GlimraSDK::Endpoints::identity_host);
    static inline const std::string api_host = GlimraSDK::utf16_to_utf8(GlimraSDK::Endpoints::api_host);

    enum class DeviceCodeState { Pending, Approved, Denied, SlowDown, Used };

    struct DeviceCode {
        std::string device_code;
        std::string user_code;
        std::string client_id;
        std::string scopes;
        DeviceCodeState state = DeviceCodeState::Pending;
        std::string user_id;
    };

    struct Grant {
        std::string user_id;
        std::vector<std::string> scopes;
        bool valid = true;
    };

    ServiceResponse handle(const ServiceRequest &request);

    void register_client(const std::string &client_id) { clients_.push_back(client_id); }
    // The user record is the service's JSON for Paths::users; it must hold "id".
    void add_user(const nlohmann::json &user);

    int32_t device_code_interval = 5;
    // Approve, deny or slow down the newest device code.
    void approve_device_code(const std::string &user_id);
    void deny_device_code();
    void slow_down_device_code();
    const DeviceCode *newest_device_code() const;

    // A login that already happened, as a token answer body (for credential files).
    std::string issue_token_answer(const std::string &user_id, const std::vector<std::string> &scopes);
    void expire_access_tokens();
    void revoke_refresh_tokens();

    // What a restart keeps, as the real service keeps it: its users, the logins it issued and its
    // serial numbers, so that a saved login still works and no token or id comes twice.
    nlohmann::json durable_state() const;
    // Takes back what durable_state() gave; throws std::exception on anything else.
    void restore(const nlohmann::json &state);

    // The next `times` requests whose path starts with `path_prefix` get this answer.
    void inject_fault(const std::string &path_prefix, int status, const std::string &body, int times = 1);

    // The API host's REST state (streams, clips, rewards, ...); commands and end state.
    RestModel rest;
    // The Relayo websocket host and its registrations; also answers as the
    // local RelayoProxy on 127.0.0.1, which asks for no token.
    SimulatedRelayo relayo;
    PollPredictionModel polls{relayo};

    // A long-running service keeps a bounded log, however much it is sent: the method and URL of
    // the most recent `kept_requests` requests, and the last one whole.
    struct ReceivedRequest {
        std::string method;
        std::string url;
    };
    static constexpr size_t kept_requests = 1024;
    const std::deque<ReceivedRequest> &received() const { return received_; }
    const ServiceRequest &last_request() const { return last_request_; }
    size_t count_requests(const std::string &method, const std::string &path) const;

private:
    struct Fault {
        std::string path_prefix;
        ServiceResponse response;
    };

    ServiceResponse handle_identity(const ServiceRequest &request, const ParsedUrl &url);
    ServiceResponse device_code_request(const ServiceRequest &request, const ParsedUrl &url);
    ServiceResponse device_code_poll(const ServiceRequest &request);
    ServiceResponse refresh(const std::multimap<std::string, std::string> &form);
    ServiceResponse handle_api(const ServiceRequest &request, const ParsedUrl &url);
    // rest_endpoints.cpp
    ServiceResponse handle_rest(const ServiceRequest &request, const ParsedUrl &url, const Grant &grant);
    // relayo_subscriptions.cpp; without a caller (the local RelayoProxy), for the user a registration names.
    ServiceResponse handle_relayo_subscriptions(const ServiceRequest &request, const ParsedUrl &url,
            const std::string *caller);
    // The grant of a valid bearer token, or nothing.
    const Grant *authenticate(const ServiceRequest &request) const;
    std::optional<ServiceResponse> take_fault(const std::string &path);
    bool known_client(const std::string &client_id) const;

    std::vector<std::string> clients_;
    std::map<std::string, nlohmann::json> users_;
    std::vector<DeviceCode> device_codes_;
    std::map<std::string, Grant> access_tokens_;
    std::map<std::string, Grant> refresh_tokens_;
    std::deque<Fault> faults_;
    std::deque<ReceivedRequest> received_;
    ServiceRequest last_request_;
    int next_serial_ = 1;
};

ServiceResponse error_response(int status, const std::string &error, const std::string &message);

} // namespace GlimraTest
