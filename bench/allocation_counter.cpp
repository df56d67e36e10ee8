/*
 * Replaces the global operator new and delete so that each allocation passing through them adds
 * one to a shared counter, which a benchmark reads before and after its timed loop. Frees are not
 * counted, so the difference is allocations made, not memory still held. The heap size comes
 * separately, from glibc's own accounting.
 */
#include "allocation_counter.h"

#include <malloc.h>

#include <atomic>
#include <cstdlib>
#include <new>

namespace {

std::atomic<uint64_t> allocations{0};

void *counted_allocation(std::size_t size) {
    allocations.fetch_add(1, std::memory_order_relaxed);
    // malloc(0) may return null, which would look like exhaustion here, so an empty request asks
    // for one byte.
    if (void *memory = std::malloc(size == 0 ? 1 : size)) {
        return memory;
    }
    throw std::bad_alloc();
}

} // namespace

void *operator new(std::size_t size) {
    return counted_allocation(size);
}
void *operator new[](std::size_t size) {
    return counted_allocation(size);
}
void operator delete(void *memory) noexcept {
    std::free(memory);
}
void operator delete[](void *memory) noexcept {
    std::free(memory);
}
void operator delete(void *memory, std::size_t) noexcept {
    std::free(memory);
}
void operator delete[](void *memory, std::size_t) noexcept {
    std::free(memory);
}

namespace GlimraBench {

uint64_t allocations_so_far() {
    return allocations.load(std::memory_order_relaxed);
}

void report_allocations(benchmark::State &state, uint64_t before) {
    state.counters["allocs_per_op"] =
            benchmark::Counter(static_cast<double>(allocations_so_far() - before), benchmark::Counter::kAvgIterations);
}

size_t heap_bytes_in_use() {
    const struct mallinfo2 info = mallinfo2();
    return info.uordblks + info.hblkhd;
}

} // namespace GlimraBench
