/*
 * Plays the login side of the service: it hands out device codes, answers polls for them and
 * trades refresh tokens for new pairs. handle_identity picks the handler by path and grant type. A
 * device-code request appends to device_codes_, the approve, deny and slow-down calls set the
 * state of the newest entry, and the next poll answers by that state. An approved poll and a
 * refresh both end in issue_token_answer, which fills the two token maps.
 */
#include "simulated_service/simulated_glimra_service.h"

namespace GlimraTest {

namespace {
const char *device_grant = "urn:ietf:params:oauth:grant-type:device_code";
} // namespace

ServiceResponse SimulatedGlimraService::handle_identity(const ServiceRequest &request, const ParsedUrl &url) {
    if (request.method != "POST") {
        return error_response(405, "Method Not Allowed", "use POST");
    }
    if (url.path == path_text(Paths::device_code)) {
        return device_code_request(request, url);
    }
    if (url.path == path_text(Paths::token)) {
        const auto form = parse_form(request.body);
        // The query wins; the form's grant type counts only when the query gives none.
        std::string grant_type = first_value(url.query, "grant_type");
        if (grant_type.empty()) {
            grant_type = first_value(form, "grant_type");
        }
        if (grant_type == device_grant) {
            // The poll parses the body itself, so the device code and client id must be in the
            // form even when the grant type came in the query.
            return device_code_poll(request);
        }
        if (grant_type == "refresh_token") {
            return refresh(form);
        }
        return error_response(400, "Bad Request", "unsupported grant type");
    }
    return error_response(404, "Not Found", "no such endpoint " + url.path);
}

// The editor's Client ID check sends the id in the query and an empty body.
ServiceResponse SimulatedGlimraService::device_code_request(const ServiceRequest &request, const ParsedUrl &url) {
    const auto form = parse_form(request.body);
    std::string client_id = first_value(form, "client_id");
    if (client_id.empty()) {
        client_id = first_value(url.query, "client_id");
    }
    if (!known_client(client_id)) {
        return error_response(400, "Bad Request", "invalid client");
    }
    DeviceCode code;
    // Both names share one serial: at 7 they are device-7 and CODE7. Tokens draw on the same
    // counter, so their numbers can have gaps.
    code.device_code = "device-" + std::to_string(next_serial_);
    code.user_code = "CODE" + std::to_string(next_serial_);
    ++next_serial_;
    code.client_id = client_id;
    // Kept as one space-separated string and split only when an approved code is polled.
    code.scopes = first_value(form, "scopes");
    device_codes_.push_back(code);
    return ServiceResponse{200,
            nlohmann::json{{"device_code", code.device_code}, {"user_code", code.user_code},
                    {"verification_uri", "https://auth.glimra.com/activate"}, {"expires_in", 1800},
                    {"interval", device_code_interval}}
                    .dump()};
}

ServiceResponse SimulatedGlimraService::device_code_poll(const ServiceRequest &request) {
    const auto form = parse_form(request.body);
    const std::string device_code = first_value(form, "device_code");
    for (auto &code : device_codes_) {
        // A code asked for with another client id is passed over, so it gets the same answer as an
        // unknown code.
        if (code.device_code != device_code || code.client_id != first_value(form, "client_id")) {
            continue;
        }
        switch (code.state) {
            case DeviceCodeState::Pending:
                return error_response(400, "Bad Request", "authorization_pending");
            // Polling does not clear this state; the answer repeats until the code is approved or
            // denied.
            case DeviceCodeState::SlowDown:
                return error_response(400, "Bad Request", "slow_down");
            case DeviceCodeState::Denied:
                return error_response(400, "Bad Request", "access_denied");
            case DeviceCodeState::Used:
                // Leaves the switch, not the loop; with no other match the poll ends in the
                // invalid answer below.
                break;
            case DeviceCodeState::Approved: {
                // Marked before the tokens are issued, so one approval yields one pair.
                code.state = DeviceCodeState::Used;
                std::vector<std::string> scopes;
                for (size_t start = 0; start < code.scopes.size();) {
                    size_t end = code.scopes.find(' ', start);
                    end = end == std::string::npos ? code.scopes.size() : end;
                    // Skips the empty piece between two spaces: "a  b" has pieces at 0, 2 and 3,
                    // and the one at 2 has no length, leaving a and b.
                    if (end > start) {
                        scopes.push_back(code.scopes.substr(start, end - start));
                    }
                    start = end + 1;
                }
                return ServiceResponse{200, issue_token_answer(code.user_id, scopes)};
            }
        }
    }
    return error_response(400, "Bad Request", "invalid device code");
}

ServiceResponse SimulatedGlimraService::refresh(const std::multimap<std::string, std::string> &form) {
    const auto found = refresh_tokens_.find(first_value(form, "refresh_token"));
    if (found == refresh_tokens_.end() || !found->second.valid || !known_client(first_value(form, "client_id"))) {
        return error_response(400, "Bad Request", "Invalid refresh token");
    }
    // A refresh token works once; sending it again gets the 400 above.
    found->second.valid = false;
    // These arguments are references into refresh_tokens_, which the call inserts into. That works
    // because inserting into a std::map leaves references valid; a container that moves its
    // elements would need copies here.
    return ServiceResponse{200, issue_token_answer(found->second.user_id, found->second.scopes)};
}

std::string SimulatedGlimraService::issue_token_answer(const std::string &user_id,
        const std::vector<std::string> &scopes) {
    const std::string serial = std::to_string(next_serial_++);
    const std::string access_token = "access-" + serial;
    const std::string refresh_token = "refresh-" + serial;
    access_tokens_[access_token] = Grant{user_id, scopes, true};
    refresh_tokens_[refresh_token] = Grant{user_id, scopes, true};
    return nlohmann::json{{"access_token", access_token}, {"refresh_token", refresh_token}, {"scope", scopes},
            {"expires_in", 14400}, {"token_type", "bearer"}}
            .dump();
}

// Acts on the newest code, so a device-code request must have come first: back() needs an element.
// The user set here is the one the tokens are issued for.
void SimulatedGlimraService::approve_device_code(const std::string &user_id) {
    device_codes_.back().state = DeviceCodeState::Approved;
    device_codes_.back().user_id = user_id;
}

void SimulatedGlimraService::deny_device_code() {
    device_codes_.back().state = DeviceCodeState::Denied;
}

void SimulatedGlimraService::slow_down_device_code() {
    device_codes_.back().state = DeviceCodeState::SlowDown;
}

// Null until a code has been requested.
const SimulatedGlimraService::DeviceCode *SimulatedGlimraService::newest_device_code() const {
    return device_codes_.empty() ? nullptr : &device_codes_.back();
}

// Entries stay in the map and only lose their valid flag. Refresh tokens are untouched, so a
// client can still get a new pair.
void SimulatedGlimraService::expire_access_tokens() {
    for (auto &token : access_tokens_) {
        token.second.valid = false;
    }
}

// From here refresh answers 400 for the tokens issued so far; a new pair then takes another
// approved device code.
void SimulatedGlimraService::revoke_refresh_tokens() {
    for (auto &token : refresh_tokens_) {
        token.second.valid = false;
    }
}

} // namespace GlimraTest
