#pragma once

namespace GlimraSDK {

// The API object's state for users, streams, channel operations, drops and rewards.
struct RestMembers {};

} // namespace GlimraSDK
