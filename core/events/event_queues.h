#pragma once

#include <stdexcept>
#include <string_view>

#include "glimra/api/glimra_sdk_api.h"
#include "api/lifeline.h"
#include "api/log.h"
#include "events/event_queue_set.gen.h"
#include "events/subscription_registry.h"
#include "json/json.h"

namespace GlimraSDK {

// The event streams of every kind: opening and closing them (with their subscriptions), waiting
// on them, and copying each decoded event to every open stream of its kind.
class EventQueues {
public:
    EventQueues(Lifeline &life, const Log &log, SubscriptionRegistry &registry) :
            life_(life),
            log_(log),
            registry_(registry) {}

    void subscribe_to_event_stream(const EventStreamRequest &request, Resolve<EventStreamDesc> resolve, Reject reject);
    void close_event_stream(const EventStreamDesc &desc, ResolveNothing resolve, Reject reject);

    // The next event of the stream that `desc` names, which must be of `kind`, whose events wait in `queue`.
    template <class T>
    void wait_for_event(MulticastEventQueue<T> EventQueueSet::*queue, EventStreamKind kind, const EventStreamDesc &desc,
            Resolve<T> &&resolve, Reject &&reject) {
        Lifeline::Lock lock(life_.mutex());
        if (desc.kind != kind) {
            reject(std::runtime_error("wrong type of subscription for this function"));
            return;
        }
        MulticastEventQueue<T> &events = queues_.*queue;
        if (!events.has_stream(desc.token)) {
            reject(std::runtime_error("stream is closed (or key is just invalid)"));
            return;
        }
        events.next_event(desc.token, std::move(resolve), std::move(reject));
    }

    // False for a notification that feeds no stream.
    bool push_notification(std::string_view type, JsonBase &payload) {
        return queues_.push_notification(type, payload);
    }

    // Forgets every waiting callback without calling it; the streams stay open.
    void drop_waiters();

private:
    // What tells the log that a stream of `kind` drops events.
    StreamFullHandler warn_when_full(EventStreamKind kind);

    Lifeline &life_;
    const Log &log_;
    SubscriptionRegistry &registry_;
    EventQueueSet queues_{[this](EventStreamKind kind) { return warn_when_full(kind); }};
};

} // namespace GlimraSDK
