#include "events/subscription_descriptors.h"

#include <array>

namespace GlimraSDK {

namespace {

SubscriptionDescriptor make(const char16_t *type, const char16_t *version, const char *condition_key) {
    SubscriptionDescriptor descriptor;
    descriptor.type = type;
    descriptor.version = version;
    descriptor.condition_key = condition_key;
    return descriptor;
}

// In the order of SubscriptionType.
const std::array<SubscriptionDescriptor, 19> descriptors = {
        make(u"channel.cheer", u"1", "broadcaster_user_id"),
        make(u"channel.follow", u"2", "broadcaster_user_id"),
        make(u"channel.raid", u"1", "to_broadcaster_user_id"),
        make(u"channel.raid", u"1", "from_broadcaster_user_id"),
        make(u"channel.subscription.message", u"1", "broadcaster_user_id"),
        make(u"channel.subscribe", u"1", "broadcaster_user_id"),
        make(u"channel.update", u"2", "broadcaster_user_id"),
        make(u"channel.channel_points_custom_reward_redemption.add", u"1", "broadcaster_user_id"),
        make(u"channel.channel_points_custom_reward_redemption.update", u"1", "broadcaster_user_id"),
        make(u"channel.crowd_surge.end", u"2", "broadcaster_user_id"),
        make(u"channel.crowd_surge.progress", u"2", "broadcaster_user_id"),
        make(u"channel.poll.end", u"1", "broadcaster_user_id"),
        make(u"channel.poll.progress", u"1", "broadcaster_user_id"),
        make(u"channel.prediction.end", u"1", "broadcaster_user_id"),
        make(u"channel.prediction.lock", u"1", "broadcaster_user_id"),
        make(u"channel.prediction.progress", u"1", "broadcaster_user_id"),
        make(u"stream.offline", u"1", "broadcaster_user_id"),
        make(u"stream.online", u"1", "broadcaster_user_id"),
        make(u"user.update", u"1", "user_id"),
};

} // namespace

const SubscriptionDescriptor &subscription_descriptor(SubscriptionType which) {
    return descriptors.at(static_cast<size_t>(which));
}

} // namespace GlimraSDK
