#pragma once

namespace GlimraSDK {

// The API object's state for the event session, subscriptions, queues, polls and predictions.
struct EventMembers {};

} // namespace GlimraSDK
