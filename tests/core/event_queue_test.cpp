/*
 * Tests the queue that hands each event to several streams, first directly with ints and then
 * through the API with real notifications. A push either resolves the oldest waiting read of a
 * stream or is buffered there until a read comes. The direct tests cover order, callbacks that
 * call back into the queue, the limits of 512 events and 64 streams, and what happens to waits
 * when a stream ends. The API tests add kind checks, overflow warnings and delivery across
 * reconnects.
 */
#include "event_fixture.h"

#include <functional>
#include <numeric>

#include "events/multicast_event_queue.h"

namespace GlimraTest {
namespace {

using GlimraSDK::ChannelCheerEvent;
using GlimraSDK::ChannelFollowEvent;
using GlimraSDK::EventStreamDesc;
using GlimraSDK::EventStreamKind;
using Queue = GlimraSDK::MulticastEventQueue<int>;

// Reads of one stream of an int queue.
struct Reader {
    std::vector<int> values;
    std::vector<std::string> errors;
    // Both callbacks capture this, so a Reader has to live until its waits are settled or the
    // queue is gone.
    void wait(Queue &queue, int32_t token) {
        queue.next_event(
                token, [this](const int &value) { values.push_back(value); },
                [this](const std::exception &error) { errors.emplace_back(error.what()); });
    }
};

class MulticastQueue : public ::testing::Test {
protected:
    // Outlives the queue, whose destruction rejects what still waits.
    Reader sink;
    // Members are destroyed in reverse order of declaration, so the queue has to stay below the
    // sink.
    Queue queue;
};

// Stream a has two waiters, which take 1 and 2 at once, so 3 is buffered until its third wait.
// Stream b has none, so all three are buffered for it. Reading a takes nothing away from b.
TEST_F(MulticastQueue, EveryStreamGetsEachEventOnceAndWaitersAreServedInOrder) {
    const int32_t a = queue.open_stream();
    const int32_t b = queue.open_stream();
    Reader first, second;
    first.wait(queue, a);
    first.wait(queue, a);
    queue.push(1);
    queue.push(2);
    queue.push(3);
    EXPECT_EQ(first.values, (std::vector<int>{1, 2}));
    for (int i = 0; i < 3; ++i) {
        second.wait(queue, b);
    }
    EXPECT_EQ(second.values, (std::vector<int>{1, 2, 3}));
    first.wait(queue, a);
    EXPECT_EQ(first.values, (std::vector<int>{1, 2, 3}));
}

// The callback waits again while push is still delivering. That new wait must be left for the next
// event: if 1 were handed to it too, the callback would keep calling itself.
TEST_F(MulticastQueue, AResolveThatWaitsAgainIsQueuedForTheNextEvent) {
    const int32_t token = queue.open_stream();
    std::vector<int> seen;
    // A std::function, since the callback has to refer to itself by name when it waits again.
    std::function<void(const int &)> again = [&](const int &value) {
        seen.push_back(value);
        queue.next_event(token, again, [](const std::exception &) {});
    };
    queue.next_event(token, again, [](const std::exception &) {});
    queue.push(1);
    queue.push(2);
    EXPECT_EQ(seen, (std::vector<int>{1, 2}));
}

// The exception goes to the reject of the same wait and doesn't leave push. Event 1 counts as used
// up, so the next waiter gets 2 and not 1.
TEST_F(MulticastQueue, AThrowingResolveGoesToItsOwnReject) {
    const int32_t token = queue.open_stream();
    std::vector<std::string> errors;
    queue.next_event(
            token, [](const int &) { throw std::runtime_error("script failed"); },
            [&](const std::exception &error) { errors.emplace_back(error.what()); });
    Reader next;
    next.wait(queue, token);
    queue.push(1);
    queue.push(2);
    EXPECT_EQ(errors, std::vector<std::string>{"script failed"});
    EXPECT_EQ(next.values, std::vector<int>{2});
}

// The first stream's callback opens one stream and closes another in the middle of push(1). The
// closed one gets its rejection and no value, the new one starts with 2, and the untouched one has
// both 1 and 2.
TEST_F(MulticastQueue, AnEventReachesOnlyStreamsStillOpenAndOpenedBeforeIt) {
    const int32_t first = queue.open_stream();
    const int32_t closed_meanwhile = queue.open_stream();
    const int32_t buffering = queue.open_stream();
    int32_t opened_meanwhile = -1;
    queue.next_event(
            first,
            [&](const int &) {
                opened_meanwhile = queue.open_stream();
                queue.close_stream(closed_meanwhile);
            },
            [](const std::exception &) {});
    Reader closed;
    closed.wait(queue, closed_meanwhile);
    queue.push(1);
    EXPECT_TRUE(closed.values.empty());
    EXPECT_EQ(closed.errors, std::vector<std::string>{"terminating stream"});

    queue.push(2);
    Reader opened, buffered;
    opened.wait(queue, opened_meanwhile);
    buffered.wait(queue, buffering);
    buffered.wait(queue, buffering);
    EXPECT_EQ(opened.values, std::vector<int>{2});
    EXPECT_EQ(buffered.values, (std::vector<int>{1, 2}));
}

// Of the events 0 to 599, 0 to 511 are kept and the 88 newer ones are dropped. The 513th wait
// finds the buffer empty and stays pending, which is why the later push of 1000 reaches the reader
// directly.
TEST_F(MulticastQueue, AnUnreadStreamKeepsTheFirst512EventsOldestFirst) {
    const int32_t token = queue.open_stream();
    for (int i = 0; i < 600; ++i) {
        queue.push(i);
    }
    Reader reader;
    for (int i = 0; i < 513; ++i) {
        reader.wait(queue, token);
    }
    ASSERT_EQ(reader.values.size(), 512u);
    EXPECT_EQ(reader.values.front(), 0);
    EXPECT_EQ(reader.values.back(), 511);
    queue.push(1000);
    EXPECT_EQ(reader.values.back(), 1000);
}

// Tokens 0 to 63 fill the queue. Opening 64 evicts 5, opening 65 evicts 64, and opening 66 evicts
// 0: streams without a read go first, then the one whose read is oldest.
TEST_F(MulticastQueue, The65thStreamEvictsTheLeastRecentlyReadOne) {
    for (int i = 0; i < 64; ++i) {
        queue.open_stream();
    }
    // All within one tick of the clock: what counts is the order of the reads.
    Reader doomed;
    // The first read of all, which makes stream 0 the oldest among those that were read. Its wait
    // stays pending, so its eviction shows up as an error.
    doomed.wait(queue, 0);
    // Every other stream but 5 is read later; 5 is never read.
    for (int32_t token = 1; token < 64; ++token) {
        if (token != 5) {
            sink.wait(queue, token);
        }
    }
    EXPECT_EQ(queue.open_stream(), 64);
    EXPECT_FALSE(queue.has_stream(5)) << "never read";
    // A stream just opened and not yet read is the first to go.
    EXPECT_EQ(queue.open_stream(), 65);
    EXPECT_FALSE(queue.has_stream(64));
    EXPECT_TRUE(doomed.errors.empty());

    // Unread, 65 would be the next to go; this read makes it the most recent, so stream 0 is the
    // one evicted.
    sink.wait(queue, 65);
    EXPECT_EQ(queue.open_stream(), 66);
    EXPECT_FALSE(queue.has_stream(0)) << "read longest ago";
    EXPECT_EQ(doomed.errors, std::vector<std::string>{"terminating stream"});
    EXPECT_EQ(queue.stream_count(), 64u);
}

// Neither the waiters nor the buffered events of a stream ever run dry here, so the lists are
// compacted while they hold items.
TEST_F(MulticastQueue, AStreamThatNeverRunsDryKeepsItsOrder) {
    const int32_t token = queue.open_stream();
    std::vector<int> seen_by_a, seen_by_b;
    std::function<void(const int &)> a = [&](const int &value) {
        seen_by_a.push_back(value);
        queue.next_event(token, a, [](const std::exception &) {});
    };
    std::function<void(const int &)> b = [&](const int &value) {
        seen_by_b.push_back(value);
        queue.next_event(token, b, [](const std::exception &) {});
    };
    // The order of these two first waits decides who gets what: a takes 0, 2, 4 and so on, b takes
    // 1, 3, 5.
    queue.next_event(token, a, [](const std::exception &) {});
    queue.next_event(token, b, [](const std::exception &) {});
    for (int i = 0; i < 100; ++i) {
        queue.push(i);
    }
    ASSERT_EQ(seen_by_a.size(), 50u);
    ASSERT_EQ(seen_by_b.size(), 50u);
    for (size_t i = 0; i < 50; ++i) {
        EXPECT_EQ(seen_by_a[i], static_cast<int>(2 * i));
        EXPECT_EQ(seen_by_b[i], static_cast<int>(2 * i + 1));
    }

    // Opened after the first hundred pushes, so the stream holds none of them and starts with the
    // new count from 0.
    const int32_t unread = queue.open_stream();
    Reader reader;
    int next = 0;
    // Each round adds 30 events and reads 20, so the backlog grows by 10. It peaks at 120 in the
    // last round, well below 512, so nothing is dropped and the 200 reads give 0 to 199.
    for (int round = 0; round < 10; ++round) {
        for (int i = 0; i < 30; ++i) {
            queue.push(next++);
        }
        for (int i = 0; i < 20; ++i) {
            reader.wait(queue, unread);
        }
    }
    std::vector<int> expected(200);
    std::iota(expected.begin(), expected.end(), 0);
    EXPECT_EQ(reader.values, expected);
}

TEST_F(MulticastQueue, ClosingOrDestroyingRejectsPendingWaits) {
    Reader closed, destroyed;
    {
        // Lives in an inner scope, so it is destroyed while both readers still exist to receive
        // the rejections.
        Queue local;
        const int32_t a = local.open_stream();
        const int32_t b = local.open_stream();
        closed.wait(local, a);
        closed.wait(local, a);
        destroyed.wait(local, b);
        local.close_stream(a);
        EXPECT_EQ(local.open_stream(), 2) << "tokens are never reused";
    }
    EXPECT_EQ(closed.errors, (std::vector<std::string>{"terminating stream", "terminating stream"}));
    EXPECT_EQ(destroyed.errors, std::vector<std::string>{"terminating stream"});
}

// Both streams have token 0, so a follower descriptor would match an existing cheer stream by
// token alone. The kind check is what refuses it.
TEST_F(EventTest, WaitsRefuseTheWrongKindAndClosedStreams) {
    const EventStreamDesc follower = open(EventStreamKind::Follower);
    const EventStreamDesc cheer = open(EventStreamKind::Cheer);
    EXPECT_EQ(follower.token, 0);
    EXPECT_EQ(cheer.token, 0) << "tokens count per kind";
    Outcome<ChannelCheerEvent> wrong, gone;
    api->wait_for_channel_cheer_event(follower, wrong.resolve(), wrong.reject());
    EXPECT_EQ(wrong.errors, std::vector<std::string>{"wrong type of subscription for this function"});
    close(cheer);
    api->wait_for_channel_cheer_event(cheer, gone.resolve(), gone.reject());
    EXPECT_EQ(gone.errors, std::vector<std::string>{"stream is closed (or key is just invalid)"});
    // A closed token isn't handed out again, so the old descriptor can't reach the new stream.
    EXPECT_EQ(open(EventStreamKind::Cheer).token, 1);
}

// One warning when a stream starts dropping, and one more only after it was read below full and
// overflows again; a stream that is read keeps quiet.
TEST_F(EventTest, AFullStreamWarnsOnceEachTimeItStartsDropping) {
    const EventStreamDesc unread = open(EventStreamKind::Follower);
    const EventStreamDesc read = open(EventStreamKind::Follower);
    Outcome<ChannelFollowEvent> unread_events, read_events;
    int sent = 0;
    // sent counts on across calls, so follower ids stay unique and the total can be compared at
    // the end.
    const auto emit_follows = [&](int count) {
        for (int i = 0; i < count; ++i, ++sent) {
            emit("channel.follow", follow_event(std::to_string(sent)));
            api->wait_for_channel_follow_event(read, read_events.resolve(), read_events.reject());
        }
    };
    const std::string warning = "[RL] Event stream (kind=1, token=0) is full with 512 unread events; newer events "
                                "are dropped until it is read";
    // Exactly fills the unread stream; the 513th event, in the next batch, is the first one
    // dropped.
    emit_follows(512);
    EXPECT_EQ(count_log(warning), 0u);
    emit_follows(20);
    EXPECT_EQ(count_log(warning), 1u);
    EXPECT_TRUE(platform->logged(2, warning));

    // Takes event "0" and leaves 511, so one more follow fills the stream again without a drop.
    api->wait_for_channel_follow_event(unread, unread_events.resolve(), unread_events.reject());
    emit_follows(1);
    EXPECT_EQ(count_log(warning), 1u) << "full again, nothing dropped yet";
    emit_follows(5);
    EXPECT_EQ(count_log(warning), 2u);
    EXPECT_EQ(unread_events.values.at(0).user_id, u"0");
    EXPECT_EQ(read_events.values.size(), size_t(sent));
    // Both lines belong to the unread stream, so the stream that kept up caused none.
    EXPECT_EQ(log_texts("[RL] Event stream").size(), 2u);
}

TEST_F(EventTest, AnEventReachesEveryOpenStreamOnceAcrossSwitchoversAndRestarts) {
    const EventStreamDesc a = open(EventStreamKind::Follower);
    const EventStreamDesc b = open(EventStreamKind::Follower);
    Outcome<ChannelFollowEvent> first, second;
    // Ten waits for three events: a second copy of any of them would resolve one of the spare
    // waits.
    const auto read_all = [&] {
        for (int i = 0; i < 10; ++i) {
            api->wait_for_channel_follow_event(a, first.resolve(), first.reject());
            api->wait_for_channel_follow_event(b, second.resolve(), second.reject());
        }
    };
    emit("channel.follow", follow_event("1"));

    // From here a notification is sent on the old and the new socket alike, so event 2 arrives
    // twice during the switchover.
    relayo().duplicate_on_all_connections = true;
    relayo().request_reconnect(session());
    platform->run_until_idle();
    emit("channel.follow", follow_event("2"));
    // Lets the ten seconds pass during which the old socket is still read.
    platform->advance(10000);

    relayo().close_connection(relayo().newest_connection());
    platform->advance(1000);
    // The reconnect kept session-1; a new id appears only after the close and the restart one
    // second later.
    ASSERT_EQ(session(), "session-2");
    emit("channel.follow", follow_event("3"));
    read_all();

    const std::vector<std::u16string> expected = {u"1", u"2", u"3"};
    for (const auto *outcome : {&first, &second}) {
        std::vector<std::u16string> ids;
        for (const auto &event : outcome->values) {
            ids.push_back(event.user_id);
        }
        EXPECT_EQ(ids, expected);
    }
}

} // namespace
} // namespace GlimraTest
