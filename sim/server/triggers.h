#pragma once

#include <cstddef>
#include <string>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "simulated_service/relayo_host.h"

namespace GlimraSim {

// Sends a notification of `kind` ("cheer", "poll-progress", ...) built from
// `fields` (field name to text or number) to every subscription of its type,
// each with its own broadcaster. Returns the service's type and the number
// of notifications sent; throws std::invalid_argument naming an unknown kind
// or a bad field.
struct TriggerResult {
    std::string type;
    size_t sent = 0;
};
TriggerResult trigger(GlimraTest::SimulatedRelayo &relayo, const std::string &kind, const nlohmann::json &fields);

// The kinds trigger() knows, in the order glimra-sim lists them.
std::vector<std::string> trigger_kinds();

// The same kinds for a program that builds its own forms: each kind's name, the service's type and
// its fields, each with its name, default and whether it takes a whole number.
nlohmann::json trigger_kind_table();

// Who a subscription is for: its condition's first key and that key's user
// ("broadcaster_user_id" sorts before "moderator_user_id"; other types have
// one key). Empty when the condition names nobody.
std::pair<std::string, std::string> subscriber(const GlimraTest::SimulatedRelayo::Subscription &subscription);

} // namespace GlimraSim
