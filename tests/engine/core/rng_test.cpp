#include "engine/core/rng.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <map>

namespace orv {
namespace {

// The reference PCG32 sequence for seed 42 on stream 54.
TEST(Rng, MatchesReferenceSequence) {
    Rng rng(42, 54);
    const uint32_t expected[] = {0xa15c02b7, 0x7b47f409, 0xba1d3330,
                                 0x83d2f293, 0xbfa4784b, 0xcbed606e};
    for (uint32_t e : expected) EXPECT_EQ(rng.randi(), e);
}

TEST(Rng, ConversionsAreFixed) {
    // Pinned values: these guard the integer-to-real conversions, which the street layout
    // depends on, against accidental change.
    Rng rng(42, 54);
    EXPECT_DOUBLE_EQ(rng.randf(), 0xa15c02b7 / 4294967295.0);
    EXPECT_DOUBLE_EQ(rng.randf_range(-2.0, 6.0), -2.0 + 8.0 * (0x7b47f409 / 4294967295.0));
    Rng a(7731), b(7731);
    for (int i = 0; i < 100; ++i) EXPECT_EQ(a.randi_range(-3, 9), b.randi_range(-3, 9));
}

TEST(Rng, RangesStayInsideAndCoverEnds) {
    Rng rng(1234);
    std::map<int64_t, int> seen;
    for (int i = 0; i < 20000; ++i) {
        int64_t v = rng.randi_range(-2, 3);
        ASSERT_GE(v, -2);
        ASSERT_LE(v, 3);
        seen[v]++;
        double f = rng.randf_range(1.5, 2.5);
        ASSERT_GE(f, 1.5);
        ASSERT_LE(f, 2.5);
    }
    EXPECT_EQ(seen.size(), 6u);
    for (auto& [k, n] : seen) EXPECT_NEAR(n, 20000 / 6, 400) << k;
    EXPECT_EQ(rng.randi_range(5, 5), 5);
    int64_t swapped = rng.randi_range(9, 7);
    EXPECT_GE(swapped, 7);
    EXPECT_LE(swapped, 9);
}

TEST(Rng, SeedsGiveDifferentSequences) {
    Rng a(1), b(2);
    EXPECT_NE(a.randi(), b.randi());
}

}  // namespace
}  // namespace orv
