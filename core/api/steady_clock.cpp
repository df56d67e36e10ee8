/*
 * Answers the current steady time from a replaceable source, falling back to the real clock while
 * that source is empty.
 */
#include "api/steady_clock.h"

#include <utility>

namespace GlimraSDK {

namespace {
// Built on first use, so it is ready even for a caller that runs during static initialization.
std::function<std::chrono::steady_clock::time_point()> &clock_source() {
    static std::function<std::chrono::steady_clock::time_point()> source;
    return source;
}
} // namespace

void set_steady_clock_source(std::function<std::chrono::steady_clock::time_point()> source) {
    clock_source() = std::move(source);
}

std::chrono::steady_clock::time_point steady_now() {
    const auto &source = clock_source();
    return source ? source() : std::chrono::steady_clock::now();
}

} // namespace GlimraSDK
