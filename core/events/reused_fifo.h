#pragma once

#include <cstddef>
#include <utility>
#include <vector>

namespace GlimraSDK {

// First in, first out, in one vector that keeps its memory: a stream read again and again
// allocates nothing, where a deque frees and allocates a block every few items.
template <class T>
class ReusedFifo {
public:
    ReusedFifo() = default;
    ReusedFifo(ReusedFifo &&other) noexcept :
            items_(std::move(other.items_)),
            first_(std::exchange(other.first_, 0)) {}
    ReusedFifo &operator=(ReusedFifo &&other) noexcept {
        items_ = std::move(other.items_);
        other.items_.clear();
        first_ = std::exchange(other.first_, 0);
        return *this;
    }
    ~ReusedFifo() = default;

    bool empty() const { return first_ == items_.size(); }
    size_t size() const { return items_.size() - first_; }

    template <class... Args>
    void emplace_back(Args &&...args) {
        // Served items are cleared away once they are half the list, so a list that never
        // empties holds at most twice what it has left to serve.
        if (first_ > 0 && first_ * 2 >= items_.size()) {
            items_.erase(items_.begin(), items_.begin() + static_cast<std::ptrdiff_t>(first_));
            first_ = 0;
        }
        items_.emplace_back(std::forward<Args>(args)...);
    }

    // The list must not be empty.
    T pop_front() {
        T item = std::move(items_[first_++]);
        if (empty()) {
            items_.clear();
            first_ = 0;
        }
        return item;
    }

private:
    std::vector<T> items_;
    size_t first_ = 0;
};

} // namespace GlimraSDK
