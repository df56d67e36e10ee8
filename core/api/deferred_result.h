#pragma once

#include <deque>
#include <exception>
#include <functional>
#include <optional>
#include <stdexcept>
#include <string>
#include <utility>

namespace GlimraSDK {

// The failure a deferred result keeps: the message is all callers ever read.
class StoredFailure : public std::exception {
public:
    explicit StoredFailure(std::string message) :
            message_(std::move(message)) {}
    const char *what() const noexcept override { return message_.c_str(); }

private:
    std::string message_;
};

// A pending, resolved or failed value with (on value, on failure) waiters.
template <class T>
class DeferredResult {
public:
    using OnValue = std::function<void(const T &)>;
    using OnFailure = std::function<void(const std::exception &)>;

    bool is_pending() const { return !value_ && !failure_; }
    bool is_settled() const { return !is_pending(); }

    // Answers now when settled; otherwise queues the pair and reports whether
    // it is the first one waiting.
    bool when_settled(OnValue on_value, OnFailure on_failure) {
        if (value_) {
            call_value(on_value, on_failure, *value_);
            return false;
        }
        if (failure_) {
            on_failure(*failure_);
            return false;
        }
        const bool was_empty = waiters_.empty();
        waiters_.emplace_back(std::move(on_value), std::move(on_failure));
        return was_empty;
    }

    void resolve(T value) {
        while (!waiters_.empty()) {
            auto waiter = std::move(waiters_.front());
            waiters_.pop_front();
            call_value(waiter.first, waiter.second, value);
        }
        value_ = std::move(value);
        failure_.reset();
    }

    void reject(const std::exception &error) {
        while (!waiters_.empty()) {
            auto waiter = std::move(waiters_.front());
            waiters_.pop_front();
            waiter.second(error);
        }
        failure_ = StoredFailure(error.what());
        value_.reset();
    }

    // Back to pending; waiters stay.
    void reset() {
        value_.reset();
        failure_.reset();
    }

    // Forgets the waiters without calling them.
    void drop_waiters() {
        // Swapped out first: destroying a waiter may run code that waits again.
        std::deque<std::pair<OnValue, OnFailure>> dropped;
        dropped.swap(waiters_);
    }

    const T &get() const {
        if (failure_) {
            throw *failure_; // NOLINT(misc-throw-by-value-catch-by-reference): a copy of the stored failure
        }
        if (!value_) {
            throw std::runtime_error("task is still pending");
        }
        return *value_;
    }

private:
    static void call_value(const OnValue &on_value, const OnFailure &on_failure, const T &value) {
        try {
            on_value(value);
        } catch (const std::exception &error) {
            on_failure(error);
        }
    }

    std::optional<T> value_;
    std::optional<StoredFailure> failure_;
    std::deque<std::pair<OnValue, OnFailure>> waiters_;
};

} // namespace GlimraSDK
