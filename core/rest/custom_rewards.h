#pragma once

#include <memory>
#include <string>
#include <vector>

#include "api/deferred_result.h"
#include "api/lifeline.h"
#include "api/log.h"
#include "api/logged_in_pipeline.h"
#include "rest/custom_reward_definitions.h"
#include "rest/own_channel.h"

namespace GlimraSDK {

// The game's custom rewards, kept in line with the wanted list one request at a time, and the
// resolution of their redemptions.
class CustomRewards {
public:
    CustomRewards(Lifeline &life, const Log &log, LoggedInPipeline &pipeline, OwnChannel &own_channel) :
            life_(life),
            log_(log),
            pipeline_(pipeline),
            own_channel_(own_channel) {}

    void replace_custom_rewards(const CustomRewardList &rewards, Resolve<VoidResult> resolve, Reject reject);
    void resolve_custom_reward(const CustomRewardResolveRequest &request, Resolve<VoidResult> resolve, Reject reject);

    // The cached list belonged to the user who logged out.
    void forget_login();
    // Forgets every waiting callback without calling it.
    void drop_waiters();

private:
    void run_reward_loop();
    void reward_loop_step(std::shared_ptr<ExistingRewards> existing);
    void fail_reward_loop(const std::exception &error);

    Lifeline &life_;
    const Log &log_;
    LoggedInPipeline &pipeline_;
    OwnChannel &own_channel_;

    std::vector<CustomRewardDefinition> wanted_rewards_;
    DeferredResult<VoidResult> replace_completion_;
    // Shared so the loop edits the cached list in place.
    DeferredResult<std::shared_ptr<ExistingRewards>> existing_rewards_;
    std::u16string reward_broadcaster_id_;
};

} // namespace GlimraSDK
