/*
 * Asks whether the logged-in user subscribes to a given broadcaster. The check waits for the own
 * user, then queues a request with both ids and turns the answer into a
 * UserSubscriptionCheckResult. "Not subscribed" is a normal result and goes to resolve, not to
 * reject.
 */
#include "api/catch_resolve_result.h"
#include "glimra/api/endpoints.h"
#include "rest/channel_operations.h"
#include "rest/query_parameters.h"

namespace GlimraSDK {

void ChannelOperations::check_user_subscription(std::u16string_view broadcaster_id,
        Resolve<UserSubscriptionCheckResult> resolve, Reject reject) {
    Lifeline::Lock lock(life_.mutex());
    // broadcaster_id is copied into the step, which may run only after the caller's view has gone.
    own_channel_.with_own_user(
            [this, broadcaster_id = std::u16string(broadcaster_id),
                    resolve = CatchResolveResult<UserSubscriptionCheckResult>(std::move(resolve), reject),
                    reject](const UserInfo &user) {
                std::u16string path(Endpoints::Paths::user_subscriptions);
                append_parameter(path, u'?', u"broadcaster_id", broadcaster_id);
                append_parameter(path, u'&', u"user_id", user.channel_id);
                pipeline_.run(
                        std::make_shared<LoggedInApiCall>(Endpoints::api_url(path)),
                        [this, resolve](const WebRequestResult &result) {
                            Lifeline::Lock lock(life_.mutex());
                            // 404 is the service's way of saying "not subscribed".
                            UserSubscriptionCheckResult check;
                            // On a 404 the body is not parsed and check goes out as it was
                            // constructed, with no tier or gifter set.
                            if (result.status != 404) {
                                Json answer(text_of(result.body));
                                JsonRef subscription = answer.at("data").at(size_t{0});
                                check.is_subscribed = true;
                                check.is_gift = subscription.at("is_gift").as_bool();
                                check.tier = subscription.at("tier").as_u16string();
                                // The gifter fields are read only for a gift, so an ordinary
                                // subscription does not depend on their being in the answer.
                                if (check.is_gift) {
                                    check.gifter_login = subscription.at("gifter_login").as_u16string();
                                    check.gifter_name = subscription.at("gifter_name").as_u16string();
                                }
                            }
                            resolve(check);
                        },
                        reject);
            },
            reject);
}

} // namespace GlimraSDK
