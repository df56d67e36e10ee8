#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <string_view>

#include "api/backoff.h"
#include "api/deferred_value.h"
#include "api/lifeline.h"
#include "api/log.h"
#include "api/logged_in_pipeline.h"
#include "json/json.h"

namespace GlimraSDK {

// Users and streams, and the own channel: who is logged in (the one place the core learns the
// user's id) and their stream, kept fresh by the channel's own events.
class OwnChannel {
public:
    OwnChannel(Lifeline &life, PAL::PlatformAbstractionLayer &platform, const Log &log, LoggedInPipeline &pipeline);

    void get_my_user_info(Resolve<UserInfo> resolve, Reject reject);
    void get_user_info_by_id(std::u16string_view id, Resolve<UserInfo> resolve, Reject reject);
    void get_user_info_by_login_name(std::u16string_view login, Resolve<UserInfo> resolve, Reject reject);
    void get_my_stream_info(Resolve<StreamInfo> resolve, Reject reject);
    void query_streams(const StreamQuery &query, Resolve<StreamQueryResult> resolve, Reject reject);

    // Runs the callback with the logged-in user, now or once known. It is not
    // wrapped: the callback handles its own failures.
    void when_own_user_ready(std::function<void(const UserInfo &)> callback);
    // The same for operations on the own channel: a throw goes to reject.
    void with_own_user(std::function<void(const UserInfo &)> step, Reject reject);

    void start_own_user_fetch();
    // A log-out or a refused refresh: forget the user and their stream, and wait for the next login's user.
    void forget_login();

    // Called by the event dispatcher with the notification's "event" object.
    void on_stream_online_or_offline(JsonBase &event);
    void on_channel_update(JsonBase &event);
    void on_user_update(JsonBase &event);

    // Forgets every waiting callback without calling it.
    void drop_waiters();

private:
    void request_user(std::u16string_view login, std::u16string_view id, std::function<void(UserInfo)> on_user,
            Reject reject);
    void fetch_own_user(uint64_t generation);
    void refresh_own_stream();

    Lifeline &life_;
    PAL::PlatformAbstractionLayer &platform_;
    const Log &log_;
    LoggedInPipeline &pipeline_;

    DeferredValue<UserInfo> own_user_;
    Backoff own_user_backoff_;
    // Bumped when the login is forgotten, so answers meant for the previous
    // user cannot land in the slots.
    uint64_t login_generation_ = 0;
    DeferredValue<StreamInfo> own_stream_;
    Backoff own_stream_backoff_;
    // Empty until the first refresh: a platform's clock may start near its epoch.
    std::optional<std::chrono::steady_clock::time_point> own_stream_refresh_mark_;
};

} // namespace GlimraSDK
