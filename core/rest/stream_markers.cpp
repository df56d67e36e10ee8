/*
 * Creates a marker in the logged-in user's stream. The description is cut to length first, then
 * the work waits for the own user, whose id goes into the JSON body of a POST. The answer's first
 * entry becomes the StreamMarkerInfo, while a 404 is turned into an error with a readable reason.
 */
#include <stdexcept>

#include "api/catch_resolve_result.h"
#include "glimra/api/endpoints.h"
#include "rest/channel_operations.h"
#include "glimra/json/utf.h"

namespace GlimraSDK {

namespace {

constexpr size_t max_description_units = 140;

// The service keeps the first 140 code units; a character whose surrogate
// pair straddles the cut is dropped whole rather than sent as invalid text.
std::u16string cut_description(std::u16string_view description) {
    // Text of exactly 140 units passes unchanged. With 141 units and an emoji at indexes 139 and
    // 140, the cut ends in the first half of the pair, which is removed, leaving 139.
    if (description.size() <= max_description_units) {
        return std::u16string(description);
    }
    std::u16string cut(description.substr(0, max_description_units));
    if (cut.back() >= 0xD800 && cut.back() <= 0xDBFF) {
        cut.pop_back();
    }
    return cut;
}

} // namespace

void ChannelOperations::create_stream_marker(std::u16string_view description, Resolve<StreamMarkerInfo> resolve,
        Reject reject) {
    Lifeline::Lock lock(life_.mutex());
    // The description is cut into an owned string now, because the step may run after the caller's
    // view has gone.
    own_channel_.with_own_user(
            [this, description = cut_description(description),
                    resolve = CatchResolveResult<StreamMarkerInfo>(std::move(resolve), reject),
                    reject](const UserInfo &user) {
                Json body;
                body.set("user_id", utf16_to_utf8(user.channel_id));
                // An empty description is left out of the body altogether.
                if (!description.empty()) {
                    body.set("description", utf16_to_utf8(description));
                }
                pipeline_.run(
                        std::make_shared<LoggedInApiCall>(Endpoints::api_url(Endpoints::Paths::stream_markers),
                                body.to_u16string(), RequestVerb::POST),
                        [resolve, reject](const WebRequestResult &result) {
                            // A 404 reaches this handler as an ordinary result, so it must be
                            // dealt with before the body is read as a marker.
                            if (result.status == 404) {
                                reject(std::runtime_error("Channel is offline or VODs are disabled on this channel."));
                                return;
                            }
                            Json answer(text_of(result.body));
                            JsonRef marker = answer.at("data").at(size_t{0});
                            StreamMarkerInfo info;
                            info.id = marker.at("id").as_u16string();
                            info.created_at = marker.at("created_at").as_u16string();
                            info.description = marker.at("description").as_u16string();
                            info.position_seconds = marker.at("position_seconds").as_int();
                            resolve(info);
                        },
                        reject);
            },
            reject);
}

} // namespace GlimraSDK
