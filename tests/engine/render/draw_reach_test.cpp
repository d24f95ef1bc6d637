// Which draws may leave out the fade into the sky and the shadow lookup: only those whose
// bounds cannot reach them.
#include <gtest/gtest.h>

#include "engine/render/draw_plan.h"

namespace orv {
namespace {

TEST(DrawReach, BoundsDecideTheSkyFadeAndTheShadow) {
    // Eye at the origin looking down -z; the fade starts 100 m away, shadows end at 40 m depth.
    const Vec3 eye(0.0f), forward(0.0f, 0.0f, -1.0f);
    struct Case {
        const char* what;
        Vec3 min, max;
        bool sky_fade, shadow;
    } cases[] = {
        {"small box just ahead", {-1, 0, -6}, {1, 2, -4}, false, true},
        {"box past the shadow, short of the fade", {-1, 0, -60}, {1, 2, -50}, false, false},
        {"long ground from under the eye past the fade", {-5, -1, -150}, {5, 0, 5}, true, true},
        // 60 m away but only 10 m deep: depth, not distance, ends the shadow.
        {"far to the side but shallow", {59, 0, -11}, {61, 2, -9}, false, true},
        {"nearest point exactly at the shadow end", {-1, 0, -50}, {1, 1, -40}, false, false},
        {"corner reaching past the fade", {70, 0, -80}, {72, 1, -70}, true, false},
        {"behind the eye", {-1, 0, 5}, {1, 1, 8}, false, true},
    };
    for (const Case& c : cases) {
        Aabb b{c.min, c.max - c.min};
        DrawReach r = draw_reach(b, eye, forward, 100.0f, 40.0f);
        EXPECT_EQ(r.sky_fade, c.sky_fade) << c.what;
        EXPECT_EQ(r.shadow, c.shadow) << c.what;
    }
}

}  // namespace
}  // namespace orv
