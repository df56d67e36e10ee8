/*
 * Keeps the own channel's stream info in a slot that answers callers at once when filled and makes
 * them wait when empty. Requests refill the slot when it is older than the freshness limit or was
 * emptied, and failed ones are repeated after a growing or reset backoff. Channel events keep it
 * current in between: going online or offline empties it, and a channel update patches it in
 * place.
 */
#include "api/catch_resolve_result.h"
#include "rest/own_channel.h"

namespace GlimraSDK {

namespace {
// Compared with a strict greater-than: a value asked for exactly 60 seconds after the mark is
// still fresh, one at 61 seconds starts a refresh.
constexpr std::chrono::seconds own_stream_freshness(60);
} // namespace

void OwnChannel::get_my_stream_info(Resolve<StreamInfo> resolve, Reject reject) {
    Lifeline::Lock lock(life_.mutex());
    const bool first_waiter =
            own_stream_.when_ready(CatchResolveResult<StreamInfo>(std::move(resolve), std::move(reject)));
    // A present but stale value still answers now; the refresh serves later callers.
    const auto now = platform_.steady_now();
    if (!own_stream_refresh_mark_ || now - *own_stream_refresh_mark_ > own_stream_freshness) {
        // Marked when the request starts, not when it is answered, so further calls within the
        // limit do not each send one.
        own_stream_refresh_mark_ = now;
        refresh_own_stream();
    } else if (first_waiter) {
        // Reached when the slot is empty although the mark is recent, as after an online or
        // offline event. Without this the caller would wait with no request under way; later
        // waiters share the first one's.
        refresh_own_stream();
    }
}

void OwnChannel::refresh_own_stream() {
    Lifeline::Lock lock(life_.mutex());
    when_own_user_ready([this](const UserInfo &user) {
        // Remembered at sending time, so the answer can be checked against the login that is
        // current when it arrives.
        const uint64_t generation = login_generation_;
        StreamQuery query;
        query.user_ids.push_back(user.channel_id);
        query_streams(
                query,
                [this, generation](const StreamQueryResult &result) {
                    Lifeline::Lock lock(life_.mutex());
                    // The login changed while asking: ask again for the new user.
                    if (generation != login_generation_) {
                        refresh_own_stream();
                        return;
                    }
                    own_stream_backoff_.reset();
                    // No stream in the answer means the channel is offline. That is stored as a
                    // default StreamInfo, a valid value that ends the wait.
                    own_stream_.set(result.streams.empty() ? StreamInfo{} : result.streams.front());
                },
                [this](const std::exception &error) {
                    Lifeline::Lock lock(life_.mutex());
                    platform_.delayed_call(own_stream_backoff_.next_delay_ms(),
                            life_.guard([this] { refresh_own_stream(); }), [](const std::exception &) {});
                    log_.write(LogLevel::Warning, "Error fetching my stream info (retrying soon): %s",
                            std::string(error.what()));
                });
    });
}

void OwnChannel::on_stream_online_or_offline(JsonBase &) {
    Lifeline::Lock lock(life_.mutex());
    // The refresh mark is left alone; the next caller finds the slot empty and becomes the first
    // waiter, which is enough to start a refresh.
    own_stream_.clear();
}

void OwnChannel::on_channel_update(JsonBase &event) {
    Lifeline::Lock lock(life_.mutex());
    const StreamInfo *current = own_stream_.get();
    // With nothing cached there is nothing to patch, and the next request will fetch the new title
    // and language anyway.
    if (current == nullptr) {
        return;
    }
    // Read both before changing anything, so a bad event leaves the value whole.
    std::u16string title = event.at("title").as_u16string();
    std::u16string language = event.at("language").as_u16string();
    // Works on a copy, so the fields the event does not carry keep their values.
    StreamInfo patched = *current;
    patched.title = std::move(title);
    patched.language = std::move(language);
    // Nobody waits while a value is present, so this only stores it.
    own_stream_.set(std::move(patched));
    // The patched value counts as fresh, which puts off the next refresh by up to another 60
    // seconds.
    own_stream_refresh_mark_ = platform_.steady_now();
}

} // namespace GlimraSDK
