/*
 * Creates a clip on the own channel and waits until its details can be read. A POST yields just
 * the id of the new clip; fetch_clip then polls that id with GET requests, spaced by the
 * platform's delayed call, until read_clip finds a complete entry. The id, the attempt number and
 * the caller's callbacks are handed from one lookup to the next, so clips created at the same time
 * do not disturb each other.
 */
#include <optional>
#include <stdexcept>

#include "api/bad_http_response_exception.h"
#include "api/catch_resolve_result.h"
#include "glimra/api/endpoints.h"
#include "rest/channel_operations.h"
#include "rest/query_parameters.h"

namespace GlimraSDK {

namespace {

// Attempts 0 to 15 each send a lookup and attempt 16 rejects. With 1000 ms asked for after each
// unsuccessful lookup, a clip that never appears is given up after about 16 seconds plus the
// request times.
constexpr int32_t clip_lookup_attempts = 16;
constexpr int32_t clip_lookup_interval_ms = 1000;

// All six fields must be readable. If one is missing, the partly filled info is dropped and the
// caller sees the same empty result as for a clip that does not exist yet.
std::optional<ClipInfo> read_clip(const WebRequestResult &result) {
    ClipInfo info;
    const bool complete = read_until_first_error([&] {
        Json answer(text_of(result.body));
        JsonRef clip = answer.at("data").at(size_t{0});
        info.id = clip.at("id").as_u16string();
        info.url = clip.at("url").as_u16string();
        info.embed_url = clip.at("embed_url").as_u16string();
        info.created_at = clip.at("created_at").as_u16string();
        info.thumbnail_url = clip.at("thumbnail_url").as_u16string();
        info.duration = clip.at("duration").as_int();
    });
    // Not processed yet: the service answers with an empty list, or 404.
    if (!complete) {
        return std::nullopt;
    }
    return info;
}

} // namespace

void ChannelOperations::create_clip(bool has_delay, Resolve<ClipInfo> resolve, Reject reject) {
    Lifeline::Lock lock(life_.mutex());
    own_channel_.with_own_user(
            [this, has_delay, resolve = std::move(resolve), reject](const UserInfo &user) {
                std::u16string path(Endpoints::Paths::clips);
                append_parameter(path, u'?', u"broadcaster_id", user.channel_id);
                append_parameter(path, u'&', u"has_delay", has_delay ? u"true" : u"false");
                auto call = std::make_shared<LoggedInApiCall>(Endpoints::api_url(path), u"", RequestVerb::POST);
                call->content_type = u"text/plain";
                pipeline_.run(
                        call,
                        [this, resolve, reject](const WebRequestResult &result) {
                            std::u16string clip_id;
                            // The id is the one thing needed from this answer; the clip's details
                            // come from the lookups.
                            const bool read = read_until_first_error([&] {
                                Json answer(text_of(result.body));
                                clip_id = answer.at("data").at(size_t{0}).at("id").as_u16string();
                            });
                            // Without an id there is nothing to poll for, so the call ends here
                            // with the service's answer as the error.
                            if (!read) {
                                reject(BadHttpResponseException::from_result(result));
                                return;
                            }
                            fetch_clip(std::move(clip_id), 0, resolve, reject);
                        },
                        reject);
            },
            reject);
}

void ChannelOperations::fetch_clip(std::u16string clip_id, int32_t attempt, Resolve<ClipInfo> resolve, Reject reject) {
    // Checked before sending, so the last permitted lookup still gets its full interval before the
    // call is given up.
    if (attempt >= clip_lookup_attempts) {
        reject(std::runtime_error("Glimra failed to create the clip. Please try again later."));
        return;
    }
    Lifeline::Lock lock(life_.mutex());
    std::u16string path(Endpoints::Paths::clips);
    append_parameter(path, u'?', u"id", clip_id);
    pipeline_.run(
            std::make_shared<LoggedInApiCall>(Endpoints::api_url(path)),
            [this, clip_id, attempt, resolve, reject](const WebRequestResult &result) {
                Lifeline::Lock lock(life_.mutex());
                std::optional<ClipInfo> clip = read_clip(result);
                if (!clip) {
                    // Any unreadable answer counts as not ready and costs one attempt. Errors the
                    // pipeline reports itself go straight to reject and end the polling.
                    platform_.delayed_call(clip_lookup_interval_ms,
                            life_.guard([this, clip_id, attempt, resolve, reject] {
                                fetch_clip(clip_id, attempt + 1, resolve, reject);
                            }),
                            [](const std::exception &) {});
                    return;
                }
                // Outside the reading guard: a throwing resolve must not cause another lookup.
                CatchResolveResult<ClipInfo>(resolve, reject)(*clip);
            },
            reject);
}

} // namespace GlimraSDK
