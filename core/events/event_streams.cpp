#include <stdexcept>
#include <string>
#include <vector>

#include "api/glimra_sdk_api_impl.h"

namespace GlimraSDK {

namespace {

struct KindEntry {
    std::vector<SubscriptionType> subscriptions;
    IMulticastEventQueue &(*queue)(EventMembers &);
};

const KindEntry &kind_entry(EventStreamKind kind) {
    static const KindEntry kinds[] = {
            {{SubscriptionType::ChannelSubscribe},
                    [](EventMembers &e) -> IMulticastEventQueue & { return e.subscribe_events; }},
            {{SubscriptionType::ChannelFollow}, [](EventMembers &e) -> IMulticastEventQueue & { return e.follow_events; }},
            {{SubscriptionType::ChannelCheer}, [](EventMembers &e) -> IMulticastEventQueue & { return e.cheer_events; }},
            {{SubscriptionType::RedemptionAdd, SubscriptionType::RedemptionUpdate},
                    [](EventMembers &e) -> IMulticastEventQueue & { return e.custom_reward_events; }},
            {{SubscriptionType::CrowdSurgeProgress, SubscriptionType::CrowdSurgeEnd},
                    [](EventMembers &e) -> IMulticastEventQueue & { return e.crowd_surge_events; }},
            {{SubscriptionType::ChannelRaidTo, SubscriptionType::ChannelRaidFrom},
                    [](EventMembers &e) -> IMulticastEventQueue & { return e.raid_events; }},
    };
    const auto index = static_cast<size_t>(kind);
    if (index >= std::size(kinds)) {
        throw std::out_of_range("unknown event stream kind " + std::to_string(index));
    }
    return kinds[index];
}

template <class T>
void wait_for_event(MulticastEventQueue<T> &queue, EventStreamKind kind, const EventStreamDesc &desc,
        Resolve<T> resolve, Reject reject) {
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

void GlimraSDKApiImpl::subscribe_to_event_stream(const EventStreamRequest &request, Resolve<EventStreamDesc> resolve,
        Reject) {
    Lock lock(api_lock_);
    const KindEntry &kind = kind_entry(request.kind);
    acquire_subscriptions(kind.subscriptions);
    const int32_t token = kind.queue(events_).open_stream();
    resolve(EventStreamDesc{request.kind, token});
}

void GlimraSDKApiImpl::close_event_stream(const EventStreamDesc &desc, ResolveNothing resolve, Reject) {
    Lock lock(api_lock_);
    const KindEntry &kind = kind_entry(desc.kind);
    // The stream's references go whether or not it is still open: an evicted
    // stream keeps them until its owner closes it.
    release_subscriptions(kind.subscriptions);
    kind.queue(events_).close_stream(desc.token);
    resolve();
}

void GlimraSDKApiImpl::wait_for_channel_subscribe_event(const EventStreamDesc &desc,
        Resolve<ChannelSubscribeEvent> resolve, Reject reject) {
    Lock lock(api_lock_);
    wait_for_event(events_.subscribe_events, EventStreamKind::Subscription, desc, std::move(resolve),
            std::move(reject));
}

void GlimraSDKApiImpl::wait_for_channel_follow_event(const EventStreamDesc &desc, Resolve<ChannelFollowEvent> resolve,
        Reject reject) {
    Lock lock(api_lock_);
    wait_for_event(events_.follow_events, EventStreamKind::Follower, desc, std::move(resolve), std::move(reject));
}

void GlimraSDKApiImpl::wait_for_channel_cheer_event(const EventStreamDesc &desc, Resolve<ChannelCheerEvent> resolve,
        Reject reject) {
    Lock lock(api_lock_);
    wait_for_event(events_.cheer_events, EventStreamKind::Cheer, desc, std::move(resolve), std::move(reject));
}

void GlimraSDKApiImpl::wait_for_custom_reward_event(const EventStreamDesc &desc, Resolve<CustomRewardEvent> resolve,
        Reject reject) {
    Lock lock(api_lock_);
    wait_for_event(events_.custom_reward_events, EventStreamKind::CustomRewardRedemption, desc, std::move(resolve),
            std::move(reject));
}

void GlimraSDKApiImpl::wait_for_crowd_surge_event(const EventStreamDesc &desc, Resolve<CrowdSurgeEvent> resolve,
        Reject reject) {
    Lock lock(api_lock_);
    wait_for_event(events_.crowd_surge_events, EventStreamKind::CrowdSurge, desc, std::move(resolve),
            std::move(reject));
}

void GlimraSDKApiImpl::wait_for_channel_raid_event(const EventStreamDesc &desc, Resolve<ChannelRaidEvent> resolve,
        Reject reject) {
    Lock lock(api_lock_);
    wait_for_event(events_.raid_events, EventStreamKind::ChannelRaid, desc, std::move(resolve), std::move(reject));
}

} // namespace GlimraSDK
