#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "../rest/custom_reward_records.h"
#include "glimra/events/event_stream_kind.gen.h"

namespace GlimraSDK {

// Where the live-event session stands. Connecting is the first attempt after a login;
// Reconnecting is every attempt after a lost or refused connection.
enum class ConnectionState : uint8_t {
    Disconnected = 0,
    Connecting = 1,
    Connected = 2,
    Reconnecting = 3,
};

enum class CrowdSurgeContributionType : uint8_t {
    Bits = 0,
    Subscription = 1,
    Other = 2,
};

struct EventStreamRequest {
    EventStreamKind kind = EventStreamKind::Subscription;
};

// Tokens are counted per kind, so a stream is only identified by both.
struct EventStreamDesc {
    EventStreamKind kind = EventStreamKind::Subscription;
    int32_t token = 0;
};

} // namespace GlimraSDK

// The records of the kinds of events.
#include "glimra/events/event_records.gen.h"
