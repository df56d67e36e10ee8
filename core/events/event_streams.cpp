#include <stdexcept>
#include <string>
#include <vector>

#include "events/event_queues.h"

namespace GlimraSDK {

namespace {

// The subscription types each kind of stream needs, by kind.
const std::vector<SubscriptionType> &subscriptions_of(EventStreamKind kind) {
    static const std::vector<SubscriptionType> kinds[] = {
            {SubscriptionType::ChannelSubscribe},
            {SubscriptionType::ChannelFollow},
            {SubscriptionType::ChannelCheer},
            {SubscriptionType::RedemptionAdd, SubscriptionType::RedemptionUpdate},
            {SubscriptionType::CrowdSurgeProgress, SubscriptionType::CrowdSurgeEnd},
            {SubscriptionType::ChannelRaidTo, SubscriptionType::ChannelRaidFrom},
    };
    const auto index = static_cast<size_t>(kind);
    if (index >= std::size(kinds)) {
        throw std::out_of_range("unknown event stream kind " + std::to_string(index));
    }
    return kinds[index];
}

template <class T>
void wait_for_event(MulticastEventQueue<T> &queue, EventStreamKind kind, const EventStreamDesc &desc,
        Resolve<T> &&resolve, Reject &&reject) {
    if (desc.kind != kind) {
        reject(std::runtime_error("wrong type of subscription for this function"));
        return;
    }
    if (!queue.has_stream(desc.token)) {
        reject(std::runtime_error("stream is closed (or key is just invalid)"));
        return;
    }
    queue.next_event(desc.token, std::move(resolve), std::move(reject));
}

} // namespace

void EventQueues::subscribe_to_event_stream(const EventStreamRequest &request, Resolve<EventStreamDesc> resolve,
        Reject) {
    Lifeline::Lock lock(life_.mutex());
    const std::vector<SubscriptionType> &subscriptions = subscriptions_of(request.kind);
    registry_.acquire_subscriptions(subscriptions);
    const int32_t token = queue_of(request.kind).open_stream();
    resolve(EventStreamDesc{request.kind, token});
}

void EventQueues::close_event_stream(const EventStreamDesc &desc, ResolveNothing resolve, Reject) {
    Lifeline::Lock lock(life_.mutex());
    const std::vector<SubscriptionType> &subscriptions = subscriptions_of(desc.kind);
    // Only once per stream: a second close would take the references of another stream of the kind.
    if (queue_of(desc.kind).close_stream(desc.token)) {
        registry_.release_subscriptions(subscriptions);
    }
    resolve();
}

void EventQueues::wait_for_channel_subscribe_event(const EventStreamDesc &desc,
        Resolve<ChannelSubscribeEvent> &&resolve, Reject &&reject) {
    Lifeline::Lock lock(life_.mutex());
    wait_for_event(subscribe_events_, EventStreamKind::Subscription, desc, std::move(resolve), std::move(reject));
}

void EventQueues::wait_for_channel_follow_event(const EventStreamDesc &desc, Resolve<ChannelFollowEvent> &&resolve,
        Reject &&reject) {
    Lifeline::Lock lock(life_.mutex());
    wait_for_event(follow_events_, EventStreamKind::Follower, desc, std::move(resolve), std::move(reject));
}

void EventQueues::wait_for_channel_cheer_event(const EventStreamDesc &desc, Resolve<ChannelCheerEvent> &&resolve,
        Reject &&reject) {
    Lifeline::Lock lock(life_.mutex());
    wait_for_event(cheer_events_, EventStreamKind::Cheer, desc, std::move(resolve), std::move(reject));
}

void EventQueues::wait_for_custom_reward_event(const EventStreamDesc &desc, Resolve<CustomRewardEvent> &&resolve,
        Reject &&reject) {
    Lifeline::Lock lock(life_.mutex());
    wait_for_event(custom_reward_events_, EventStreamKind::CustomRewardRedemption, desc, std::move(resolve),
            std::move(reject));
}

void EventQueues::wait_for_crowd_surge_event(const EventStreamDesc &desc, Resolve<CrowdSurgeEvent> &&resolve,
        Reject &&reject) {
    Lifeline::Lock lock(life_.mutex());
    wait_for_event(crowd_surge_events_, EventStreamKind::CrowdSurge, desc, std::move(resolve), std::move(reject));
}

void EventQueues::wait_for_channel_raid_event(const EventStreamDesc &desc, Resolve<ChannelRaidEvent> &&resolve,
        Reject &&reject) {
    Lifeline::Lock lock(life_.mutex());
    wait_for_event(raid_events_, EventStreamKind::ChannelRaid, desc, std::move(resolve), std::move(reject));
}

IMulticastEventQueue &EventQueues::queue_of(EventStreamKind kind) {
    switch (kind) {
        case EventStreamKind::Subscription:
            return subscribe_events_;
        case EventStreamKind::Follower:
            return follow_events_;
        case EventStreamKind::Cheer:
            return cheer_events_;
        case EventStreamKind::CustomRewardRedemption:
            return custom_reward_events_;
        case EventStreamKind::CrowdSurge:
            return crowd_surge_events_;
        case EventStreamKind::ChannelRaid:
            return raid_events_;
    }
    throw std::out_of_range("unknown event stream kind " + std::to_string(static_cast<size_t>(kind)));
}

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
    subscribe_events_.drop_waiters();
    follow_events_.drop_waiters();
    cheer_events_.drop_waiters();
    custom_reward_events_.drop_waiters();
    crowd_surge_events_.drop_waiters();
    raid_events_.drop_waiters();
}

} // namespace GlimraSDK
