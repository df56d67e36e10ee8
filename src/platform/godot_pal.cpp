/*
 * Runs the layer's frame step, its shutdown and its timers. pump() steps timers first, then HTTP
 * jobs, then sockets, so a request started by a timer's callback gets its first step in the same
 * frame. Shutting down drops what is pending without calling it back, and the flag it sets stops
 * later work.
 */
#include "godot_pal.h"

#include <algorithm>

#include "glimra/pal/callback_rule.h"
#include "platform/engine_clock.h"
#include "platform/simulator_hosts.h"
#include "string_conversion.h"
#include "testing/contacted_urls.h"

namespace GlimraGodot {

using GlimraSDK::PAL::deliver_success;

godot::String GodotPAL::routed_url(std::u16string_view p_url) const {
	const godot::String url = to_godot_string(p_url);
	const godot::String routed = simulator_port != 0 ? to_simulator_host(url, simulator_port) : url;
	note_contacted_url(routed);
	return routed;
}

GodotPAL::~GodotPAL() {
	shut_down();
}

void GodotPAL::shut_down() {
	is_shut_down = true;
	for (auto &entry : sockets) {
		entry.second->peer->close(1000, godot::String());
	}
	sockets.clear();
	closing_peers.clear();
	http_jobs.clear();
	timers.clear();
}

void GodotPAL::pump() {
	if (is_shut_down) {
		return;
	}
	// Callbacks may drop the last outside reference to this layer.
	const std::shared_ptr<GodotPAL> keep_alive = shared_from_this();
	// One reading of the clock a frame: timers and socket deadlines are measured in frames anyway.
	const int64_t now = engine_ticks_msec();
	pump_timers(now);
	pump_http_jobs();
	pump_sockets(now);
}

std::chrono::steady_clock::time_point GodotPAL::steady_now() const {
	return std::chrono::steady_clock::time_point(std::chrono::milliseconds(engine_ticks_msec()));
}

void GodotPAL::delayed_call(int32_t p_delay_ms, std::function<void()> p_on_fire,
		GlimraSDK::PAL::FailureCallback p_on_error) {
	if (is_shut_down) {
		return;
	}
	// A delay below 1, negative ones included, becomes 0: the timer fires from a pump, not inside
	// this call.
	const int64_t delay = p_delay_ms < 1 ? 0 : p_delay_ms;
	timers.push_back(TimerEntry{ engine_ticks_msec() + delay, timer_sequence++, std::move(p_on_fire), std::move(p_on_error) });
}

void GodotPAL::pump_timers(int64_t p_now) {
	// Most frames nothing is due: they leave the timers as they are.
	if (std::none_of(timers.begin(), timers.end(), [p_now](const TimerEntry &timer) { return timer.deadline_msec <= p_now; })) {
		return;
	}
	std::vector<TimerEntry> due;
	std::vector<TimerEntry> waiting;
	for (TimerEntry &timer : timers) {
		(timer.deadline_msec <= p_now ? due : waiting).push_back(std::move(timer));
	}
	// The waiting timers go back before any callback runs, so a timer added by a callback joins
	// the live list and waits for a later pump, even with delay 0.
	timers = std::move(waiting);
	// Deadlines 120, 100, 100 with sequences 0, 1, 2 fire in the order 1, 2, 0.
	std::sort(due.begin(), due.end(), [](const TimerEntry &a, const TimerEntry &b) {
		return a.deadline_msec != b.deadline_msec ? a.deadline_msec < b.deadline_msec : a.sequence < b.sequence;
	});
	for (TimerEntry &timer : due) {
		// An earlier callback may have shut the layer down.
		if (is_shut_down) {
			return;
		}
		deliver_success(timer.on_fire, timer.on_error);
	}
}

} // namespace GlimraGodot
