/*
 * Opens and closes event streams, pairing each with references to its kind's subscriptions:
 * opening acquires them, and the close that ends the stream releases them. Callbacks run with the
 * lifeline's lock held.
 */
#include <vector>

#include "events/event_queues.h"

namespace GlimraSDK {

void EventQueues::subscribe_to_event_stream(const EventStreamRequest &request, Resolve<EventStreamDesc> resolve,
        Reject) {
    Lifeline::Lock lock(life_.mutex());
    const std::vector<SubscriptionType> &subscriptions = subscriptions_of(request.kind);
    // Comes before the stream is opened, so if it throws, no stream is left behind without
    // subscriptions.
    registry_.acquire_subscriptions(subscriptions);
    const int32_t token = queues_.of(request.kind).open_stream();
    resolve(EventStreamDesc{request.kind, token});
}

void EventQueues::close_event_stream(const EventStreamDesc &desc, ResolveNothing resolve, Reject) {
    Lifeline::Lock lock(life_.mutex());
    const std::vector<SubscriptionType> &subscriptions = subscriptions_of(desc.kind);
    // Only once per stream: a second close would take the references of another stream of the kind.
    if (queues_.of(desc.kind).close_stream(desc.token)) {
        registry_.release_subscriptions(subscriptions);
    }
    resolve();
}

// The queue calls this once per overflow, not per dropped event. The limit is the same for every
// event type, so the int instantiation serves to name it.
StreamFullHandler EventQueues::warn_when_full(EventStreamKind kind) {
    return [this, kind](int32_t token) {
        log_.write(LogLevel::Warning,
                "[RL] Event stream (kind=%lld, token=%lld) is full with %lld unread events; newer events are dropped "
                "until it is read",
                static_cast<long long>(kind), static_cast<long long>(token),
                static_cast<long long>(MulticastEventQueue<int>::max_buffered));
    };
}

void EventQueues::drop_waiters() {
    Lifeline::Lock lock(life_.mutex());
    queues_.drop_waiters();
}

} // namespace GlimraSDK
