#pragma once

#include <benchmark/benchmark.h>

#include <cstddef>
#include <cstdint>

#include "allocation_counter.h"

namespace GlimraBench {

// Times one cheer delivery per iteration, after 200 to warm up, and reports its allocations; the
// benchmark fails unless each delivery reached all `waiters` waiters (counted in `resolved`).
template <class DeliverOne>
void time_cheer_deliveries(benchmark::State &state, DeliverOne deliver_one, uint64_t &resolved, size_t waiters) {
    for (int i = 0; i < 200; ++i) {
        deliver_one();
    }
    resolved = 0;
    const uint64_t allocations = allocations_so_far();
    for (auto _ : state) {
        deliver_one();
    }
    report_allocations(state, allocations);
    if (resolved != static_cast<uint64_t>(state.iterations()) * waiters) {
        state.SkipWithError("a cheer did not reach every waiter");
    }
}

} // namespace GlimraBench
