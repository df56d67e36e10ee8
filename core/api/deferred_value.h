#pragma once

#include <deque>
#include <functional>
#include <optional>
#include <utility>

namespace GlimraSDK {

// An optional value with the callbacks waiting for it, served first in, first out.
template <class T>
class DeferredValue {
public:
    using Waiter = std::function<void(const T &)>;

    // Runs the waiter now when the value is there; otherwise queues it and
    // reports whether it is the first one waiting.
    bool when_ready(Waiter waiter) {
        if (value_) {
            waiter(*value_);
            return false;
        }
        const bool was_empty = waiters_.empty();
        waiters_.push_back(std::move(waiter));
        return was_empty;
    }

    // Waiters queued while this runs are served by the same call.
    void set(T value) {
        while (!waiters_.empty()) {
            Waiter waiter = std::move(waiters_.front());
            waiters_.pop_front();
            waiter(value);
        }
        value_ = std::move(value);
    }

    void clear() { value_.reset(); }
    // Forgets the waiters without calling them.
    void drop_waiters() {
        // Swapped out first: destroying a waiter may run code that waits again.
        std::deque<Waiter> dropped;
        dropped.swap(waiters_);
    }

    bool has_value() const { return value_.has_value(); }
    const T *get() const { return value_ ? &*value_ : nullptr; }

private:
    std::optional<T> value_;
    std::deque<Waiter> waiters_;
};

} // namespace GlimraSDK
