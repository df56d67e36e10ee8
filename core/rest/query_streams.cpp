/*
 * Turns a StreamQuery into one GET-style path, queues it on the pipeline and converts the answer
 * into a list of streams plus a cursor for the next page. Filters left empty add nothing to the
 * path. The stream list is read leniently, so a caller may receive fewer entries than the service
 * sent.
 */
#include "api/catch_resolve_result.h"
#include "glimra/api/endpoints.h"
#include "rest/own_channel.h"
#include "rest/query_parameters.h"

namespace GlimraSDK {

namespace {

StreamInfo read_stream(JsonBase &stream) {
    StreamInfo info;
    info.id = stream.at("id").as_u16string();
    info.user_id = stream.at("user_id").as_u16string();
    info.user_login = stream.at("user_login").as_u16string();
    info.user_name = stream.at("user_name").as_u16string();
    info.game_id = stream.at("game_id").as_u16string();
    info.game_name = stream.at("game_name").as_u16string();
    info.type = stream.at("type").as_u16string();
    info.title = stream.at("title").as_u16string();
    info.viewer_count = stream.at("viewer_count").as_int();
    info.started_at = stream.at("started_at").as_u16string();
    info.language = stream.at("language").as_u16string();
    info.thumbnail_url = stream.at("thumbnail_url").as_u16string();
    info.tags = stream.at("tags").as_u16string_list();
    info.is_mature = stream.at("is_mature").as_bool();
    return info;
}

// A malformed entry ends the list instead of failing the whole query.
StreamQueryResult read_streams(JsonBase &answer) {
    StreamQueryResult result;
    // The cursor is read last, inside the same guarded block. If the third entry is malformed, the
    // result holds the first two and the cursor stays unset.
    read_until_first_error([&] {
        answer.at("data").for_each_element([&](JsonRef &stream) { result.streams.push_back(read_stream(stream)); });
        result.pagination_cursor = answer.at("pagination").at("cursor").as_u16string();
    });
    return result;
}

} // namespace

void OwnChannel::query_streams(const StreamQuery &query, Resolve<StreamQueryResult> resolve, Reject reject) {
    Lifeline::Lock lock(life_.mutex());
    // The "?" is already in place, so each parameter can start with '&' whichever comes first:
    // after "abc" and first 20 give "?&after=abc&first=20".
    std::u16string path = std::u16string(Endpoints::Paths::streams) + u"?";
    if (!query.after.empty()) {
        append_parameter(path, u'&', u"after", query.after);
    }
    // Zero means no page size was asked for, so the choice is left to the service.
    if (query.first != 0) {
        append_parameter(path, u'&', u"first", decimal(query.first));
    }
    // Lists repeat the key once per value: ids 1 and 2 become "&game_id=1&game_id=2".
    for (const auto &game_id : query.game_ids) {
        append_parameter(path, u'&', u"game_id", game_id);
    }
    for (const auto &language : query.languages) {
        append_parameter(path, u'&', u"language", language);
    }
    for (const auto &user_id : query.user_ids) {
        append_parameter(path, u'&', u"user_id", user_id);
    }
    for (const auto &user_login : query.user_logins) {
        append_parameter(path, u'&', u"user_login", user_login);
    }
    // query is not captured; all that is needed from it is in path by now.
    pipeline_.run(
            std::make_shared<LoggedInApiCall>(Endpoints::api_url(path)),
            [resolve = CatchResolveResult<StreamQueryResult>(std::move(resolve), reject)](
                    const WebRequestResult &result) {
                Json answer(text_of(result.body));
                resolve(read_streams(answer));
            },
            reject);
}

} // namespace GlimraSDK
