#pragma once

#include "api/log.h"
#include "events/event_queues.h"
#include "events/polls_and_predictions.h"
#include "json/json.h"
#include "rest/own_channel.h"

namespace GlimraSDK {

// Hands each notification to whoever reads its type: the event queues, the poll and prediction
// updates, or the own channel's caches.
class NotificationDispatcher {
public:
    NotificationDispatcher(const Log &log, EventQueues &queues, PollsAndPredictions &polls, OwnChannel &own_channel) :
            log_(log),
            queues_(queues),
            polls_(polls),
            own_channel_(own_channel) {}

    void dispatch(JsonBase &payload);

private:
    const Log &log_;
    EventQueues &queues_;
    PollsAndPredictions &polls_;
    OwnChannel &own_channel_;
};

} // namespace GlimraSDK
