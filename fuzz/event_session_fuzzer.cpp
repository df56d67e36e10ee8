// Websocket messages to a running event session that has a stream of every kind and a poll and a
// prediction waiter open. Each line is a message on the newest connection, or a command:
// "@old <message>" (on the previous connection, drained after a switchover), "@notify <type> <event>"
// (a well-formed notification around the event), "@reconnect" (only the request is delivered, so
// the next line runs while the switchover connects), "@close", "@nowelcome" (new connections get
// no welcome, so a message can be one), "@wait <ms>", "@logout".
#include <functional>

#include "core_under_fuzz.h"

namespace {

using namespace GlimraSDK;
using GlimraFuzz::Answers;

// The streams opened for this input and one answer counter per wait. The callbacks share ownership
// of the counters, because a wait may be answered while the core is torn down, after this struct
// has gone.
struct OpenWaits {
    std::vector<EventStreamDesc> streams;
    std::vector<std::shared_ptr<Answers>> answers;
};

// Starts a single wait for a single event. An event and an error are noted on the same counter, so
// either way of ending counts as an answer.
template <class Event>
void wait_on(GlimraSDKApiImpl &api, void (GlimraSDKApiImpl::*wait)(const EventStreamDesc &, Resolve<Event>, Reject),
        const EventStreamDesc &desc, OpenWaits &open) {
    auto answers = std::make_shared<Answers>();
    open.answers.push_back(answers);
    (api.*wait)(
            desc, [answers](const Event &) { answers->note(); },
            [answers](const std::exception &) { answers->note(); });
}

// The values 0 to 5 match the six cases in wait_on_every_stream, so a new kind needs a change in
// both places. Running until idle lets the subscriptions finish, so that open.streams is filled
// before anyone waits on it.
void open_every_kind(GlimraSDKApiImpl &api, GlimraTest::FakePlatform &platform, OpenWaits &open) {
    for (int kind = 0; kind <= 5; ++kind) {
        api.subscribe_to_event_stream(
                {static_cast<EventStreamKind>(kind)},
                [&open](const EventStreamDesc &desc) { open.streams.push_back(desc); }, [](const std::exception &) {});
    }
    platform.run_until_idle();
}

void wait_on_every_stream(GlimraSDKApiImpl &api, OpenWaits &open) {
    // wait_on adds to open.answers and not to open.streams, so the list being walked stays as it
    // is.
    for (const EventStreamDesc &desc : open.streams) {
        switch (desc.kind) {
            case EventStreamKind::Subscription:
                wait_on<ChannelSubscribeEvent>(api, &GlimraSDKApiImpl::wait_for_channel_subscribe_event, desc, open);
                break;
            case EventStreamKind::Follower:
                wait_on<ChannelFollowEvent>(api, &GlimraSDKApiImpl::wait_for_channel_follow_event, desc, open);
                break;
            case EventStreamKind::Cheer:
                wait_on<ChannelCheerEvent>(api, &GlimraSDKApiImpl::wait_for_channel_cheer_event, desc, open);
                break;
            case EventStreamKind::CustomRewardRedemption:
                wait_on<CustomRewardEvent>(api, &GlimraSDKApiImpl::wait_for_custom_reward_event, desc, open);
                break;
            case EventStreamKind::CrowdSurge:
                wait_on<CrowdSurgeEvent>(api, &GlimraSDKApiImpl::wait_for_crowd_surge_event, desc, open);
                break;
            case EventStreamKind::ChannelRaid:
                wait_on<ChannelRaidEvent>(api, &GlimraSDKApiImpl::wait_for_channel_raid_event, desc, open);
                break;
        }
    }
}

// An update can only be awaited by id, and the id comes with the answer to the creation, so each
// wait starts inside that callback. Poll and prediction do not depend on each other; if one is
// refused, the other wait still opens.
void wait_for_updates(GlimraFuzz::CoreUnderFuzz &core, OpenWaits &open) {
    auto &api = *core.api;
    PollDefinition poll{u"Next level?", {u"Lava", u"Ice"}, 60, false, 0, true, 10};
    api.create_poll(
            poll,
            [&api, &open](const PollInfo &created) {
                auto answers = std::make_shared<Answers>();
                open.answers.push_back(answers);
                api.wait_for_poll_update(
                        created.id, [answers](const PollInfo &) { answers->note(); },
                        [answers](const std::exception &) { answers->note(); });
            },
            [](const std::exception &) {});
    PredictionDefinition prediction{u"Boss down?", {u"Yes", u"No"}, 120};
    api.create_prediction(
            prediction,
            [&api, &open](const PredictionInfo &created) {
                auto answers = std::make_shared<Answers>();
                open.answers.push_back(answers);
                api.wait_for_prediction_update(
                        created.id, [answers](const PredictionInfo &) { answers->note(); },
                        [answers](const std::exception &) { answers->note(); });
            },
            [](const std::exception &) {});
    // Both creations are answered here, before the first input line is run.
    core.platform->run_until_idle();
}

// Walks down from the connection before the newest and skips closed ones: with 3 the newest, 2
// closed and 1 open, it returns 1. If no older one is open it falls back to the newest, so "@old"
// still has a target.
int previous_open_connection(GlimraTest::SimulatedRelayo &relayo) {
    for (int connection = relayo.newest_connection() - 1; connection > 0; --connection) {
        if (relayo.connection_open(connection)) {
            return connection;
        }
    }
    return relayo.newest_connection();
}

void run_line(GlimraFuzz::CoreUnderFuzz &core, std::string_view line) {
    using GlimraFuzz::starts_with;
    auto &relayo = core.service.relayo;
    // The prefixes include the space, so a bare "@old" is no command and is sent as a message by
    // the last branch.
    if (starts_with(line, "@old ")) {
        relayo.send_raw(previous_open_connection(relayo), GlimraFuzz::peer_utf8(line.substr(5)));
    } else if (starts_with(line, "@notify ")) {
        const std::string_view rest = line.substr(8);
        const size_t space = rest.find(' ');
        // For "@notify channel.cheer {"bits":5}" the space is at index 13 of rest, the type is
        // what precedes it and the JSON starts at 14. Without a space the JSON part is empty. The
        // last argument, false, makes bad JSON come back as discarded instead of throwing, and
        // such a line sends nothing.
        const auto event =
                nlohmann::json::parse(GlimraFuzz::peer_utf8(rest.substr(space == rest.npos ? rest.size() : space + 1)),
                        nullptr, false);
        if (!event.is_discarded()) {
            relayo.notify(GlimraFuzz::peer_utf8(rest.substr(0, space)), event, {{"broadcaster_user_id", "1001"}});
        }
    } else if (line == "@reconnect") {
        relayo.request_reconnect(relayo.newest_session_id());
        // Runs one websocket step only; the return then skips the run_until_idle below, which
        // would carry the switchover to its end.
        core.platform->websockets.run_one(core.platform->now_ms());
        return;
    } else if (line == "@nowelcome") {
        // No command turns welcomes back on, so this holds for the rest of the input.
        relayo.send_welcomes = false;
    } else if (line == "@close") {
        relayo.close_connection(relayo.newest_connection());
    } else if (starts_with(line, "@wait ")) {
        std::string_view rest;
        // The remainder keeps one line below 30 seconds of simulated time: 45000 advances by
        // 15000. A line without a number gets 1000.
        core.platform->advance(GlimraFuzz::leading_number(line.substr(6), 1000, rest) % 30000);
    } else if (line == "@logout") {
        // The lines that follow still run, now against a core that has been told to log out.
        core.api->log_out([] {}, [](const std::exception &) {});
    } else {
        relayo.send_raw(relayo.newest_connection(), GlimraFuzz::peer_utf8(line));
    }
    core.platform->run_until_idle();
}

} // namespace

// Each input gets a fresh core, so nothing carries over between runs. The order matters: the login
// is stored before start so that start finds it, start creates the api used below, and the streams
// must be open before they can be waited on. open is declared after core and is therefore
// destroyed first.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    GlimraFuzz::CoreUnderFuzz core;
    core.store_login();
    core.start();
    OpenWaits open;
    open_every_kind(*core.api, *core.platform, open);
    wait_on_every_stream(*core.api, open);
    wait_for_updates(core, open);
    for (const std::string &line : GlimraFuzz::lines_of(data, size)) {
        run_line(core, line);
    }
    return 0;
}
