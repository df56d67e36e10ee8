#pragma once

#include <chrono>
#include <cstddef>
#include <memory_resource>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

#include "api/log.h"

namespace GlimraSDK {

// The ids of the notifications of the last ten seconds, so that a copy the service sends again
// (on both sockets of a switchover, say) reaches the streams once. The index makes each check
// cost the same however many ids the window holds; the cap bounds memory when a burst outruns
// the window, forgetting the oldest ids early.
class RecentNotificationIds {
public:
    static constexpr auto window = std::chrono::seconds(10);
    static constexpr size_t cap = 4096;
    static_assert((cap & (cap - 1)) == 0, "the ring's size is a power of two, so a position wraps with a mask");

    explicit RecentNotificationIds(const Log &log) :
            log_(log) {}

    // True, remembering the id, unless it was seen within the window.
    bool remember(std::string_view id, std::chrono::steady_clock::time_point now);

private:
    void grow();
    void forget_oldest();
    size_t wrap(size_t position) const { return position & (ring_.size() - 1); }

    struct Entry {
        std::chrono::steady_clock::time_point seen;
        std::string id;
    };

    const Log &log_;
    // A ring, oldest at `oldest_`: a slot's text is overwritten in place, so ids of the same
    // length cost no allocation once the ring has gone round.
    std::vector<Entry> ring_;
    size_t oldest_ = 0;
    size_t count_ = 0;
    // Views of the remembered ids in the ring; its nodes go back to a pool, so remembering an id
    // allocates nothing once the window is full.
    std::pmr::unsynchronized_pool_resource index_memory_;
    std::pmr::unordered_set<std::string_view> index_{&index_memory_};
};

} // namespace GlimraSDK
