#pragma once

#include <cstdint>
#include <functional>

namespace GlimraSDK {

// Delays for a loop that retries for as long as the service fails. The ceiling starts at a second
// and doubles after each failure up to a minute; each delay is drawn evenly from zero to the
// ceiling (full jitter), so clients that failed together do not come back together.
class Backoff {
public:
    // A whole number from 0 to `ceiling_ms`, both included.
    using Draw = std::function<int32_t(int32_t ceiling_ms)>;

    static constexpr int32_t first_ceiling_ms = 1000;
    static constexpr int32_t ceiling_cap_ms = 60000;

    int32_t next_delay_ms();
    // After a success the next failure starts from the first ceiling again.
    void reset() { ceiling_ms_ = first_ceiling_ms; }

private:
    int32_t ceiling_ms_ = first_ceiling_ms;
};

// Every backoff draws here, so tests can make the delays predictable; an empty function restores
// the random draw.
void set_backoff_draw(Backoff::Draw draw);

} // namespace GlimraSDK
