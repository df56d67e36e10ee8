/*
 * Tests the drop entitlement calls of the api against the simulated REST service: how a query
 * becomes a URL, how the answer becomes a list, and how entitlements are marked as fulfilled. Each
 * test makes a call, runs the platform until it is idle, and then compares the requests sent, the
 * Outcome and, for changes, the records the service holds.
 */
#include "rest_fixture.h"

namespace GlimraTest {
namespace {

using GlimraSDK::DropEntitlementList;
using GlimraSDK::DropEntitlementQuery;
using GlimraSDK::DropFulfillmentStatus;
using GlimraSDK::VoidResult;

const std::string drops_url = "https://api.glimra.com/novra/entitlements/drops";

TEST_F(RestTest, EntitlementQueriesFormEncodeTheGameAndNameTheStatus) {
    struct Case {
        DropEntitlementQuery query;
        std::string query_text;
    };
    // Each filter brings its own ampersand behind a fixed question mark, so a query without
    // filters ends in a bare one. The é is sent as its two UTF-8 bytes, %C3%A9. A status outside
    // the named values is left out, just like Unknown.
    const Case cases[] = {
            {{u"", DropFulfillmentStatus::Unknown}, ""},
            {{u"Space Game \u00e9", DropFulfillmentStatus::Unknown}, "&game_id=Space+Game+%C3%A9"},
            {{u"g1", DropFulfillmentStatus::Claimed}, "&game_id=g1&fulfillment_status=CLAIMED"},
            {{u"", DropFulfillmentStatus::Fulfilled}, "&fulfillment_status=FULFILLED"},
            {{u"", static_cast<DropFulfillmentStatus>(9)}, ""},
    };
    for (const Case &c : cases) {
        // Starts a new count, so that sent_urls gives only the request of this case.
        mark();
        Outcome<DropEntitlementList> list;
        api->get_drop_entitlements(c.query, list.resolve(), list.reject());
        platform->run_until_idle();
        EXPECT_EQ(sent_urls(), std::vector<std::string>{drops_url + "?" + c.query_text});
        EXPECT_EQ(list.values.size(), 1u);
    }
}

TEST_F(RestTest, EntitlementsListTheTokensUserWithMappedStatuses) {
    service.rest.add_entitlement("e1", "1001", "g1", "CLAIMED");
    service.rest.add_entitlement("e2", "1001", "g2", "FULFILLED");
    service.rest.add_entitlement("e3", "1001", "g1", "CANCELED");
    // Belongs to another user. It must be missing from the list although the query names no user.
    service.rest.add_entitlement("e4", "2002", "g1", "CLAIMED");
    Outcome<DropEntitlementList> list;
    api->get_drop_entitlements(DropEntitlementQuery{}, list.resolve(), list.reject());
    platform->run_until_idle();
    ASSERT_EQ(list.values.size(), 1u);
    const auto &entitlements = list.values[0].entitlements;
    ASSERT_EQ(entitlements.size(), 3u);
    EXPECT_EQ(entitlements[0].id, u"e1");
    EXPECT_EQ(entitlements[0].benefit_id, u"benefit-e1");
    EXPECT_EQ(entitlements[0].user_id, u"1001");
    EXPECT_EQ(entitlements[0].game_id, u"g1");
    EXPECT_EQ(entitlements[0].timestamp, u"2026-01-02T03:04:05Z");
    EXPECT_EQ(entitlements[0].fulfillment_status, DropFulfillmentStatus::Claimed);
    EXPECT_EQ(entitlements[1].fulfillment_status, DropFulfillmentStatus::Fulfilled);
    // CANCELED has no counterpart in the enum. The entry is kept with the status Unknown and not
    // dropped.
    EXPECT_EQ(entitlements[2].fulfillment_status, DropFulfillmentStatus::Unknown);
}

TEST_F(RestTest, EntitlementReadingStopsAtTheFirstBadEntry) {
    const std::string entry = R"({"id":"e","benefit_id":"b","timestamp":"t","user_id":"u","game_id":"g",)"
                              R"("fulfillment_status":"CLAIMED","last_updated":"l"})";
    std::string no_update = entry;
    // Cuts the last key together with the comma before it, which leaves valid JSON that lacks one
    // required field.
    no_update.erase(no_update.find(",\"last_updated\""), std::string(",\"last_updated\":\"l\"").size());
    struct Case {
        std::string body;
        size_t count;
    };
    // In the first case two good entries come before the broken one, so the count is 2 and the
    // good fourth entry is lost as well. Data of the wrong type, text that is not JSON and a
    // missing data key each give an empty list, not an error.
    const Case cases[] = {
            {"{\"data\":[" + entry + "," + entry + "," + no_update + "," + entry + "]}", 2},
            {"{\"data\":{}}", 0},
            {"not json", 0},
            {"{}", 0},
    };
    for (const Case &c : cases) {
        service.inject_fault("/novra/entitlements", 200, c.body);
        Outcome<DropEntitlementList> list;
        api->get_drop_entitlements(DropEntitlementQuery{}, list.resolve(), list.reject());
        platform->run_until_idle();
        ASSERT_EQ(list.values.size(), 1u) << c.body;
        EXPECT_EQ(list.values[0].entitlements.size(), c.count) << c.body;
    }
    // One request for each of the four cases: an unreadable answer is not asked for again.
    EXPECT_EQ(sent().size(), 4u);
}

TEST_F(RestTest, FulfillingEntitlementsPatchesTheServiceAndIgnoresRefusedIds) {
    service.rest.add_entitlement("e1", "1001", "g1");
    service.rest.add_entitlement("e2", "1001", "g1");
    Outcome<VoidResult> done;
    // With no ids there is nothing to send, so the call resolves before it returns, without
    // running the platform.
    api->fulfill_drop_entitlements({}, done.resolve(), done.reject());
    EXPECT_EQ(done.values.size(), 1u);
    EXPECT_TRUE(sent().empty());

    api->fulfill_drop_entitlements({u"e2", u"unknown"}, done.resolve(), done.reject());
    platform->run_until_idle();
    // The same Outcome is used for both calls, so this 2 is the earlier result plus one new one.
    // The unknown id does not turn the call into an error.
    EXPECT_EQ(done.values.size(), 2u);
    ASSERT_EQ(sent().size(), 1u);
    EXPECT_EQ(sent()[0].verb, GlimraSDK::RequestVerb::PATCH);
    EXPECT_EQ(sent()[0].url, drops_url);
    EXPECT_EQ(sent()[0].content_type, "application/json");
    EXPECT_EQ(sent()[0].body, R"({"entitlement_ids":["e2","unknown"],"fulfillment_status":"FULFILLED"})");
    // The entitlement that was not named keeps its status.
    EXPECT_EQ(service.rest.entitlements[0].at("fulfillment_status"), "CLAIMED");
    EXPECT_EQ(service.rest.entitlements[1].at("fulfillment_status"), "FULFILLED");

    // A 404 means nothing was marked, so it is not reported as done.
    service.inject_fault("/novra/entitlements", 404, R"({"error":"Not Found","status":404,"message":"gone"})");
    Outcome<VoidResult> missing;
    api->fulfill_drop_entitlements({u"e1"}, missing.resolve(), missing.reject());
    platform->run_until_idle();
    EXPECT_TRUE(missing.values.empty());
    EXPECT_EQ(missing.errors, std::vector<std::string>{"404 Not Found: gone"});
}

} // namespace
} // namespace GlimraTest
