#pragma once

#include <string>
#include <utility>
#include <vector>

#include "json/json.h"
#include "glimra/rest/custom_reward_records.h"

namespace GlimraSDK {

// The application's rewards as the service holds them, by reward id.
using ExistingRewards = std::vector<std::pair<std::u16string, CustomRewardDefinition>>;

// Whether the service's reward already is the wanted one. Fields the service
// ignores in a reward's current setup (a prompt without user input, a limit
// that is switched off, a colour one side leaves to the default) do not count.
bool same_reward(const CustomRewardDefinition &a, const CustomRewardDefinition &b);

Json reward_create_body(const CustomRewardDefinition &reward);

// Throws the JSON layer's errors on any missing or mistyped member.
ExistingRewards read_existing_rewards(JsonBase &answer);

} // namespace GlimraSDK
