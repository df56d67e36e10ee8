#pragma once

#include "events/event_records.h"
#include "json/json.h"

namespace GlimraSDK {

// Each reads the notification's "event" object and throws the JSON layer's
// error for a missing or mistyped field, so a bad notification reaches no stream.
ChannelSubscribeEvent decode_channel_subscribe(JsonBase &event);
ChannelSubscribeEvent decode_subscription_message(JsonBase &event);
ChannelFollowEvent decode_channel_follow(JsonBase &event);
ChannelCheerEvent decode_channel_cheer(JsonBase &event);
ChannelRaidEvent decode_channel_raid(JsonBase &event);
CustomRewardEvent decode_custom_reward(JsonBase &event);
CrowdSurgeEvent decode_crowd_surge_progress(JsonBase &event);
CrowdSurgeEvent decode_crowd_surge_end(JsonBase &event);

} // namespace GlimraSDK
