/*
 * Pins down how the retry delay grows and how widely it is spread. One test swaps the random draw
 * for a fixed function and records each ceiling; the other keeps the real draw. The draw is set
 * through a free function, outside any one Backoff, so the fixture's destructor clears it after
 * each test.
 */
#include <set>

#include <gtest/gtest.h>

#include "api/backoff.h"

namespace GlimraTest {
namespace {

using GlimraSDK::Backoff;

class BackoffTest : public ::testing::Test {
protected:
    ~BackoffTest() override { GlimraSDK::set_backoff_draw({}); }
};

TEST_F(BackoffTest, DrawsUpToACeilingThatDoublesToAMinuteAndStartsOverAfterASuccess) {
    std::vector<int32_t> ceilings;
    GlimraSDK::set_backoff_draw([&](int32_t ceiling_ms) {
        ceilings.push_back(ceiling_ms);
        return ceiling_ms / 4;
    });
    Backoff backoff;
    std::vector<int32_t> delays;
    for (int i = 0; i < 9; ++i) {
        delays.push_back(backoff.next_delay_ms());
    }
    backoff.reset();
    delays.push_back(backoff.next_delay_ms());
    // Doubling 32000 would give 64000, so the ceiling stops at 60000.
    EXPECT_EQ(ceilings, (std::vector<int32_t>{1000, 2000, 4000, 8000, 16000, 32000, 60000, 60000, 60000, 1000}));
    EXPECT_EQ(delays, (std::vector<int32_t>{250, 500, 1000, 2000, 4000, 8000, 15000, 15000, 15000, 250}));
}

TEST_F(BackoffTest, TheRandomDrawSpreadsOverTheWholeRange) {
    Backoff backoff;
    std::set<int32_t> delays;
    for (int i = 0; i < 200; ++i) {
        // Without the reset the ceiling would grow and a delay could exceed the bound below.
        backoff.reset();
        const int32_t delay = backoff.next_delay_ms();
        ASSERT_GE(delay, 0);
        ASSERT_LE(delay, Backoff::first_ceiling_ms);
        delays.insert(delay);
    }
    // Clients in step would all draw the same few values.
    EXPECT_GT(delays.size(), 100u);
    EXPECT_LT(*delays.begin(), 250);
    EXPECT_GT(*delays.rbegin(), 750);
}

} // namespace
} // namespace GlimraTest
