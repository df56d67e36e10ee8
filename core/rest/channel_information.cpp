/*
 * Sends the caller's requested changes for the own channel as one PATCH. The request is first
 * turned into a JSON body holding just the fields the caller filled in, and the own user is looked
 * up to supply the broadcaster id. The call then goes through the logged-in pipeline, whose answer
 * settles the caller's resolve or reject.
 */
#include "api/bad_http_response_exception.h"
#include "api/catch_resolve_result.h"
#include "glimra/api/endpoints.h"
#include "rest/channel_operations.h"
#include "glimra/json/utf.h"
#include "rest/query_parameters.h"

namespace GlimraSDK {

namespace {

// Stays JSON null when nothing is to change, which the service accepts as a no-op.
Json channel_changes(const ModifyChannelInfoRequest &request) {
    Json body;
    // An empty string means leave the field alone, so this request cannot blank a game, language
    // or title.
    if (!request.game_id.empty()) {
        body.set("game_id", utf16_to_utf8(request.game_id));
    }
    if (!request.language.empty()) {
        body.set("broadcaster_language", utf16_to_utf8(request.language));
    }
    if (!request.title.empty()) {
        body.set("title", utf16_to_utf8(request.title));
    }
    // Zero is a real value and is sent; a negative delay means unchanged.
    if (request.delay >= 0) {
        body.set("delay", request.delay);
    }
    // An empty list is ambiguous, so the flag decides: without it the tags stay untouched, with it
    // "tags": [] is sent, which asks for an empty set.
    if (!request.tags.empty() || request.force_update_tags) {
        nlohmann::json tags = nlohmann::json::array();
        for (const auto &tag : request.tags) {
            tags.push_back(utf16_to_utf8(tag));
        }
        body.set("tags", std::move(tags));
    }
    return body;
}

} // namespace

void ChannelOperations::modify_channel_information(const ModifyChannelInfoRequest &request, Resolve<VoidResult> resolve,
        Reject reject) {
    Lifeline::Lock lock(life_.mutex());
    // The request is captured by value because the user may become known after this method has
    // returned.
    own_channel_.with_own_user(
            [this, request, resolve = CatchResolveResult<VoidResult>(std::move(resolve), reject), reject](
                    const UserInfo &user) {
                std::u16string path(Endpoints::Paths::channels);
                append_parameter(path, u'?', u"broadcaster_id", user.channel_id);
                pipeline_.run(
                        std::make_shared<LoggedInApiCall>(Endpoints::api_url(path),
                                channel_changes(request).to_u16string(), RequestVerb::PATCH),
                        [resolve, reject](const WebRequestResult &result) {
                            // Nothing was changed on an unknown channel.
                            if (result.status == 404) {
                                reject(BadHttpResponseException::from_result(result));
                                return;
                            }
                            resolve(VoidResult{});
                        },
                        reject);
            },
            reject);
}

} // namespace GlimraSDK
