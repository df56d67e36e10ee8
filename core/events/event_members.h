#pragma once

#include <chrono>
#include <cstdint>
#include <deque>
#include <map>
#include <memory>
#include <string>
#include <utility>

#include "events/event_records.h"
#include "events/multicast_event_queue.h"
#include "events/subscription_descriptors.h"
#include "events/update_registry.h"
#include "pal/websocket.h"
#include "rest/poll_records.h"
#include "rest/prediction_records.h"

namespace GlimraSDK {

// The API object's state for the event session, subscriptions, queues, polls and predictions.
struct EventMembers {
    // Session: kept across failures; the next welcome replaces id and timeout.
    std::u16string session_id;
    // A log-out starts a new generation; what an older one still has under way is ignored.
    uint64_t session_generation = 0;
    // Releasing the last reference closes the socket.
    std::shared_ptr<PAL::Websocket> current_socket;
    int32_t receive_timeout_seconds = 10;
    // Ids of the notifications of the last ten seconds, oldest first.
    std::deque<std::pair<std::chrono::steady_clock::time_point, std::u16string>> recent_message_ids;

    // Registry: entries are never removed.
    std::map<SubscriptionKey, SubscriptionDescriptor> subscriptions;
    bool registration_in_flight = false;

    MulticastEventQueue<ChannelSubscribeEvent> subscribe_events;
    MulticastEventQueue<ChannelFollowEvent> follow_events;
    MulticastEventQueue<ChannelCheerEvent> cheer_events;
    MulticastEventQueue<CustomRewardEvent> custom_reward_events;
    MulticastEventQueue<CrowdSurgeEvent> crowd_surge_events;
    MulticastEventQueue<ChannelRaidEvent> raid_events;

    UpdateRegistry<PollInfo> poll_updates;
    UpdateRegistry<PredictionInfo> prediction_updates;
};

} // namespace GlimraSDK
