#pragma once

#include <benchmark/benchmark.h>

#include <cstddef>
#include <cstdint>

namespace GlimraBench {

// Every operator new of this process is counted, so a benchmark can report allocations per operation.
uint64_t allocations_so_far();

// Reports the allocations since `before` as allocs_per_op, averaged over the iterations.
void report_allocations(benchmark::State &state, uint64_t before);

// Bytes the heap holds for the program now (glibc's accounting, including mapped blocks).
size_t heap_bytes_in_use();

} // namespace GlimraBench
