#pragma once

#include <cstdint>
#include <string>
#include <utility>

namespace GlimraSDK {

// Every (type, condition) the library can register with the service.
enum class SubscriptionType : uint8_t {
#include "events/subscription_types.gen.inc"
};

struct SubscriptionDescriptor {
    std::u16string type;
    std::u16string version;
    // The condition field that carries the logged-in user's id.
    std::string condition_key;
    // The session this entry was last registered (or deleted) for.
    std::u16string registered_session;
    std::u16string subscription_id;
    uint32_t reference_count = 0;
};

using SubscriptionKey = std::pair<std::u16string, std::string>;

const SubscriptionDescriptor &subscription_descriptor(SubscriptionType which);

inline SubscriptionKey key_of(const SubscriptionDescriptor &descriptor) {
    return {descriptor.type, descriptor.condition_key};
}

} // namespace GlimraSDK
