/*
 * Requests a bits leaderboard and turns the answer into records. The method puts the filters that
 * are set into the query and hands a logged-in call to the pipeline, whose result goes through
 * read_leaderboard to resolve. Reading is tolerant: a body that is not JSON resolves with an empty
 * leaderboard instead of going to reject.
 */
#include "api/catch_resolve_result.h"
#include "glimra/api/endpoints.h"
#include "rest/channel_operations.h"
#include "rest/query_parameters.h"

namespace GlimraSDK {

namespace {

// A malformed entry ends the list; the dates are kept only if reached.
BitsLeaderboard read_leaderboard(const WebRequestResult &result) {
    BitsLeaderboard leaderboard;
    read_until_first_error([&] {
        Json answer(text_of(result.body));
        answer.at("data").for_each_element([&](JsonRef &entry) {
            // Filled aside and stored only once all four fields are read, so no partial entry gets
            // in. If the third of five entries lacks "score", two are kept and both dates stay
            // empty.
            BitsLeaderboardEntry read;
            read.user_id = entry.at("user_id").as_u16string();
            read.user_name = entry.at("user_name").as_u16string();
            read.rank = entry.at("rank").as_int();
            read.score = entry.at("score").as_int();
            leaderboard.data.push_back(std::move(read));
        });
        JsonRef date_range = answer.at("date_range");
        leaderboard.started_at = date_range.at("started_at").as_u16string();
        leaderboard.ended_at = date_range.at("ended_at").as_u16string();
    });
    return leaderboard;
}

} // namespace

void ChannelOperations::get_bits_leaderboard(const BitsLeaderboardRequest &request, Resolve<BitsLeaderboard> resolve,
        Reject reject) {
    Lifeline::Lock lock(life_.mutex());
    std::u16string path = std::u16string(Endpoints::Paths::bits_leaderboard) + u"?";
    // A negative count is left out just like zero.
    if (request.count > 0) {
        append_parameter(path, u'&', u"count", decimal(request.count));
    }
    if (!request.period.empty()) {
        append_parameter(path, u'&', u"period", request.period);
    }
    if (!request.started_at.empty()) {
        append_parameter(path, u'&', u"started_at", request.started_at);
    }
    if (!request.user_id.empty()) {
        append_parameter(path, u'&', u"user_id", request.user_id);
    }
    // The token names the broadcaster, so there is no wait for the own user.
    pipeline_.run(
            std::make_shared<LoggedInApiCall>(Endpoints::api_url(path)),
            [resolve = CatchResolveResult<BitsLeaderboard>(std::move(resolve), reject)](
                    const WebRequestResult &result) { resolve(read_leaderboard(result)); },
            reject);
}

} // namespace GlimraSDK
