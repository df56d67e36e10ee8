/*
 * Builds the table of subscription descriptors once, on first use, from the generated notification
 * types, and looks entries up by enum value. The entries are templates with no session, id or
 * references; the registry copies one before counting on it.
 */
#include "events/subscription_descriptors.h"

#include <string_view>
#include <utility>
#include <vector>

#include "glimra/events/notification_types.gen.h"

namespace GlimraSDK {

namespace {

// Widens char by char, which is right for ASCII only.
std::u16string utf16(std::string_view ascii) {
    return std::u16string(ascii.begin(), ascii.end());
}

// In the order of SubscriptionType, which is the order of notification_types.
const std::vector<SubscriptionDescriptor> &descriptors() {
    static const std::vector<SubscriptionDescriptor> all = [] {
        std::vector<SubscriptionDescriptor> made;
        for (const NotificationType &notification : notification_types) {
            SubscriptionDescriptor descriptor;
            descriptor.type = utf16(notification.type);
            descriptor.version = utf16(notification.version);
            descriptor.condition_key = notification.condition_key;
            made.push_back(std::move(descriptor));
        }
        return made;
    }();
    return all;
}

} // namespace

const SubscriptionDescriptor &subscription_descriptor(SubscriptionType which) {
    // The enum value is the index, so a value past the table throws std::out_of_range.
    return descriptors().at(static_cast<size_t>(which));
}

} // namespace GlimraSDK
