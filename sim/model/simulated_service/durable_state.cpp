/*
 * Saves part of the simulated service's state as one JSON object and loads it back: users, access
 * and refresh grants, and the serial counters. durable_state writes the keys that restore reads,
 * so the two must change together, as must the two grant helpers. Device codes are not part of it.
 */
#include "simulated_service/simulated_glimra_service.h"

namespace GlimraTest {

namespace {

using nlohmann::json;

json grants_to_json(const std::map<std::string, SimulatedGlimraService::Grant> &grants) {
    json saved = json::object();
    for (const auto &[token, grant] : grants) {
        saved[token] = {{"user_id", grant.user_id}, {"scopes", grant.scopes}, {"valid", grant.valid}};
    }
    return saved;
}

std::map<std::string, SimulatedGlimraService::Grant> grants_from_json(const json &saved) {
    std::map<std::string, SimulatedGlimraService::Grant> grants;
    for (const auto &[token, grant] : saved.items()) {
        grants[token] = SimulatedGlimraService::Grant{grant.at("user_id").get<std::string>(),
                grant.at("scopes").get<std::vector<std::string>>(), grant.at("valid").get<bool>()};
    }
    return grants;
}

} // namespace

json SimulatedGlimraService::durable_state() const {
    return {{"users", users_}, {"access_tokens", grants_to_json(access_tokens_)},
            {"refresh_tokens", grants_to_json(refresh_tokens_)}, {"next_serial", next_serial_},
            {"relayo_serials", relayo.serials()}};
}

void SimulatedGlimraService::restore(const json &state) {
    // Reads into locals first: at and get throw on a missing key or a wrong type, and by then no
    // member has changed.
    auto users = state.at("users").get<std::map<std::string, json>>();
    auto access_tokens = grants_from_json(state.at("access_tokens"));
    auto refresh_tokens = grants_from_json(state.at("refresh_tokens"));
    // Tokens are named after this number, as in access-7, so carrying it over keeps new names
    // distinct from restored ones.
    const int next_serial = state.at("next_serial").get<int>();
    relayo.continue_serials(state.at("relayo_serials"));
    users_ = std::move(users);
    access_tokens_ = std::move(access_tokens);
    refresh_tokens_ = std::move(refresh_tokens);
    next_serial_ = next_serial;
}

} // namespace GlimraTest
