#pragma once

#include <map>
#include <string>
#include <vector>

#include "api/lifeline.h"
#include "api/log.h"
#include "api/logged_in_pipeline.h"
#include "events/event_session.h"
#include "events/subscription_descriptors.h"
#include "rest/own_channel.h"

namespace GlimraSDK {

// Which event types are wanted (reference counts) and the one-at-a-time pump that registers
// them with the service for the current session.
class SubscriptionRegistry {
public:
    SubscriptionRegistry(Lifeline &life, const Log &log, LoggedInPipeline &pipeline, OwnChannel &own_channel,
            EventSession &session);

    // Feed the user and stream caches; never released.
    void acquire_builtin_subscriptions();
    // A holder's types are counted together before the pump runs, so they
    // are sent in table order.
    void acquire_subscriptions(const std::vector<SubscriptionType> &types);
    void release_subscriptions(const std::vector<SubscriptionType> &types);
    void kick_registration();

private:
    void acquire_subscription(SubscriptionType which);
    void release_subscription(SubscriptionType which);
    void pump_registration(const std::u16string &user_id);
    void on_registration_answer(const SubscriptionKey &key, const std::u16string &user_id,
            const std::u16string &session_to_record, const WebRequestResult &result);

    Lifeline &life_;
    const Log &log_;
    LoggedInPipeline &pipeline_;
    OwnChannel &own_channel_;
    EventSession &session_;

    // Entries are never removed.
    std::map<SubscriptionKey, SubscriptionDescriptor> subscriptions_;
    bool registration_in_flight_ = false;
};

} // namespace GlimraSDK
