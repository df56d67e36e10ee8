#pragma once

#include "api/glimra_sdk_api.h"
#include "api/lifeline.h"
#include "api/log.h"
#include "events/multicast_event_queue.h"
#include "events/subscription_registry.h"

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
    void wait_for_channel_subscribe_event(const EventStreamDesc &desc, Resolve<ChannelSubscribeEvent> &&resolve,
            Reject &&reject);
    void wait_for_channel_follow_event(const EventStreamDesc &desc, Resolve<ChannelFollowEvent> &&resolve,
            Reject &&reject);
    void wait_for_channel_cheer_event(const EventStreamDesc &desc, Resolve<ChannelCheerEvent> &&resolve,
            Reject &&reject);
    void wait_for_custom_reward_event(const EventStreamDesc &desc, Resolve<CustomRewardEvent> &&resolve,
            Reject &&reject);
    void wait_for_crowd_surge_event(const EventStreamDesc &desc, Resolve<CrowdSurgeEvent> &&resolve, Reject &&reject);
    void wait_for_channel_raid_event(const EventStreamDesc &desc, Resolve<ChannelRaidEvent> &&resolve, Reject &&reject);

    void push(const ChannelSubscribeEvent &event) { subscribe_events_.push(event); }
    void push(const ChannelFollowEvent &event) { follow_events_.push(event); }
    void push(const ChannelCheerEvent &event) { cheer_events_.push(event); }
    void push(const CustomRewardEvent &event) { custom_reward_events_.push(event); }
    void push(const CrowdSurgeEvent &event) { crowd_surge_events_.push(event); }
    void push(const ChannelRaidEvent &event) { raid_events_.push(event); }

    // Forgets every waiting callback without calling it; the streams stay open.
    void drop_waiters();

private:
    IMulticastEventQueue &queue_of(EventStreamKind kind);
    // What tells the log that a stream of `kind` drops events.
    StreamFullHandler warn_when_full(EventStreamKind kind);

    Lifeline &life_;
    const Log &log_;
    SubscriptionRegistry &registry_;

    MulticastEventQueue<ChannelSubscribeEvent> subscribe_events_{warn_when_full(EventStreamKind::Subscription)};
    MulticastEventQueue<ChannelFollowEvent> follow_events_{warn_when_full(EventStreamKind::Follower)};
    MulticastEventQueue<ChannelCheerEvent> cheer_events_{warn_when_full(EventStreamKind::Cheer)};
    MulticastEventQueue<CustomRewardEvent> custom_reward_events_{
            warn_when_full(EventStreamKind::CustomRewardRedemption)};
    MulticastEventQueue<CrowdSurgeEvent> crowd_surge_events_{warn_when_full(EventStreamKind::CrowdSurge)};
    MulticastEventQueue<ChannelRaidEvent> raid_events_{warn_when_full(EventStreamKind::ChannelRaid)};
};

} // namespace GlimraSDK
