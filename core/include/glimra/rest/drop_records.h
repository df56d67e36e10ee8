#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace GlimraSDK {

// Kept 8-bit and open: scripts may hand in any value, and the service may
// send a state we do not know, which reads as Unknown.
enum class DropFulfillmentStatus : uint8_t {
    Unknown = 0,
    Claimed = 1,
    Fulfilled = 2,
};

struct DropEntitlementQuery {
    // Empty matches every game.
    std::u16string game_id;
    // Unknown matches every status.
    DropFulfillmentStatus fulfillment_status = DropFulfillmentStatus::Unknown;
};

struct DropEntitlement {
    std::u16string id;
    std::u16string benefit_id;
    std::u16string timestamp;
    std::u16string user_id;
    std::u16string game_id;
    DropFulfillmentStatus fulfillment_status = DropFulfillmentStatus::Unknown;
    std::u16string last_updated;
};

struct DropEntitlementList {
    std::vector<DropEntitlement> entitlements;
};

// Mirrored by a script record; the operation itself takes the id list.
struct FulfillDropEntitlementsRequest {
    std::vector<std::u16string> entitlement_ids;
};

} // namespace GlimraSDK
