/*
 * Checks when the callback holders under api/ serve their waiters, in what order, and where a
 * thrown error goes. A waiter registered early is kept until a value or an error arrives, while
 * one registered later is served inside the registering call. Clearing or resetting brings the
 * holder back to waiting. The callbacks run synchronously and write to locals of the test, so the
 * records are compared right after set, resolve or reject.
 */
#include <stdexcept>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "api/catch_resolve_result.h"
#include "api/deferred_result.h"
#include "api/deferred_value.h"

namespace GlimraSDK {
namespace {

TEST(DeferredValue, ServesWaitersInOrderIncludingThoseAddedDuringSet) {
    DeferredValue<int> slot;
    std::vector<std::string> calls;
    // The result is true for the first waiter of an empty slot and false for the next one.
    EXPECT_TRUE(slot.when_ready([&](int v) {
        calls.push_back("a" + std::to_string(v));
        // This adds a waiter while 7 is being delivered. It has to run after b, not in between,
        // which gives a7, b7, late7.
        slot.when_ready([&](int w) { calls.push_back("late" + std::to_string(w)); });
    }));
    EXPECT_FALSE(slot.when_ready([&](int v) { calls.push_back("b" + std::to_string(v)); }));
    slot.set(7);
    EXPECT_EQ(calls, (std::vector<std::string>{"a7", "b7", "late7"}));
    slot.when_ready([&](int v) { calls.push_back("now" + std::to_string(v)); });
    EXPECT_EQ(calls.back(), "now7");
}

TEST(DeferredValue, ClearKeepsWaitersForTheNextValue) {
    DeferredValue<int> slot;
    slot.set(1);
    slot.clear();
    std::vector<int> seen;
    slot.when_ready([&](int v) { seen.push_back(v); });
    EXPECT_TRUE(seen.empty());
    slot.set(2);
    EXPECT_EQ(seen, std::vector<int>{2});
}

TEST(DeferredResult, ResolveRoutesAThrowingWaiterToItsOwnFailure) {
    DeferredResult<int> result;
    std::vector<std::string> calls;
    // The throw must end in this waiter's own failure callback. It may neither leave resolve nor
    // keep the second waiter from its value, and get still returns 4 afterwards.
    result.when_settled([&](int) { throw std::runtime_error("boom"); },
            [&](const std::exception &e) { calls.push_back(std::string("fail:") + e.what()); });
    result.when_settled(
            [&](int v) {
                calls.push_back("value" + std::to_string(v));
                result.when_settled([&](int w) { calls.push_back("late" + std::to_string(w)); },
                        [&](const std::exception &) { calls.push_back("late-fail"); });
            },
            [&](const std::exception &) { calls.push_back("wrong"); });
    result.resolve(4);
    EXPECT_EQ(calls, (std::vector<std::string>{"fail:boom", "value4", "late4"}));
    EXPECT_EQ(result.get(), 4);
}

TEST(DeferredResult, PendingAndFailedReadsThrowAndResetKeepsWaiters) {
    DeferredResult<int> result;
    try {
        result.get();
        FAIL();
    } catch (const std::runtime_error &e) {
        EXPECT_STREQ(e.what(), "task is still pending");
    }
    std::vector<std::string> failures;
    result.when_settled([](int) {}, [&](const std::exception &e) { failures.emplace_back(e.what()); });
    // The exception passed in is a temporary, so the text that get throws later has to outlive
    // this call.
    result.reject(std::runtime_error("denied"));
    EXPECT_EQ(failures, std::vector<std::string>{"denied"});
    try {
        result.get();
        FAIL();
    } catch (const std::exception &e) {
        EXPECT_STREQ(e.what(), "denied");
    }
    result.when_settled([](int) {}, [&](const std::exception &e) { failures.emplace_back(e.what()); });
    EXPECT_EQ(failures.size(), 2u);

    result.reset();
    EXPECT_TRUE(result.is_pending());
    int seen = 0;
    // After a reset the result is true again, as for the first waiter of a new slot.
    EXPECT_TRUE(result.when_settled([&](int v) { seen = v; }, [](const std::exception &) {}));
    result.resolve(9);
    EXPECT_EQ(seen, 9);
}

TEST(CatchResolveResult, PassesAThrowFromResolveToReject) {
    std::string rejected;
    CatchResolveResult<int> wrapped([](const int &) { throw std::logic_error("bad record"); },
            [&](const std::exception &e) { rejected = e.what(); });
    wrapped(1);
    EXPECT_EQ(rejected, "bad record");
}

} // namespace
} // namespace GlimraSDK
