/*
 * Draws each retry delay below a doubling ceiling, using a replaceable process-wide source or,
 * when that is empty, a per-thread random engine.
 */
#include "api/backoff.h"

#include <algorithm>
#include <random>
#include <utility>

namespace GlimraSDK {

namespace {

Backoff::Draw &draw_source() {
    static Backoff::Draw source;
    return source;
}

int32_t random_draw(int32_t ceiling_ms) {
    thread_local std::mt19937 engine{std::random_device{}()};
    return std::uniform_int_distribution<int32_t>(0, ceiling_ms)(engine);
}

} // namespace

void set_backoff_draw(Backoff::Draw draw) {
    draw_source() = std::move(draw);
}

int32_t Backoff::next_delay_ms() {
    const int32_t ceiling = ceiling_ms_;
    // This call still draws from the old ceiling: 1000, 2000 and so on to 32000, then 60000
    // because 64000 is capped.
    ceiling_ms_ = std::min(ceiling * 2, ceiling_cap_ms);
    const Backoff::Draw &draw = draw_source();
    return draw ? draw(ceiling) : random_draw(ceiling);
}

} // namespace GlimraSDK
