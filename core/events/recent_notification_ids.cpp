#include "events/recent_notification_ids.h"

#include <algorithm>

namespace GlimraSDK {

bool RecentNotificationIds::remember(std::string_view id, std::chrono::steady_clock::time_point now) {
    while (count_ != 0 && ring_[oldest_].seen < now - window) {
        forget_oldest();
    }
    if (index_.count(id) != 0) {
        log_.write(LogLevel::Info, "[RL] Dropping duplicate message");
        return false;
    }
    if (count_ == cap) {
        forget_oldest();
    }
    if (count_ == ring_.size()) {
        grow();
    }
    Entry &entry = ring_[wrap(oldest_ + count_)];
    entry.seen = now;
    entry.id.assign(id);
    ++count_;
    index_.insert(entry.id);
    return true;
}

// Only while the window holds more ids than ever before. Moving the entries moves short ids'
// text, so the index is built again.
void RecentNotificationIds::grow() {
    std::rotate(ring_.begin(), ring_.begin() + static_cast<std::ptrdiff_t>(oldest_), ring_.end());
    oldest_ = 0;
    ring_.resize(std::min(cap, std::max<size_t>(16, ring_.size() * 2)));
    index_.clear();
    for (size_t i = 0; i < count_; ++i) {
        index_.insert(ring_[i].id);
    }
}

void RecentNotificationIds::forget_oldest() {
    Entry &entry = ring_[oldest_];
    log_.write(LogLevel::Debug, "[RL] Clearing out id %s", entry.id);
    index_.erase(entry.id);
    oldest_ = wrap(oldest_ + 1);
    --count_;
}

} // namespace GlimraSDK
