#include <algorithm>

#include "api/endpoints.h"
#include "api/glimra_sdk_api_impl.h"
#include "json/utf.h"
#include "rest/custom_reward_definitions.h"
#include "rest/query_parameters.h"

// The rewards are synchronised declaratively: each step compares the wanted
// list with the cached copy of the service's list and sends at most one
// delete or create, and the next step starts from its answer.
namespace GlimraSDK {

namespace {

std::u16string rewards_path(const std::u16string &broadcaster_id) {
    std::u16string path = u"/novra/channel_points/custom_rewards";
    append_parameter(path, u'?', u"broadcaster_id", broadcaster_id);
    return path;
}

} // namespace

void GlimraSDKApiImpl::replace_custom_rewards(const CustomRewardList &rewards, Resolve<VoidResult> resolve,
        Reject reject) {
    Lock lock(api_lock_);
    // A running loop picks the new list up at its next step.
    rest_.wanted_rewards = rewards.rewards;
    const bool first_waiter = rest_.replace_completion.when_settled(std::move(resolve), std::move(reject));
    if (!first_waiter) {
        return;
    }
    when_own_user_ready([this](const UserInfo &user) {
        rest_.reward_broadcaster_id = user.channel_id;
        run_reward_loop();
    });
}

void GlimraSDKApiImpl::run_reward_loop() {
    Lock lock(api_lock_);
    const bool first_waiter = rest_.existing_rewards.when_settled(
            [this](const std::shared_ptr<ExistingRewards> &existing) { reward_loop_step(existing); },
            [this](const std::exception &error) { fail_reward_loop(error); });
    if (!first_waiter) {
        return;
    }
    std::u16string path = u"/novra/channel_points/custom_rewards?only_manageable_rewards=true";
    append_parameter(path, u'&', u"broadcaster_id", rest_.reward_broadcaster_id);
    run_logged_in_call(std::make_shared<LoggedInApiCall>(Endpoints::api_url(path)),
            [this](const WebRequestResult &result) {
                Json answer(text_of(result.body));
                auto existing = std::make_shared<ExistingRewards>(read_existing_rewards(answer));
                Lock lock(api_lock_);
                rest_.existing_rewards.resolve(std::move(existing));
            },
            [this](const std::exception &error) {
                Lock lock(api_lock_);
                rest_.existing_rewards.reject(error);
                rest_.existing_rewards.reset();
            });
}

void GlimraSDKApiImpl::reward_loop_step(std::shared_ptr<ExistingRewards> existing) {
    Lock lock(api_lock_);
    log(0, "[CP] In CP loop");
    const auto &wanted = rest_.wanted_rewards;

    const auto unwanted = std::find_if(existing->begin(), existing->end(), [&](const auto &pair) {
        return std::none_of(wanted.begin(), wanted.end(),
                [&](const CustomRewardDefinition &reward) { return same_reward(pair.second, reward); });
    });
    if (unwanted != existing->end()) {
        log(0, "[CP] Deleting %s", utf16_to_utf8(unwanted->second.title));
        std::u16string path = rewards_path(rest_.reward_broadcaster_id);
        append_parameter(path, u'&', u"id", unwanted->first);
        existing->erase(unwanted);
        auto call = std::make_shared<LoggedInApiCall>(Endpoints::api_url(path));
        call->verb = RequestVerb::DELETE;
        // Any answer passed on, 404 included, means the reward is gone.
        run_logged_in_call(
                call, [this](const WebRequestResult &) { run_reward_loop(); },
                [this](const std::exception &error) { fail_reward_loop(error); });
        return;
    }

    const auto missing = std::find_if(wanted.begin(), wanted.end(), [&](const CustomRewardDefinition &reward) {
        return std::none_of(existing->begin(), existing->end(),
                [&](const auto &pair) { return same_reward(pair.second, reward); });
    });
    if (missing != wanted.end()) {
        log(0, "[CP] Creating %s", utf16_to_utf8(missing->title));
        run_logged_in_call(
                std::make_shared<LoggedInApiCall>(Endpoints::api_url(rewards_path(rest_.reward_broadcaster_id)),
                        reward_create_body(*missing).to_u16string(), RequestVerb::POST),
                [this, existing, created = *missing](const WebRequestResult &result) {
                    Lock lock(api_lock_);
                    Json answer(text_of(result.body));
                    existing->emplace_back(answer.at("data").at(size_t{0}).at("id").as_u16string(), created);
                    run_reward_loop();
                },
                [this](const std::exception &error) { fail_reward_loop(error); });
        return;
    }

    log(0, "[CP] Over and out!");
    // Taken out first, so that a caller who calls again from its callback
    // waits for a loop of its own instead of sharing this outcome.
    DeferredResult<VoidResult> completion = std::move(rest_.replace_completion);
    rest_.replace_completion = DeferredResult<VoidResult>();
    completion.resolve(VoidResult{});
}

void GlimraSDKApiImpl::fail_reward_loop(const std::exception &error) {
    log(0, "[CP] FAILURE !!!");
    Lock lock(api_lock_);
    // The cache goes first, so that a call made from a reject lists again.
    rest_.existing_rewards.reset();
    DeferredResult<VoidResult> completion = std::move(rest_.replace_completion);
    rest_.replace_completion = DeferredResult<VoidResult>();
    completion.reject(error);
}

} // namespace GlimraSDK
