#pragma once

#include <algorithm>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <exception>
#include <functional>
#include <memory>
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
            auto victim = std::min_element(streams_.begin(), streams_.end(),
                    [](const Entry &a, const Entry &b) { return a.stream->last_read < b.stream->last_read; });
            remove(victim);
        }
        // Tokens only grow, so appending keeps the streams sorted by token.
        streams_.push_back(Entry{token, std::make_unique<Stream>()});
        return token;
    }

    void close_stream(int32_t token) override {
        const auto found = find(token);
        if (found != streams_.end()) {
            remove(found);
        }
    }

    // Forgets every stream's waiters without calling them; streams and buffered events stay.
    void drop_waiters() {
        for (auto &entry : streams_) {
            std::deque<Waiter> dropped;
            dropped.swap(entry.stream->waiters);
        }
    }

    bool has_stream(int32_t token) const { return find(token) != streams_.end(); }
    size_t stream_count() const { return streams_.size(); }

    // Reaches the streams open when it starts. A resolve may open or close streams, so each next
    // stream is looked up afresh; tokens only grow, so the ones opened meanwhile are left out.
    void push(const T &event) {
        const int32_t first_new_token = next_token_;
        // One copy for every stream that buffers it.
        std::shared_ptr<const T> shared;
        for (auto it = streams_.begin(); it != streams_.end() && it->token < first_new_token;) {
            const int32_t token = it->token;
            Stream &stream = *it->stream;
            if (!stream.waiters.empty()) {
                Waiter waiter = std::move(stream.waiters.front());
                stream.waiters.pop_front();
                try {
                    waiter.resolve(event);
                } catch (const std::exception &error) {
                    waiter.reject(error);
                }
            } else if (stream.buffered.size() < max_buffered) {
                if (!shared) {
                    shared = std::make_shared<const T>(event);
                }
                stream.buffered.push_back(shared);
            }
            it = std::upper_bound(streams_.begin(), streams_.end(), token,
                    [](int32_t value, const Entry &entry) { return value < entry.token; });
        }
    }

    // The stream must exist (see has_stream).
    void next_event(int32_t token, Resolve resolve, Reject reject) {
        Stream &stream = *find(token)->stream;
        stream.last_read = steady_now();
        if (stream.buffered.empty()) {
            stream.waiters.push_back(Waiter{std::move(resolve), std::move(reject)});
            return;
        }
        const std::shared_ptr<const T> event = std::move(stream.buffered.front());
        stream.buffered.pop_front();
        resolve(*event);
    }

private:
    struct Waiter {
        Resolve resolve;
        Reject reject;
    };

    struct Stream {
        Stream() = default;
        Stream(const Stream &) = delete;
        Stream &operator=(const Stream &) = delete;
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

        std::deque<std::shared_ptr<const T>> buffered;
        std::deque<Waiter> waiters;
        std::chrono::steady_clock::time_point last_read{};
    };

    struct Entry {
        int32_t token;
        std::unique_ptr<Stream> stream;
    };

    typename std::vector<Entry>::const_iterator find(int32_t token) const {
        const auto found = std::lower_bound(streams_.begin(), streams_.end(), token,
                [](const Entry &entry, int32_t value) { return entry.token < value; });
        return found != streams_.end() && found->token == token ? found : streams_.end();
    }

    // Destroyed once out of the list, so its rejected waiters see it gone.
    void remove(typename std::vector<Entry>::const_iterator position) {
        const std::unique_ptr<Stream> removed = std::move(streams_[position - streams_.begin()].stream);
        streams_.erase(position);
    }

    int32_t next_token_ = 0;
    // Sorted by token: a short list searched by halves is quicker than a tree of scattered nodes.
    std::vector<Entry> streams_;
};

} // namespace GlimraSDK
