#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <exception>
#include <functional>
#include <map>
#include <optional>
#include <stdexcept>
#include <string>
#include <utility>

namespace GlimraSDK {

// Hands the live updates of polls or predictions to whoever waits for them,
// keeping the newest unclaimed update per id. Bounded: beyond max_entries the
// entry touched longest ago is dropped and its waiters told "poll is gone".
template <class T>
class UpdateRegistry {
public:
    static constexpr size_t max_entries = 10;

    using Resolve = std::function<void(const T &)>;
    using Reject = std::function<void(const std::exception &)>;

    void deliver(const std::u16string &id, const T &update) {
        Entry &entry = touch(id);
        if (entry.waiters.empty()) {
            entry.pending = update;
        } else {
            // Taken out first: a resolve that waits again queues for the next update.
            std::deque<Waiter> served;
            served.swap(entry.waiters);
            for (auto &waiter : served) {
                try {
                    waiter.resolve(update);
                } catch (const std::exception &error) {
                    waiter.reject(error);
                }
            }
        }
        evict(id);
    }

    void wait(const std::u16string &id, Resolve resolve, Reject reject) {
        Entry &entry = touch(id);
        std::optional<T> pending;
        pending.swap(entry.pending);
        if (!pending) {
            entry.waiters.push_back(Waiter{std::move(resolve), std::move(reject)});
            evict(id);
            return;
        }
        evict(id);
        resolve(*pending);
    }

    // Forgets every waiter without calling it; pending updates stay.
    void drop_waiters() {
        for (auto &entry : entries_) {
            std::deque<Waiter> dropped;
            dropped.swap(entry.second.waiters);
        }
    }

    size_t size() const { return entries_.size(); }

private:
    struct Waiter {
        Resolve resolve;
        Reject reject;
    };

    struct Entry {
        std::deque<Waiter> waiters;
        std::optional<T> pending;
        uint64_t touched = 0;
    };

    Entry &touch(const std::u16string &id) {
        Entry &entry = entries_[id];
        entry.touched = ++touches_;
        return entry;
    }

    // The entry just touched is never the one dropped.
    void evict(const std::u16string &just_touched) {
        while (entries_.size() > max_entries) {
            auto oldest = entries_.end();
            for (auto it = entries_.begin(); it != entries_.end(); ++it) {
                if (it->first != just_touched &&
                        (oldest == entries_.end() || it->second.touched < oldest->second.touched)) {
                    oldest = it;
                }
            }
            std::deque<Waiter> gone;
            gone.swap(oldest->second.waiters);
            entries_.erase(oldest);
            for (auto &waiter : gone) {
                waiter.reject(std::runtime_error("poll is gone"));
            }
        }
    }

    std::map<std::u16string, Entry> entries_;
    // Counts touches, so that the entry touched longest ago is found without a clock.
    uint64_t touches_ = 0;
};

} // namespace GlimraSDK
