#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace GlimraSDK {

// 8-bit and open: an end request may carry any value from a script, and
// anything but the three final states is refused there.
enum class PredictionStatus : uint8_t {
    Active = 0,
    Locked = 1,
    Resolved = 2,
    Canceled = 3,
};

struct PredictionDefinition {
    std::u16string title;
    std::vector<std::u16string> outcomes;
    int32_t duration = 0; // seconds until the prediction locks
};

struct PredictionOutcome {
    std::u16string id;
    std::u16string title;
    int64_t users = 0;
    int64_t channel_points = 0;
    std::u16string color;
};

struct PredictionInfo {
    std::u16string id;
    std::u16string broadcaster_id;
    std::u16string title;
    // Never filled from live updates, only from the service's answers.
    std::u16string winning_outcome_id;
    std::vector<PredictionOutcome> outcomes;
    PredictionStatus status = PredictionStatus::Active;
    std::u16string created_at;
    std::u16string ended_at;
    // While active, the time at which it will lock.
    std::u16string locked_at;
};

struct EndPredictionRequest {
    std::u16string broadcaster_id;
    std::u16string prediction_id;
    PredictionStatus status = PredictionStatus::Active;
    // Sent even when empty; only a resolve needs it.
    std::u16string winning_outcome_id;
};

} // namespace GlimraSDK
