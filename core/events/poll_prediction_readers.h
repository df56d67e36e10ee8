#pragma once

#include <string_view>

#include "json/json.h"
#include "glimra/rest/poll_records.h"
#include "glimra/rest/prediction_records.h"

namespace GlimraSDK {

// Service answers are read tolerantly: reading stops at the first problem and
// what was read so far is the result.
PollInfo read_poll_answer(std::u16string_view body);
PredictionInfo read_prediction_answer(std::u16string_view body);

// Poll notifications are tolerant as well; is_end tells the end event apart.
PollInfo read_poll_event(JsonBase &payload, bool is_end);

enum class PredictionEventKind { Progress, Lock, End };

// Prediction notifications are strict: any problem throws and nothing is delivered.
PredictionInfo read_prediction_event(JsonBase &payload, PredictionEventKind kind);

} // namespace GlimraSDK
