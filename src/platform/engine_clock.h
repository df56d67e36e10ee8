#pragma once

#include <cstdint>

namespace GlimraGodot {

// Milliseconds since the engine started. Every wait of the engine layer reads it: timers, request
// and receive deadlines, the sharing of recent tasks.
int64_t engine_ticks_msec();

#ifdef GLIMRA_TEST_HOOKS
// Stops the clock where it stands, so that a test steps it by hand; the core reads the same clock
// through the platform layer.
void use_manual_clock();
void advance_manual_clock(int64_t p_msec);
bool is_clock_manual();
// Lets the clock run on from where the manual one stood: it never runs backwards.
void use_real_clock();
#endif

} // namespace GlimraGodot
