#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <exception>
#include <functional>
#include <memory>
#include <stdexcept>
#include <utility>
#include <vector>

#include "events/reused_fifo.h"

namespace GlimraSDK {

class IMulticastEventQueue {
public:
    virtual ~IMulticastEventQueue() = default;
    virtual int32_t open_stream() = 0;
    // Whether the token still held its kind's subscriptions: open, or evicted and not closed yet.
    virtual bool close_stream(int32_t token) = 0;
};

// Told the token of a stream that starts dropping events because it is full.
using StreamFullHandler = std::function<void(int32_t token)>;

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

    explicit MulticastEventQueue(StreamFullHandler on_full = {}) :
            on_full_(std::move(on_full)) {}
    MulticastEventQueue(const MulticastEventQueue &) = delete;
    MulticastEventQueue &operator=(const MulticastEventQueue &) = delete;
    ~MulticastEventQueue() override {
        // Rejected once out of the list, as a closed stream's waiters are.
        std::vector<Entry> left;
        left.swap(streams_);
        for (Entry &entry : left) {
            reject_waiters(entry.stream);
        }
    }

    int32_t open_stream() override {
        const int32_t token = next_token_++;
        while (streams_.size() >= max_streams) {
            auto victim = std::min_element(streams_.begin(), streams_.end(),
                    [](const Entry &a, const Entry &b) { return a.stream.last_read < b.stream.last_read; });
            // Its owner still holds the subscriptions until it closes the stream.
            evicted_.push_back(victim->token);
            remove(victim);
        }
        // Tokens only grow, so appending keeps the streams sorted by token.
        streams_.push_back(Entry{token, Stream{}});
        return token;
    }

    bool close_stream(int32_t token) override {
        const auto found = find(token);
        if (found != streams_.end()) {
            remove(found);
            return true;
        }
        const auto evicted = std::find(evicted_.begin(), evicted_.end(), token);
        if (evicted != evicted_.end()) {
            evicted_.erase(evicted);
            return true;
        }
        return false;
    }

    // Forgets every stream's waiters without calling them; streams and buffered events stay.
    void drop_waiters() {
        for (auto &entry : streams_) {
            ReusedFifo<Waiter> dropped;
            std::swap(dropped, entry.stream.waiters);
        }
    }

    bool has_stream(int32_t token) const { return find(token) != streams_.end(); }
    size_t stream_count() const { return streams_.size(); }

    // Reaches the streams open when it starts. A resolve may open or close streams, so the next
    // stream is looked up afresh unless the list is as it was; tokens only grow, so the ones
    // opened meanwhile are left out.
    void push(const T &event) {
        const int32_t first_new_token = next_token_;
        // One copy for every stream that buffers it.
        std::shared_ptr<const T> shared;
        for (size_t index = 0; index < streams_.size() && streams_[index].token < first_new_token;) {
            const int32_t token = streams_[index].token;
            Stream &stream = streams_[index].stream;
            if (!stream.waiters.empty()) {
                Waiter waiter = stream.waiters.pop_front();
                try {
                    waiter.resolve(event);
                } catch (const std::exception &error) {
                    waiter.reject(error);
                }
            } else if (stream.buffered.size() < max_buffered) {
                if (!shared) {
                    shared = std::make_shared<const T>(event);
                }
                stream.buffered.emplace_back(shared);
            } else if (!stream.dropping) {
                // Once per overflow: a stream that stays full says nothing more.
                stream.dropping = true;
                if (on_full_) {
                    on_full_(token);
                }
            }
            if (index >= streams_.size() || streams_[index].token != token) {
                index = static_cast<size_t>(
                        std::upper_bound(streams_.begin(), streams_.end(), token,
                                [](int32_t value, const Entry &entry) { return value < entry.token; }) -
                        streams_.begin());
            } else {
                ++index;
            }
        }
    }

    // The stream must exist (see has_stream). The callbacks are taken as they come, so a waiter
    // is made from them in place.
    template <class OnEvent, class OnError>
    void next_event(int32_t token, OnEvent &&resolve, OnError &&reject) {
        Stream &stream = streams_[static_cast<size_t>(find(token) - streams_.begin())].stream;
        stream.last_read = ++reads_;
        if (stream.buffered.empty()) {
            stream.waiters.emplace_back(std::forward<OnEvent>(resolve), std::forward<OnError>(reject));
            return;
        }
        const std::shared_ptr<const T> event = stream.buffered.pop_front();
        stream.dropping = false;
        resolve(*event);
    }

private:
    struct Waiter {
        template <class OnEvent, class OnError>
        Waiter(OnEvent &&on_event, OnError &&on_error) :
                resolve(std::forward<OnEvent>(on_event)),
                reject(std::forward<OnError>(on_error)) {}

        Resolve resolve;
        Reject reject;
    };

    struct Stream {
        ReusedFifo<std::shared_ptr<const T>> buffered;
        ReusedFifo<Waiter> waiters;
        // When it was last read, counted in reads of this queue; 0 for never.
        uint64_t last_read = 0;
        // Full and dropping since it was last read.
        bool dropping = false;
    };

    struct Entry {
        int32_t token;
        // Held in the list itself: each wait and each event reaches its stream without a further
        // pointer to follow.
        Stream stream;
    };

    static void reject_waiters(Stream &stream) {
        while (!stream.waiters.empty()) {
            try {
                stream.waiters.pop_front().reject(std::runtime_error("terminating stream"));
            } catch (...) {
            }
        }
    }

    typename std::vector<Entry>::const_iterator find(int32_t token) const {
        // Streams are seldom closed, so a token usually sits at its distance from the first one's.
        if (!streams_.empty() && token >= streams_.front().token) {
            const auto guess = static_cast<size_t>(token - streams_.front().token);
            if (guess < streams_.size() && streams_[guess].token == token) {
                return streams_.begin() + static_cast<std::ptrdiff_t>(guess);
            }
        }
        const auto found = std::lower_bound(streams_.begin(), streams_.end(), token,
                [](const Entry &entry, int32_t value) { return entry.token < value; });
        return found != streams_.end() && found->token == token ? found : streams_.end();
    }

    // Its waiters are rejected once it is out of the list, so they see it gone.
    void remove(typename std::vector<Entry>::const_iterator position) {
        Stream removed = std::move(streams_[static_cast<size_t>(position - streams_.begin())].stream);
        streams_.erase(position);
        reject_waiters(removed);
    }

    StreamFullHandler on_full_;
    int32_t next_token_ = 0;
    uint64_t reads_ = 0;
    // Sorted by token: a short list searched by halves is quicker than a tree of scattered nodes.
    std::vector<Entry> streams_;
    // Tokens of evicted streams whose owners have not closed them.
    std::vector<int32_t> evicted_;
};

} // namespace GlimraSDK
