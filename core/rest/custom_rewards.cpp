/*
 * Brings the service's custom rewards in line with the list the game wants. replace_custom_rewards
 * stores the list and starts a loop: run_reward_loop obtains the cached list, fetching it if
 * needed, and reward_loop_step sends one change and returns to run_reward_loop on its answer. When
 * no difference is left, the waiting callers are resolved; a failure rejects them and drops the
 * cache. The wanted list, the cache and the waiting callers are shared by these methods under the
 * lifeline's mutex.
 */
#include <algorithm>

#include "glimra/api/endpoints.h"
#include "rest/custom_rewards.h"
#include "glimra/json/utf.h"
#include "rest/custom_reward_definitions.h"
#include "rest/query_parameters.h"

// The rewards are synchronised declaratively: each step compares the wanted
// list with the cached copy of the service's list and sends at most one
// delete or create, and the next step starts from its answer.
namespace GlimraSDK {

namespace {

std::u16string rewards_path(const std::u16string &broadcaster_id) {
    std::u16string path(Endpoints::Paths::custom_rewards);
    append_parameter(path, u'?', u"broadcaster_id", broadcaster_id);
    return path;
}

} // namespace

void CustomRewards::replace_custom_rewards(const CustomRewardList &rewards, Resolve<VoidResult> resolve,
        Reject reject) {
    Lifeline::Lock lock(life_.mutex());
    // A running loop picks the new list up at its next step.
    wanted_rewards_ = rewards.rewards;
    // Calls made while a loop is running join it and share its outcome. Just the first caller
    // starts a loop, which keeps two loops from editing the cached list at once.
    const bool first_waiter = replace_completion_.when_settled(std::move(resolve), std::move(reject));
    if (!first_waiter) {
        return;
    }
    own_channel_.when_own_user_ready([this](const UserInfo &user) {
        // Must be set before the loop starts, because the listing, delete and create paths are all
        // built from it.
        reward_broadcaster_id_ = user.channel_id;
        run_reward_loop();
    });
}

void CustomRewards::run_reward_loop() {
    Lifeline::Lock lock(life_.mutex());
    // With a list already cached, the step runs on it and no listing is sent. Otherwise the first
    // waiter sends the listing, and its answer starts the step.
    const bool first_waiter = existing_rewards_.when_settled(
            [this](const std::shared_ptr<ExistingRewards> &existing) { reward_loop_step(existing); },
            [this](const std::exception &error) { fail_reward_loop(error); });
    if (!first_waiter) {
        return;
    }
    // Restricts the listing to rewards this application may manage. The step deletes whatever it
    // finds in the list and does not want, so rewards made elsewhere must not appear in it.
    std::u16string path = std::u16string(Endpoints::Paths::custom_rewards) + u"?only_manageable_rewards=true";
    append_parameter(path, u'&', u"broadcaster_id", reward_broadcaster_id_);
    pipeline_.run(
            std::make_shared<LoggedInApiCall>(Endpoints::api_url(path)),
            [this](const WebRequestResult &result) {
                Json answer(text_of(result.body));
                auto existing = std::make_shared<ExistingRewards>(read_existing_rewards(answer));
                Lifeline::Lock lock(life_.mutex());
                existing_rewards_.resolve(std::move(existing));
            },
            [this](const std::exception &error) {
                Lifeline::Lock lock(life_.mutex());
                existing_rewards_.reject(error);
                existing_rewards_.reset();
            });
}

// Deletes come before creates. If the service holds A and B and the game wants B and C, the first
// step deletes A, the second creates C and the third finds no difference and finishes. A reward
// with a changed cost matches neither way, so its old form is deleted and the new one created.
void CustomRewards::reward_loop_step(std::shared_ptr<ExistingRewards> existing) {
    Lifeline::Lock lock(life_.mutex());
    log_.write(LogLevel::Debug, "[CP] In CP loop");
    const auto &wanted = wanted_rewards_;

    const auto unwanted = std::find_if(existing->begin(), existing->end(), [&](const auto &pair) {
        return std::none_of(wanted.begin(), wanted.end(),
                [&](const CustomRewardDefinition &reward) { return same_reward(pair.second, reward); });
    });
    if (unwanted != existing->end()) {
        log_.write(LogLevel::Debug, "[CP] Deleting %s", utf16_to_utf8(unwanted->second.title));
        std::u16string path = rewards_path(reward_broadcaster_id_);
        append_parameter(path, u'&', u"id", unwanted->first);
        // Erased before the answer arrives, and after the path has taken the id, since the erase
        // invalidates the iterator. Should the delete fail, fail_reward_loop drops the whole
        // cache, so the early erase does not survive it.
        existing->erase(unwanted);
        auto call = std::make_shared<LoggedInApiCall>(Endpoints::api_url(path));
        call->verb = RequestVerb::DELETE;
        // Any answer passed on, 404 included, means the reward is gone.
        pipeline_.run(
                call, [this](const WebRequestResult &) { run_reward_loop(); },
                [this](const std::exception &error) { fail_reward_loop(error); });
        return;
    }

    // A wanted reward listed twice is created once: after the first create, the cached entry
    // matches both copies.
    const auto missing = std::find_if(wanted.begin(), wanted.end(), [&](const CustomRewardDefinition &reward) {
        return std::none_of(existing->begin(), existing->end(),
                [&](const auto &pair) { return same_reward(pair.second, reward); });
    });
    if (missing != wanted.end()) {
        log_.write(LogLevel::Debug, "[CP] Creating %s", utf16_to_utf8(missing->title));
        pipeline_.run(
                std::make_shared<LoggedInApiCall>(Endpoints::api_url(rewards_path(reward_broadcaster_id_)),
                        reward_create_body(*missing).to_u16string(), RequestVerb::POST),
                [this, existing, created = *missing](const WebRequestResult &result) {
                    // run_reward_loop locks again while this is held, so the mutex has to allow
                    // the same thread in twice.
                    Lifeline::Lock lock(life_.mutex());
                    Json answer(text_of(result.body));
                    // Caches the definition that was asked for, under the id the service gave it.
                    // It therefore matches its wanted entry in the next step and is not created
                    // again. The copy was taken when sending, because wanted_rewards_ may have
                    // been replaced since.
                    existing->emplace_back(answer.at("data").at(size_t{0}).at("id").as_u16string(), created);
                    run_reward_loop();
                },
                [this](const std::exception &error) { fail_reward_loop(error); });
        return;
    }

    log_.write(LogLevel::Debug, "[CP] Over and out!");
    // Taken out first, so that a caller who calls again from its callback
    // waits for a loop of its own instead of sharing this outcome.
    DeferredResult<VoidResult> completion = std::move(replace_completion_);
    replace_completion_ = DeferredResult<VoidResult>();
    completion.resolve(VoidResult{});
}

// Shared end for a failed listing, delete or create. One failure ends the loop for each caller
// waiting on it; nothing is retried here, and changes already made on the service stay.
void CustomRewards::fail_reward_loop(const std::exception &error) {
    log_.write(LogLevel::Debug, "[CP] FAILURE !!!");
    Lifeline::Lock lock(life_.mutex());
    // The cache goes first, so that a call made from a reject lists again.
    existing_rewards_.reset();
    DeferredResult<VoidResult> completion = std::move(replace_completion_);
    replace_completion_ = DeferredResult<VoidResult>();
    completion.reject(error);
}

// Touches the cache alone; the wanted list stays stored.
void CustomRewards::forget_login() {
    Lifeline::Lock lock(life_.mutex());
    existing_rewards_.reset();
}

void CustomRewards::drop_waiters() {
    Lifeline::Lock lock(life_.mutex());
    replace_completion_.drop_waiters();
    existing_rewards_.drop_waiters();
}

} // namespace GlimraSDK
