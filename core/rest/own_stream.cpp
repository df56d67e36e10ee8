#include "api/catch_resolve_result.h"
#include "api/glimra_sdk_api_impl.h"
#include "api/steady_clock.h"

namespace GlimraSDK {

namespace {
constexpr int32_t own_stream_retry_ms = 1000;
constexpr std::chrono::seconds own_stream_freshness(60);
} // namespace

void GlimraSDKApiImpl::get_my_stream_info(Resolve<StreamInfo> resolve, Reject reject) {
    Lock lock(api_lock_);
    const bool first_waiter =
            rest_.own_stream.when_ready(CatchResolveResult<StreamInfo>(std::move(resolve), std::move(reject)));
    // A present but stale value still answers now; the refresh serves later callers.
    const auto now = steady_now();
    if (now - rest_.own_stream_refresh_mark > own_stream_freshness) {
        rest_.own_stream_refresh_mark = now;
        refresh_own_stream();
    } else if (first_waiter) {
        refresh_own_stream();
    }
}

void GlimraSDKApiImpl::refresh_own_stream() {
    Lock lock(api_lock_);
    when_own_user_ready([this](const UserInfo &user) {
        const uint64_t generation = rest_.login_generation;
        StreamQuery query;
        query.user_ids.push_back(user.channel_id);
        query_streams(
                query,
                [this, generation](const StreamQueryResult &result) {
                    Lock lock(api_lock_);
                    // The login changed while asking: ask again for the new user.
                    if (generation != rest_.login_generation) {
                        refresh_own_stream();
                        return;
                    }
                    rest_.own_stream.set(result.streams.empty() ? StreamInfo{} : result.streams.front());
                },
                [this](const std::exception &error) {
                    Lock lock(api_lock_);
                    auto self = shared_from_this();
                    platform_->delayed_call(own_stream_retry_ms, [self] { self->refresh_own_stream(); },
                            [](const std::exception &) {});
                    log(2, "Error fetching my stream info (retrying soon): %s", std::string(error.what()));
                });
    });
}

void GlimraSDKApiImpl::on_stream_online_or_offline(JsonBase &) {
    Lock lock(api_lock_);
    rest_.own_stream.clear();
}

void GlimraSDKApiImpl::on_channel_update(JsonBase &event) {
    Lock lock(api_lock_);
    const StreamInfo *current = rest_.own_stream.get();
    if (current == nullptr) {
        return;
    }
    // Read both before changing anything, so a bad event leaves the value whole.
    std::u16string title = event.at("title").as_u16string();
    std::u16string language = event.at("language").as_u16string();
    StreamInfo patched = *current;
    patched.title = std::move(title);
    patched.language = std::move(language);
    // Nobody waits while a value is present, so this only stores it.
    rest_.own_stream.set(std::move(patched));
    rest_.own_stream_refresh_mark = steady_now();
}

} // namespace GlimraSDK
