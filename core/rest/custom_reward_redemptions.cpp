/*
 * Marks one redemption of a custom reward as fulfilled or canceled. The wanted resolution is
 * translated to the service's word first, then sent as a PATCH whose query names the redemption,
 * the broadcaster and the reward. Unlike the reward list, this needs no cached state and no lookup
 * of the own user, since the request carries all three ids.
 */
#include <stdexcept>

#include "api/bad_http_response_exception.h"
#include "api/catch_resolve_result.h"
#include "glimra/api/endpoints.h"
#include "rest/custom_rewards.h"
#include "rest/query_parameters.h"

namespace GlimraSDK {

void CustomRewards::resolve_custom_reward(const CustomRewardResolveRequest &request, Resolve<VoidResult> resolve,
        Reject reject) {
    Lifeline::Lock lock(life_.mutex());
    // Set in both accepted branches; the remaining one returns, so it is not null when the body is
    // built.
    const char *status = nullptr;
    if (request.resolution == CustomRewardRedemptionState::Fulfilled) {
        status = "FULFILLED";
    } else if (request.resolution == CustomRewardRedemptionState::Canceled) {
        status = "CANCELED";
    } else {
        // Any other state is refused here, before a request is made.
        reject(std::runtime_error("Invalid resolution value"));
        return;
    }
    std::u16string path(Endpoints::Paths::custom_reward_redemptions);
    append_parameter(path, u'?', u"id", request.redemption_id);
    append_parameter(path, u'&', u"broadcaster_id", request.broadcaster_id);
    append_parameter(path, u'&', u"reward_id", request.custom_reward_id);
    Json body;
    body.set("status", status);
    pipeline_.run(
            std::make_shared<LoggedInApiCall>(Endpoints::api_url(path), body.to_u16string(), RequestVerb::PATCH),
            [resolve = CatchResolveResult<VoidResult>(std::move(resolve), reject), reject](
                    const WebRequestResult &result) {
                // An unknown redemption was not resolved.
                if (result.status == 404) {
                    reject(BadHttpResponseException::from_result(result));
                    return;
                }
                resolve(VoidResult{});
            },
            reject);
}

} // namespace GlimraSDK
