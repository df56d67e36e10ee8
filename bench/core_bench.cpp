// The core on its own: a message or an answer handed to it the way a platform layer does, against
// a bare nlohmann parse of the same bytes measured in the same run.
#include <benchmark/benchmark.h>
#include <nlohmann/json.hpp>

#include <chrono>
#include <string>

#include "allocation_counter.h"
#include "cheer_deliveries.h"
#include "core_session.h"
#include "glimra/json/utf.h"
#include "service_texts.h"

namespace GlimraBench {
namespace {

using namespace std::chrono_literals;

void BM_CheerBareParse(benchmark::State &state) {
    CoreSession session(1);
    const std::string text = cheer_notification_of(session.service.relayo, typical_cheer_chat_length).text;
    const uint64_t allocations = allocations_so_far();
    for (auto _ : state) {
        benchmark::DoNotOptimize(nlohmann::json::parse(text));
    }
    report_allocations(state, allocations);
    state.counters["bytes"] = static_cast<double>(text.size());
}
BENCHMARK(BM_CheerBareParse);

// Websocket text to resolved waiters: one per open cheer stream, each waiting again at once.
// The clock moves 100 ms per message, so the de-duplication window holds 100 ids.
void BM_CheerToWaiters(benchmark::State &state) {
    CoreSession session(static_cast<int>(state.range(0)));
    auto notification = session.cheer_notification(typical_cheer_chat_length);
    uint64_t resolved = 0;
    const auto on_cheer = [&resolved](const GlimraSDK::ChannelCheerEvent &) { ++resolved; };
    const auto on_error = [](const std::exception &) {};
    uint64_t number = 0;
    const auto deliver_one = [&] {
        notification.renumber(++number);
        session.advance_clock(100ms);
        session.platform->deliver(notification.text);
        for (const auto &stream : session.streams) {
            session.api->wait_for_channel_cheer_event(stream, on_cheer, on_error);
        }
    };
    time_cheer_deliveries(state, deliver_one, resolved, session.streams.size());
}
BENCHMARK(BM_CheerToWaiters)->Arg(1)->Arg(64);

// The cost of one new notification at a steady rate of `range(0)` messages a second: ten
// seconds of ids are remembered, so a faster rate means a longer window.
void BM_NotificationAtRate(benchmark::State &state) {
    CoreSession session(1);
    auto notification = session.cheer_notification(typical_cheer_chat_length);
    const auto step = std::chrono::nanoseconds(1s) / state.range(0);
    const auto on_cheer = [](const GlimraSDK::ChannelCheerEvent &) {};
    const auto on_error = [](const std::exception &) {};
    uint64_t number = 0;
    const auto deliver_one = [&] {
        notification.renumber(++number);
        session.advance_clock(step);
        session.platform->deliver(notification.text);
        session.api->wait_for_channel_cheer_event(session.streams[0], on_cheer, on_error);
    };
    for (int64_t i = 0; i < state.range(0) * 11; ++i) {
        deliver_one();
    }
    for (auto _ : state) {
        deliver_one();
    }
}
BENCHMARK(BM_NotificationAtRate)->Arg(10)->Arg(1000);

// What the de-duplication keeps after a burst of 100000 notifications inside ten seconds.
void BM_NotificationBurstMemory(benchmark::State &state) {
    CoreSession session(1);
    auto notification = session.cheer_notification(typical_cheer_chat_length);
    const auto on_cheer = [](const GlimraSDK::ChannelCheerEvent &) {};
    const auto on_error = [](const std::exception &) {};
    uint64_t number = 0;
    size_t growth = 0;
    for (auto _ : state) {
        const size_t before = heap_bytes_in_use();
        for (int i = 0; i < 100000; ++i) {
            notification.renumber(++number);
            session.advance_clock(50us);
            session.platform->deliver(notification.text);
            session.api->wait_for_channel_cheer_event(session.streams[0], on_cheer, on_error);
        }
        growth = heap_bytes_in_use() - before;
    }
    state.counters["bytes_kept"] = static_cast<double>(growth);
}
BENCHMARK(BM_NotificationBurstMemory)->Iterations(1)->Repetitions(1);

// One million cheers into 64 streams that nobody reads: memory per buffered event once every
// stream is full, and what it grows by afterwards.
void BM_UnreadStreamsMemory(benchmark::State &state) {
    CoreSession session(1, false);
    auto notification = session.cheer_notification(typical_cheer_chat_length);
    uint64_t number = 0;
    const auto deliver = [&](int count) {
        for (int i = 0; i < count; ++i) {
            notification.renumber(++number);
            session.advance_clock(1ms);
            session.platform->deliver(notification.text);
        }
    };
    // Ten seconds of ids first, so the de-duplication window (and the first stream) are full
    // before measuring the other 63.
    deliver(10000);
    size_t per_event = 0;
    size_t growth = 0;
    for (auto _ : state) {
        session.open_cheer_streams(63);
        const size_t empty = heap_bytes_in_use();
        deliver(512);
        const size_t full = heap_bytes_in_use();
        deliver(1000000 - 512);
        per_event = (full - empty) / (size_t{512} * 63);
        growth = heap_bytes_in_use() > full ? heap_bytes_in_use() - full : 0;
    }
    state.counters["bytes_per_buffered_event"] = static_cast<double>(per_event);
    state.counters["growth_after_full"] = static_cast<double>(growth);
}
BENCHMARK(BM_UnreadStreamsMemory)->Iterations(1)->Repetitions(1)->Unit(benchmark::kMillisecond);

std::string users_text(benchmark::State &state) {
    return users_body(static_cast<int>(state.range(0)));
}

void BM_UsersBareParse(benchmark::State &state) {
    const std::string body = users_text(state);
    for (auto _ : state) {
        benchmark::DoNotOptimize(nlohmann::json::parse(body));
    }
    state.counters["bytes"] = static_cast<double>(body.size());
}
BENCHMARK(BM_UsersBareParse)->Arg(1)->Arg(100)->Unit(benchmark::kMicrosecond);

// get_user_info_by_id answered at once: the platform's part is turning the body's bytes into
// the contract's UTF-16 text, the rest is the core's.
void BM_UsersById(benchmark::State &state) {
    CoreSession session(0);
    const std::string body = users_text(state);
    session.platform->capture = true;
    uint64_t resolved = 0;
    const auto on_user = [&resolved](const GlimraSDK::UserInfo &) { ++resolved; };
    const auto on_error = [](const std::exception &) {};
    const uint64_t allocations = allocations_so_far();
    for (auto _ : state) {
        // As the engine's platform layer does: into the buffer it keeps for every answer.
        GlimraSDK::utf8_to_utf16_lossy(body, session.platform->canned_answer);
        session.api->get_user_info_by_id(u"100000", on_user, on_error);
    }
    report_allocations(state, allocations);
    if (resolved != static_cast<uint64_t>(state.iterations())) {
        state.SkipWithError("get_user_info_by_id did not resolve");
    }
}
BENCHMARK(BM_UsersById)->Arg(1)->Arg(100)->Unit(benchmark::kMicrosecond);

} // namespace
} // namespace GlimraBench
