#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <exception>
#include <functional>
#include <map>
#include <stdexcept>
#include <utility>
#include <vector>

#include "api/steady_clock.h"

namespace GlimraSDK {

class IMulticastEventQueue {
public:
    virtual ~IMulticastEventQueue() = default;
    virtual int32_t open_stream() = 0;
    virtual void close_stream(int32_t token) = 0;
};

// Copies every event to each open stream of one kind. Memory stays bounded:
// a stream buffers at most max_buffered events, and opening a stream beyond
// max_streams evicts the one read least recently.
template <class T>
class MulticastEventQueue : public IMulticastEventQueue {
public:
    static constexpr size_t max_buffered = 512;
    static constexpr size_t max_streams = 64;

    using Resolve = std::function<void(const T &)>;
    using Reject = std::function<void(const std::exception &)>;

    int32_t open_stream() override {
        const int32_t token = next_token_++;
        while (streams_.size() >= max_streams) {
            auto victim = streams_.begin();
            for (auto it = streams_.begin(); it != streams_.end(); ++it) {
                if (it->second.last_read < victim->second.last_read) {
                    victim = it;
                }
            }
            // Destroyed once out of the map, so its rejected waiters see it gone.
            auto evicted = streams_.extract(victim);
        }
        streams_.emplace(token, Stream{});
        return token;
    }

    void close_stream(int32_t token) override { auto closed = streams_.extract(token); }

    // Forgets every stream's waiters without calling them; streams and buffered events stay.
    void drop_waiters() {
        for (auto &entry : streams_) {
            std::deque<Waiter> dropped;
            dropped.swap(entry.second.waiters);
        }
    }

    bool has_stream(int32_t token) const { return streams_.count(token) != 0; }
    size_t stream_count() const { return streams_.size(); }

    void push(const T &event) {
        // A resolve may open or close streams, so look each one up afresh.
        std::vector<int32_t> tokens;
        tokens.reserve(streams_.size());
        for (const auto &entry : streams_) {
            tokens.push_back(entry.first);
        }
        for (int32_t token : tokens) {
            auto found = streams_.find(token);
            if (found == streams_.end()) {
                continue;
            }
            Stream &stream = found->second;
            if (!stream.waiters.empty()) {
                Waiter waiter = std::move(stream.waiters.front());
                stream.waiters.pop_front();
                try {
                    waiter.resolve(event);
                } catch (const std::exception &error) {
                    waiter.reject(error);
                }
            } else if (stream.buffered.size() < max_buffered) {
                stream.buffered.push_back(event);
            }
        }
    }

    // The stream must exist (see has_stream).
    void next_event(int32_t token, Resolve resolve, Reject reject) {
        Stream &stream = streams_.at(token);
        stream.last_read = steady_now();
        if (stream.buffered.empty()) {
            stream.waiters.push_back(Waiter{std::move(resolve), std::move(reject)});
            return;
        }
        T event = std::move(stream.buffered.front());
        stream.buffered.pop_front();
        resolve(event);
    }

private:
    struct Waiter {
        Resolve resolve;
        Reject reject;
    };

    struct Stream {
        Stream() = default;
        Stream(Stream &&) = default;
        Stream &operator=(Stream &&) = delete;
        ~Stream() {
            std::deque<Waiter> left;
            left.swap(waiters);
            for (auto &waiter : left) {
                try {
                    waiter.reject(std::runtime_error("terminating stream"));
                } catch (...) {
                }
            }
        }

        std::deque<T> buffered;
        std::deque<Waiter> waiters;
        std::chrono::steady_clock::time_point last_read{};
    };

    int32_t next_token_ = 0;
    std::map<int32_t, Stream> streams_;
};

} // namespace GlimraSDK
