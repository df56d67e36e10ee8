#pragma once

#include <chrono>
#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "api/deferred_result.h"
#include "api/deferred_value.h"
#include "api/void_result.h"
#include "rest/custom_reward_records.h"
#include "rest/user_records.h"

namespace GlimraSDK {

// The application's rewards as the service holds them, by reward id.
using ExistingRewards = std::vector<std::pair<std::u16string, CustomRewardDefinition>>;

// The API object's state for users, streams, channel operations, drops and rewards.
struct RestMembers {
    DeferredValue<UserInfo> own_user;
    // Bumped when the login is forgotten, so answers meant for the previous
    // user cannot land in the slots.
    uint64_t login_generation = 0;

    DeferredValue<StreamInfo> own_stream;
    std::chrono::steady_clock::time_point own_stream_refresh_mark{};

    std::vector<CustomRewardDefinition> wanted_rewards;
    DeferredResult<VoidResult> replace_completion;
    // Shared so the loop edits the cached list in place.
    DeferredResult<std::shared_ptr<ExistingRewards>> existing_rewards;
    std::u16string reward_broadcaster_id;
};

} // namespace GlimraSDK
