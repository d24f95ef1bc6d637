// The environment switches: what each value turns on, and that a World keeps what it read
// when it was made.
#include "game/env_switches.h"

#include <gtest/gtest.h>

#include <cstdlib>

#include "game/world.h"

namespace orv {
namespace {

// A flag turns on for the exact text "1" and for none of the other values tried: "true" and "1 "
// with a trailing space leave it off, as do "0", the empty text and an unset variable.
TEST(EnvSwitches, FlagsAreOnOnlyForOne) {
    struct Case {
        const char* value;  // nullptr: unset
        bool on;
    } cases[] = {{nullptr, false}, {"", false},   {"0", false},
                 {"true", false},  {"1 ", false}, {"1", true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.value ? c.value : "(unset)");
        for (const char* v : {"AUTODRIVE", "NOCAR", "NOSHADOW"}) {
            // A null value has to go through unsetenv, since setenv needs a real string.
            if (c.value)
                setenv(v, c.value, 1);
            else
                unsetenv(v);
        }
        EnvSwitches s = EnvSwitches::read();
        EXPECT_EQ(s.autodrive, c.on);
        EXPECT_EQ(s.nocar, c.on);
        EXPECT_EQ(s.noshadow, c.on);
    }
    // The last case leaves "1" in the process environment, which later tests in the same run would
    // read.
    for (const char* v : {"AUTODRIVE", "NOCAR", "NOSHADOW"}) unsetenv(v);
}

// The leading number counts and trailing letters are ignored, so "1.3abc" gives 1.3. Text without
// a number gives 0 rather than the fallback; the empty text gives the fallback 0.72.
TEST(EnvSwitches, NumbersAreLenientAndOnlyWhenSet) {
    struct Case {
        const char* text;
        float value;
    } cases[] = {{"", 0.72f}, {"1.3abc", 1.3f}, {"abc", 0.0f}, {"-2", -2.0f}, {"0.5", 0.5f}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_FLOAT_EQ(EnvSwitches::real_or(c.text, 0.72f), c.value);
    }
}

TEST(EnvSwitches, AWorldKeepsWhatItReadWhenMade) {
    unsetenv("PEDS");
    setenv("NOCAR", "1", 1);
    World w;
    setenv("PEDS", "1", 1);  // too late for this World
    unsetenv("NOCAR");
    EXPECT_TRUE(w.switches.nocar);
    EXPECT_FALSE(w.switches.peds);
    EXPECT_FALSE(w.peds_enabled);
    unsetenv("PEDS");
}

}  // namespace
}  // namespace orv
