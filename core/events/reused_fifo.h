#pragma once

#include <cstddef>
#include <optional>
#include <utility>
#include <vector>

namespace GlimraSDK {

// First in, first out. The first item is held inline and the rest in a vector that keeps its
// memory: a stream read again and again allocates nothing and its one waiter sits beside it,
// where a deque frees and allocates a block every few items.
template <class T>
class ReusedFifo {
public:
    ReusedFifo() = default;
    ReusedFifo(ReusedFifo &&other) noexcept :
            front_(std::exchange(other.front_, std::nullopt)),
            rest_(std::move(other.rest_)),
            first_(std::exchange(other.first_, 0)) {}
    ReusedFifo &operator=(ReusedFifo &&other) noexcept {
        front_ = std::exchange(other.front_, std::nullopt);
        rest_ = std::move(other.rest_);
        other.rest_.clear();
        first_ = std::exchange(other.first_, 0);
        return *this;
    }
    ~ReusedFifo() = default;

    bool empty() const { return !front_; }
    size_t size() const { return front_ ? 1 + rest_.size() - first_ : 0; }

    template <class... Args>
    void emplace_back(Args &&...args) {
        if (!front_) {
            front_.emplace(std::forward<Args>(args)...);
            return;
        }
        // Served items are cleared away once they are half the list, so a list that never
        // empties holds at most twice what it has left to serve.
        if (first_ > 0 && first_ * 2 >= rest_.size()) {
            rest_.erase(rest_.begin(), rest_.begin() + static_cast<std::ptrdiff_t>(first_));
            first_ = 0;
        }
        rest_.emplace_back(std::forward<Args>(args)...);
    }

    // The list must not be empty.
    T pop_front() {
        T item = std::move(*front_);
        front_.reset();
        if (first_ < rest_.size()) {
            front_.emplace(std::move(rest_[first_++]));
            if (first_ == rest_.size()) {
                rest_.clear();
                first_ = 0;
            }
        }
        return item;
    }

private:
    std::optional<T> front_;
    std::vector<T> rest_;
    size_t first_ = 0;
};

} // namespace GlimraSDK
