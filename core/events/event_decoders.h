#pragma once

#include "glimra/events/event_records.h"
#include "json/json.h"

namespace GlimraSDK {

// Each reads the notification's "event" object and throws the JSON layer's
// error for a missing or mistyped field, so a bad notification reaches no stream.
#include "events/event_decoders.gen.inc"

} // namespace GlimraSDK
