#include "engine/core/format.h"

#include <gtest/gtest.h>

#include <cmath>

#include "engine/core/env.h"

namespace orv {
namespace {

TEST(Format, StepRounding) {
    struct Case {
        double v, step;
        const char* out;
    } cases[] = {
        {3.14159, 0.01, "3.14"},
        {2.675, 0.01, "2.68"},
        {-1.0, 0.01, "-1.0"},
        {0.0, 0.01, "0.0"},
        {-0.004, 0.01, "0.0"},
        {12.0, 0.1, "12.0"},
        {0.30000000000000004, 0.01, "0.3"},
        {3.14159265, 0.001, "3.142"},
        {-3.1415, 0.001, "-3.142"},
        {0.05, 0.1, "0.1"},
        {-0.05, 0.1, "-0.1"},
        {1234567.891, 0.01, "1234567.89"},
    };
    for (const Case& c : cases) EXPECT_EQ(fmt_step(c.v, c.step), c.out) << c.v << " " << c.step;
}

TEST(Format, PlainReals) {
    EXPECT_EQ(fmt_real(1.0), "1.0");
    EXPECT_EQ(fmt_real(0.1), "0.1");
    EXPECT_EQ(fmt_real(-2.5), "-2.5");
    EXPECT_EQ(fmt_real(1e-7), "0.0000001");
    EXPECT_EQ(fmt_real(1e20), "100000000000000000000.0");
    EXPECT_EQ(fmt_real(-0.0), "0.0");
    EXPECT_EQ(fmt_float(0.1f), "0.1");
    EXPECT_EQ(fmt_float(0.06f), "0.06");
    EXPECT_EQ(fmt_real(NAN), "nan");
}

TEST(Format, PositionsAndBooleans) {
    EXPECT_EQ(fmt_vec3(Vec3(0.0f, 0.06f, -94.0f)), "(0.0, 0.06, -94.0)");
    EXPECT_EQ(fmt_vec3_step(Vec3(1.234f, -5.0f, 0.006f), 0.01), "(1.23, -5.0, 0.01)");
    EXPECT_EQ(fmt_bool(true), "true");
    EXPECT_EQ(fmt_bool(false), "false");
}

TEST(Format, HalvesAwayFromZero) {
    EXPECT_EQ(round_half_away(27.5), 28);
    EXPECT_EQ(round_half_away(-27.5), -28);
    EXPECT_EQ(round_half_away(27.4999), 27);
    EXPECT_EQ(strprintf("%d-%s", 5, "x"), "5-x");
}

TEST(Env, LenientReals) {
    struct Case {
        const char* text;
        double v;
    } cases[] = {{"1.3abc", 1.3}, {"abc", 0.0},    {"", 0.0},     {"  2", 2.0}, {"-0.5", -0.5},
                 {".5", 0.5},     {"1e3", 1000.0}, {"0x10", 0.0}, {"inf", 0.0}, {"nan", 0.0}};
    for (const Case& c : cases) EXPECT_DOUBLE_EQ(parse_real_lenient(c.text), c.v) << c.text;
}

TEST(Env, FlagIsExactlyOne) {
    setenv("ORV_TEST_FLAG", "1", 1);
    EXPECT_TRUE(env_flag("ORV_TEST_FLAG"));
    setenv("ORV_TEST_FLAG", "yes", 1);
    EXPECT_FALSE(env_flag("ORV_TEST_FLAG"));
    EXPECT_TRUE(env_set("ORV_TEST_FLAG"));
    unsetenv("ORV_TEST_FLAG");
    EXPECT_FALSE(env_set("ORV_TEST_FLAG"));
    EXPECT_EQ(env_get("ORV_TEST_FLAG"), "");
}

}  // namespace
}  // namespace orv
