/*
 * Supplies millisecond ticks from Godot's Time singleton; with GLIMRA_TEST_HOOKS, tests can switch
 * to a clock that moves only when advanced.
 */
#include "platform/engine_clock.h"

#include <godot_cpp/classes/time.hpp>

#ifdef GLIMRA_TEST_HOOKS
#include <algorithm>
#endif

namespace GlimraGodot {

namespace {

int64_t real_ticks_msec() {
	return static_cast<int64_t>(godot::Time::get_singleton()->get_ticks_msec());
}

#ifdef GLIMRA_TEST_HOOKS
bool manual = false;
int64_t manual_msec = 0;
// Added to the engine's reading once a manual clock ran ahead of it.
int64_t skipped_msec = 0;
#endif

} // namespace

int64_t engine_ticks_msec() {
#ifdef GLIMRA_TEST_HOOKS
	return manual ? manual_msec : real_ticks_msec() + skipped_msec;
#else
	return real_ticks_msec();
#endif
}

#ifdef GLIMRA_TEST_HOOKS
void use_manual_clock() {
	if (manual) {
		return;
	}
	// Read before the flag is set, since engine_ticks_msec() would otherwise return the old manual
	// value.
	manual_msec = engine_ticks_msec();
	manual = true;
}

void advance_manual_clock(int64_t p_msec) {
	manual_msec += p_msec;
}

bool is_clock_manual() {
	return manual;
}

void use_real_clock() {
	if (!manual) {
		return;
	}
	// Keeps time from jumping back: manual 9000 against real 5000 stores 4000, so readings go on
	// from 9000. A smaller lead later leaves the 4000 in place.
	skipped_msec = std::max(skipped_msec, manual_msec - real_ticks_msec());
	manual = false;
}
#endif

} // namespace GlimraGodot
