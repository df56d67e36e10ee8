// The extension over the stand-in engine: a packet read by the platform layer's frame pump, the
// core, and a waiter; and the frame a game pays when nothing happens.
#include <benchmark/benchmark.h>

#include <godot_cpp/classes/engine.hpp>
#include <godot_cpp/classes/project_settings.hpp>
#include <standin/network.hpp>
#include <standin/simulated_engine.hpp>
#include <standin/user_files.hpp>

#include <algorithm>
#include <chrono>
#include <memory>
#include <stdexcept>
#include <string>

#include "allocation_counter.h"
#include "cheer_deliveries.h"
#include "glimra.h"
#include "glimra_sdk.h"
#include "register_types.h"
#include "service_texts.h"
#include "simulated_service_network.h"

namespace GlimraBench {
namespace {

using namespace std::chrono_literals;

// A game logged in as user 1001 with a welcomed event session and `cheer_streams` core streams of
// cheers, each with a waiter; the core's clock is the benchmark's.
class EngineSession {
public:
    explicit EngineSession(int cheer_streams) {
        service.register_client("bench-client");
        service.add_user({{"id", "1001"}, {"login", "streamer"}, {"display_name", "Streamer"}});
        godot::ProjectSettings::get_singleton()->set_setting("glimra/auth/client_id", "bench-client");
        standin::set_user_file("glimra-glimrasdk-authorization.json",
                service.issue_token_answer("1001", {"user:read"}));
        if (!engine.boot(glimrasdk_library_init)) {
            throw std::runtime_error("the extension did not load");
        }
        frames_until([&] { return !service.relayo.newest_session_id().empty(); });
        api = glimra()->get_running_api();
        for (int i = 0; i < cheer_streams; ++i) {
            api->subscribe_to_event_stream(
                    {GlimraSDK::EventStreamKind::Cheer},
                    [this](const GlimraSDK::EventStreamDesc &desc) { streams.push_back(desc); },
                    [](const std::exception &error) { throw std::runtime_error(error.what()); });
        }
        frames_until([&] {
            const auto types = service.relayo.subscribed_types(service.relayo.newest_session_id());
            return cheer_streams == 0 || std::find(types.begin(), types.end(), "channel.cheer") != types.end();
        });
        connection = standin::websocket_endpoint(GlimraTest::SimulatedRelayo::host, 443).connections.back();
        GlimraSDK::set_steady_clock_source([this] { return clock; });
    }
    ~EngineSession() {
        GlimraSDK::set_steady_clock_source({});
        engine.quit();
    }

    godot::Glimra *glimra() const {
        return godot::Object::cast_to<godot::Glimra>(godot::Engine::get_singleton()->get_singleton("Glimra"));
    }

    GlimraTest::SimulatedGlimraService service;
    standin::SimulatedEngine engine;
    GlimraTest::SimulatedServiceNetwork network{service};
    std::shared_ptr<GlimraSDK::GlimraSDKApi> api;
    std::vector<GlimraSDK::EventStreamDesc> streams;
    std::shared_ptr<standin::WebSocketConnection> connection;
    std::chrono::steady_clock::time_point clock{};

private:
    template <class Done>
    void frames_until(Done done) {
        for (int frame = 0; !done(); ++frame) {
            if (frame == 300) {
                throw std::runtime_error("the game did not get ready");
            }
            engine.advance_msec(100);
            network.run_due();
            engine.frame();
        }
    }
};

void BM_CheerThroughEngine(benchmark::State &state) {
    EngineSession session(static_cast<int>(state.range(0)));
    auto notification = cheer_notification_of(session.service.relayo, typical_cheer_chat_length);
    uint64_t resolved = 0;
    const auto on_cheer = [&resolved](const GlimraSDK::ChannelCheerEvent &) { ++resolved; };
    const auto on_error = [](const std::exception &) {};
    for (const auto &stream : session.streams) {
        session.api->wait_for_channel_cheer_event(stream, on_cheer, on_error);
    }
    godot::Glimra *glimra = session.glimra();
    uint64_t number = 0;
    const auto deliver_one = [&] {
        notification.renumber(++number);
        session.clock += 100ms;
        session.connection->send_text(notification.text);
        glimra->pump_frame();
        for (const auto &stream : session.streams) {
            session.api->wait_for_channel_cheer_event(stream, on_cheer, on_error);
        }
    };
    time_cheer_deliveries(state, deliver_one, resolved, session.streams.size());
}
BENCHMARK(BM_CheerThroughEngine)->Arg(1)->Arg(64);

// A frame of a logged-in game whose event session is idle; with range(0), a request waits for
// its retry timer as well.
void BM_IdleFrame(benchmark::State &state) {
    EngineSession session(0);
    if (state.range(0) != 0) {
        session.service.inject_fault("/novra/users", 503, R"({"status":503,"message":"busy"})");
        session.api->get_user_info_by_id(
                u"1001", [](const GlimraSDK::UserInfo &) {}, [](const std::exception &) {});
        for (int frame = 0; frame < 10; ++frame) {
            session.glimra()->pump_frame();
        }
    }
    godot::Glimra *glimra = session.glimra();
    const uint64_t allocations = allocations_so_far();
    for (auto _ : state) {
        glimra->pump_frame();
    }
    report_allocations(state, allocations);
}
BENCHMARK(BM_IdleFrame)->ArgName("timers_pending")->Arg(0)->Arg(1);

// What the heap keeps after one users answer of about 2.8 MB went through the engine's platform
// layer and the core: the buffers that one large answer made grow are given back.
void BM_LargeAnswerMemory(benchmark::State &state) {
    EngineSession session(0);
    const std::string body = users_body(5000);
    godot::Glimra *glimra = session.glimra();
    size_t growth = 0;
    for (auto _ : state) {
        // Taken before the service holds its copy of the answer, which it frees once served.
        const size_t before = heap_bytes_in_use();
        session.service.inject_fault("/novra/users", 200, body);
        bool answered = false;
        session.api->get_user_info_by_id(
                u"100000", [&answered](const GlimraSDK::UserInfo &) { answered = true; },
                [&answered](const std::exception &) { answered = true; });
        for (int frame = 0; frame < 20 && !answered; ++frame) {
            session.network.run_due();
            glimra->pump_frame();
        }
        if (!answered) {
            state.SkipWithError("the users answer did not arrive");
        }
        growth = heap_bytes_in_use() - before;
    }
    state.counters["bytes_kept"] = static_cast<double>(growth);
    state.counters["answer_bytes"] = static_cast<double>(body.size());
}
BENCHMARK(BM_LargeAnswerMemory)->Iterations(1)->Repetitions(1)->Unit(benchmark::kMillisecond);

} // namespace
} // namespace GlimraBench
