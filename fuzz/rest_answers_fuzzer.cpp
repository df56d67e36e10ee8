// Answers of the service to the REST operations, through the whole pipeline: 401 refreshes (whose
// token answers come from the input too), retries of 429 and 5xx, transport failures. Each line
// answers the oldest waiting request: "<status> <body>", a bare body (status 200) or "!fail"
// (the request cannot be made). When no request waits, a second passes, so retries go out.
// A first line "@device" starts without a saved login and logs in with a device code first, so
// the lines that follow answer the device-code request and the token polls.
#include "auth/identity_requests.h"
#include "core_under_fuzz.h"

namespace {

using namespace GlimraSDK;
using GlimraFuzz::Answers;

struct Calls {
    std::vector<std::shared_ptr<Answers>> answers;

    template <class T>
    Resolve<T> resolve(const std::shared_ptr<Answers> &answers) {
        return [answers](const T &) { answers->note(); };
    }
    Reject reject(const std::shared_ptr<Answers> &answers) {
        return [answers](const std::exception &) { answers->note(); };
    }
    std::shared_ptr<Answers> next() {
        answers.push_back(std::make_shared<Answers>());
        return answers.back();
    }
};

void call_everything(GlimraSDKApiImpl &api, Calls &calls) {
    auto a = calls.next();
    api.get_my_user_info(calls.resolve<UserInfo>(a), calls.reject(a));
    a = calls.next();
    api.get_user_info_by_login_name(u"viewer", calls.resolve<UserInfo>(a), calls.reject(a));
    a = calls.next();
    api.get_my_stream_info(calls.resolve<StreamInfo>(a), calls.reject(a));
    a = calls.next();
    StreamQuery query;
    query.user_ids = {u"1001", u"1002"};
    api.query_streams(query, calls.resolve<StreamQueryResult>(a), calls.reject(a));
    a = calls.next();
    api.check_user_subscription(u"2002", calls.resolve<UserSubscriptionCheckResult>(a), calls.reject(a));
    a = calls.next();
    api.create_clip(false, calls.resolve<ClipInfo>(a), calls.reject(a));
    a = calls.next();
    api.create_stream_marker(u"boss", calls.resolve<StreamMarkerInfo>(a), calls.reject(a));
    a = calls.next();
    api.modify_channel_information(ModifyChannelInfoRequest{}, calls.resolve<VoidResult>(a), calls.reject(a));
    a = calls.next();
    api.get_bits_leaderboard(BitsLeaderboardRequest{}, calls.resolve<BitsLeaderboard>(a), calls.reject(a));
    a = calls.next();
    api.get_drop_entitlements(DropEntitlementQuery{}, calls.resolve<DropEntitlementList>(a), calls.reject(a));
    a = calls.next();
    api.fulfill_drop_entitlements({u"e1"}, calls.resolve<VoidResult>(a), calls.reject(a));
    a = calls.next();
    CustomRewardList rewards;
    rewards.rewards.push_back(CustomRewardDefinition{});
    rewards.rewards.back().title = u"Hydrate";
    rewards.rewards.back().cost = 100;
    api.replace_custom_rewards(rewards, calls.resolve<VoidResult>(a), calls.reject(a));
    a = calls.next();
    api.create_poll(PollDefinition{u"Next level?", {u"Lava", u"Ice"}, 60, false, 0, false, 0},
            calls.resolve<PollInfo>(a), calls.reject(a));
    a = calls.next();
    api.end_poll(EndPollRequest{u"1001", u"poll-1", true}, calls.resolve<PollInfo>(a), calls.reject(a));
    a = calls.next();
    api.create_prediction(PredictionDefinition{u"Boss down?", {u"Yes", u"No"}, 120}, calls.resolve<PredictionInfo>(a),
            calls.reject(a));
    a = calls.next();
    api.end_prediction(EndPredictionRequest{u"1001", u"prediction-1", PredictionStatus::Resolved, u"o1"},
            calls.resolve<PredictionInfo>(a), calls.reject(a));
}

void answer(GlimraTest::FakePlatform &platform, std::string_view line) {
    if (line == "!fail") {
        platform.fail_next("connection lost");
        return;
    }
    std::string_view body;
    const auto status = static_cast<int32_t>(GlimraFuzz::leading_number(line, 200, body));
    platform.answer_next(status, GlimraFuzz::peer_utf8(body));
}

// However the service words its interval, token polls stay at least a second apart.
void check_poll_spacing(const GlimraTest::FakePlatform &platform) {
    const std::string poll_url = GlimraSDK::utf16_to_utf8(IdentityRequests::token_poll_url());
    int64_t previous = -1;
    for (const auto &request : platform.requests()) {
        if (request.url != poll_url) {
            continue;
        }
        GlimraFuzz::require(previous < 0 || request.sent_at_ms - previous >= 1000, "token polls a second apart");
        previous = request.sent_at_ms;
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    const auto lines = GlimraFuzz::lines_of(data, size);
    const bool device_login = !lines.empty() && lines[0] == "@device";
    GlimraFuzz::CoreUnderFuzz core;
    if (!device_login) {
        core.store_login();
    }
    core.start();
    // From here on the input answers.
    core.platform->set_http_handler({});
    Calls calls;
    if (device_login) {
        auto a = calls.next();
        core.api->get_authentication_info(u"user:read", calls.resolve<AuthenticationInfo>(a), calls.reject(a));
    }
    call_everything(*core.api, calls);
    size_t next_line = device_login ? 1 : 0;
    // Bounded: the own-user and own-stream fetches retry for ever.
    for (int round = 0; round < 200 && next_line < lines.size(); ++round) {
        core.platform->run_until_idle();
        if (core.platform->pending_request_count() == 0) {
            core.platform->advance(1000);
            continue;
        }
        answer(*core.platform, lines[next_line++]);
    }
    core.platform->run_until_idle();
    check_poll_spacing(*core.platform);
    return 0;
}
