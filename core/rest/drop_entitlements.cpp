/*
 * Lists the logged-in application's drop entitlements and marks given ones as fulfilled. Listing
 * turns the optional filters into query parameters and converts the answer with a lenient reader
 * that keeps what it could read. Fulfilling sends the ids together in one PATCH. Both go through
 * the logged-in pipeline and keep nothing between calls.
 */
#include "api/bad_http_response_exception.h"
#include "api/catch_resolve_result.h"
#include "glimra/api/endpoints.h"
#include "rest/drop_entitlements.h"
#include "api/url_encoding.h"
#include "glimra/json/utf.h"

namespace GlimraSDK {

namespace {

// The match is exact and case-sensitive. Other text becomes Unknown instead of an error, so an
// unfamiliar status does not cut the list short.
DropFulfillmentStatus status_from_text(std::string_view text) {
    if (text == "CLAIMED") {
        return DropFulfillmentStatus::Claimed;
    }
    if (text == "FULFILLED") {
        return DropFulfillmentStatus::Fulfilled;
    }
    return DropFulfillmentStatus::Unknown;
}

// Only the first page is read. A malformed entry, or a body that is not the
// expected JSON at all, ends the list.
DropEntitlementList read_entitlements(const WebRequestResult &result) {
    DropEntitlementList list;
    // The outcome of the read is deliberately unused: with three entries of which the second lacks
    // an id, the result holds the first one only. An unreadable body gives an empty list, which
    // the caller cannot tell from having no entitlements.
    read_until_first_error([&] {
        Json answer(text_of(result.body));
        answer.at("data").for_each_element([&](JsonRef &entry) {
            DropEntitlement entitlement;
            entitlement.id = entry.at("id").as_u16string();
            entitlement.benefit_id = entry.at("benefit_id").as_u16string();
            entitlement.timestamp = entry.at("timestamp").as_u16string();
            entitlement.user_id = entry.at("user_id").as_u16string();
            entitlement.game_id = entry.at("game_id").as_u16string();
            entitlement.fulfillment_status = status_from_text(entry.at("fulfillment_status").as_string_view());
            entitlement.last_updated = entry.at("last_updated").as_u16string();
            // Added last, once each field has been read, so a half-filled entitlement does not
            // reach the list.
            list.entitlements.push_back(std::move(entitlement));
        });
    });
    return list;
}

} // namespace

void DropEntitlements::get_drop_entitlements(const DropEntitlementQuery &query, Resolve<DropEntitlementList> resolve,
        Reject reject) {
    Lifeline::Lock lock(life_.mutex());
    std::u16string path = std::u16string(Endpoints::Paths::drop_entitlements) + u"?";
    // An empty game id leaves the filter out, so entitlements are not narrowed by game.
    if (!query.game_id.empty()) {
        path += u"&game_id=" + form_encode(query.game_id);
    }
    // Unknown adds no parameter, which makes it the way to ask for entitlements of either status.
    if (query.fulfillment_status == DropFulfillmentStatus::Claimed) {
        path += u"&fulfillment_status=CLAIMED";
    } else if (query.fulfillment_status == DropFulfillmentStatus::Fulfilled) {
        path += u"&fulfillment_status=FULFILLED";
    }
    pipeline_.run(
            std::make_shared<LoggedInApiCall>(Endpoints::api_url(path)),
            [resolve = CatchResolveResult<DropEntitlementList>(std::move(resolve), reject)](
                    const WebRequestResult &result) { resolve(read_entitlements(result)); },
            reject);
}

void DropEntitlements::fulfill_drop_entitlements(const std::vector<std::u16string> &entitlement_ids,
        Resolve<VoidResult> resolve, Reject reject) {
    Lifeline::Lock lock(life_.mutex());
    // Wrapped up front because two paths use it: the early return below and the answer to the
    // request.
    CatchResolveResult<VoidResult> resolve_once(std::move(resolve), reject);
    // With no ids there is nothing to send. The caller is resolved at once, before this method
    // returns and with the lock held, so its callback must be ready to run during the call.
    if (entitlement_ids.empty()) {
        resolve_once(VoidResult{});
        return;
    }
    nlohmann::json ids = nlohmann::json::array();
    // The ids are sent as given: duplicates are not removed and the list is not split into
    // batches.
    for (const auto &id : entitlement_ids) {
        ids.push_back(utf16_to_utf8(id));
    }
    Json body;
    body.set("entitlement_ids", std::move(ids));
    body.set("fulfillment_status", "FULFILLED");
    // The per-id results are not read: a refused id does not fail the call.
    pipeline_.run(
            std::make_shared<LoggedInApiCall>(Endpoints::api_url(Endpoints::Paths::drop_entitlements),
                    body.to_u16string(), RequestVerb::PATCH),
            [resolve_once, reject](const WebRequestResult &result) {
                // A 404 reaches this callback as a result, so it is turned into a reject here;
                // other answers passed on count as success.
                if (result.status == 404) {
                    reject(BadHttpResponseException::from_result(result));
                    return;
                }
                resolve_once(VoidResult{});
            },
            reject);
}

} // namespace GlimraSDK
