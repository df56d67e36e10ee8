#pragma once

#include <cstdint>

namespace GlimraSDK {

// The levels of the core's log lines; the platform layer's log() receives them as their numbers.
enum class LogLevel : uint8_t {
    Debug = 0,
    Info = 1,
    Warning = 2,
    Error = 3,
};

} // namespace GlimraSDK
