#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "engine/core/math.h"
#include "game/movement.h"

namespace orv {
namespace {

TEST(MovementFootprint, IntersectionIsStrict) {
    Footprint a{0, 0, 2, 2};
    struct Case {
        Footprint b;
        bool hit;
    } cases[] = {
        {{2, 0, 1, 1}, false},     // shares the right edge
        {{0, 2, 1, 1}, false},     // shares the far edge
        {{2, 2, 1, 1}, false},     // shares a corner
        {{-1, -1, 1, 1}, false},   // shares the near corner
        {{1.999, 0, 1, 1}, true},  // just over
        {{0.5, 0.5, 1, 1}, true},  // inside
        {{-5, -5, 20, 20}, true},  // around
        {{1, 1, 0, 0}, true},      // a degenerate footprint inside still counts
    };
    for (const Case& c : cases) {
        EXPECT_EQ(intersects(a, c.b), c.hit) << c.b.x << "," << c.b.z;
        EXPECT_EQ(intersects(c.b, a), c.hit) << c.b.x << "," << c.b.z;
    }
}

TEST(MovementFootprint, CarFootprintTurnsWithHeading) {
    struct Case {
        double h, w, d;
    } cases[] = {{PI, 1.9, 4.6},
                 {0.0, 1.9, 4.6},
                 {PI / 2, 4.6, 1.9},
                 {-PI / 2, 4.6, 1.9},
                 {PI / 4, 3.25 * std::sqrt(2.0), 3.25 * std::sqrt(2.0)}};
    for (const Case& c : cases) {
        Footprint f = car_footprint(3.0, -7.0, c.h);
        EXPECT_NEAR(f.width, c.w, 1e-9) << c.h;
        EXPECT_NEAR(f.depth, c.d, 1e-9) << c.h;
        EXPECT_NEAR(f.x + f.width / 2, 3.0, 1e-9);
        EXPECT_NEAR(f.z + f.depth / 2, -7.0, 1e-9);
    }
}

TEST(MovementFree, StaticAndMovingFootprints) {
    const double h = 0.0;
    Footprint here = car_footprint(0, 0, h);  // x -0.95..0.95, z -2.3..2.3
    Footprint wall{0.95, -10, 1, 20};         // flush on the right
    Footprint traffic{-0.5, 1.0, 1.9, 4.72};  // already overlapping the car
    // Flush against a wall is free; into it is not.
    EXPECT_TRUE(footprint_free(car_footprint(0, 0, h), here, {wall}, {}));
    EXPECT_FALSE(footprint_free(car_footprint(0.01, 0, h), here, {wall}, {}));
    // A traffic car already overlapping never blocks, wherever the car goes.
    EXPECT_TRUE(footprint_free(car_footprint(0, 0.5, h), here, {}, {traffic}));
    EXPECT_TRUE(footprint_free(car_footprint(0, -0.5, h), here, {}, {traffic}));
    // One that does not overlap yet blocks like a wall.
    Footprint ahead{-0.5, -8.0, 1.9, 4.72};  // z -8..-3.28
    EXPECT_FALSE(footprint_free(car_footprint(0, -1.5, h), here, {}, {ahead}));
    EXPECT_TRUE(footprint_free(car_footprint(0, -0.9, h), here, {}, {ahead}));
    // A static footprint that already overlaps (x 0.5..0.95 of the car) blocks any place
    // where the overlap is deeper, and none where it is the same or shallower: the car is
    // never held inside it.
    Footprint stuck{0.5, -1, 2, 2};
    EXPECT_FALSE(footprint_free(car_footprint(0.1, 0, h), here, {stuck}, {}));
    EXPECT_TRUE(footprint_free(car_footprint(0, 0, h), here, {stuck}, {}));
    EXPECT_TRUE(footprint_free(car_footprint(-0.2, 0, h), here, {stuck}, {}));
    EXPECT_TRUE(footprint_free(car_footprint(-0.5, 0, h), here, {stuck}, {}));
    // Sliding past its end: the shared area shrinks.
    EXPECT_TRUE(footprint_free(car_footprint(0, 1.0, h), here, {stuck}, {}));
    // A second wall it does not touch yet still blocks as ever.
    Footprint other{-3, -1, 2.05, 2};  // x -3..-0.95, flush on the left
    EXPECT_FALSE(footprint_free(car_footprint(-0.2, 0, h), here, {stuck, other}, {}));
}

TEST(MovementMove, XAxisBeforeZ) {
    // A block diagonally ahead: moving x first lands beside it, then z is refused because
    // the car now stands in its lane; the other order would have passed.
    Footprint block{1.0, -10.0, 2.0, 6.0};  // x 1..3, z -10..-4
    std::vector<Footprint> blockers{block};
    MoveResult r = move_with_collision(0.0, -1.0, PI, 1.0, -1.0, blockers, {});
    EXPECT_DOUBLE_EQ(r.x, 1.0);
    EXPECT_DOUBLE_EQ(r.z, -1.0);
    EXPECT_TRUE(r.hit);
}

TEST(MovementMove, TurnIntoStaticHoldsOnlyTheDeeperAxis) {
    // Turned across the street, the car's footprint now reaches 0.8 m into the wall on the
    // right: it can slide along the wall and back out, never drive further in.
    Footprint wall{1.5, -20, 1, 40};
    std::vector<Footprint> blockers{wall};
    const double h = PI / 2;  // footprint 4.6 along x
    MoveResult along = move_with_collision(0.0, 0.0, h, 0.0, -0.2, blockers, {});
    EXPECT_DOUBLE_EQ(along.z, -0.2);
    EXPECT_FALSE(along.hit);
    MoveResult in = move_with_collision(0.0, 0.0, h, 0.1, -0.2, blockers, {});
    EXPECT_DOUBLE_EQ(in.x, 0.0);
    EXPECT_DOUBLE_EQ(in.z, -0.2);
    EXPECT_TRUE(in.hit);
    MoveResult partly = move_with_collision(0.0, 0.0, h, -0.3, 0.0, blockers, {});
    EXPECT_DOUBLE_EQ(partly.x, -0.3);
    EXPECT_FALSE(partly.hit);
    MoveResult away = move_with_collision(0.0, 0.0, h, -1.0, 0.0, blockers, {});
    EXPECT_DOUBLE_EQ(away.x, -1.0);  // backing far enough out clears it
    EXPECT_FALSE(away.hit);
}

TEST(MovementMove, HeadOnIsAHardStop) {
    Footprint wall{-5, -3.0, 10, 1};  // across the lane, 0.7 m ahead of the nose
    MoveResult r = move_with_collision(0.0, 0.0, PI, 0.0, -1.0, {wall}, {});
    EXPECT_TRUE(r.hit);
    EXPECT_DOUBLE_EQ(r.z, 0.0);  // not moved up to the contact point
    EXPECT_DOUBLE_EQ(r.ratio, 0.0);
    double speed = 10.0, vy = 1.0;
    apply_hit_response(r.ratio, speed, vy);
    EXPECT_EQ(speed, 0.0);
    EXPECT_EQ(vy, 0.0);
}

TEST(MovementMove, RatioBandsWhenOnlyXIsRefused) {
    // The car, turned `off` rad from -z toward +x, drives along a wall flush with the right
    // side of its footprint: x is refused, z goes through.
    struct Case {
        double off, ratio, speed_after;
    } cases[] = {{0.3, std::cos(0.3), 10.0}, {0.6, std::cos(0.6), 9.85}, {1.4, std::cos(1.4), 0.0}};
    for (const Case& c : cases) {
        double h = PI - c.off;
        Footprint me = car_footprint(0.0, 0.0, h);
        Footprint wall{me.x + me.width, -50, 1, 100};
        double len = 0.3;
        double sx = len * std::sin(h), sz = len * std::cos(h);
        ASSERT_GT(sx, 0.0);
        MoveResult r = move_with_collision(0.0, 0.0, h, sx, sz, {wall}, {});
        EXPECT_TRUE(r.hit);
        EXPECT_DOUBLE_EQ(r.x, 0.0);
        EXPECT_DOUBLE_EQ(r.z, sz);
        EXPECT_NEAR(r.ratio, c.ratio, 1e-6) << c.off;
        double speed = 10.0, vy = 0.5;
        apply_hit_response(r.ratio, speed, vy);
        EXPECT_NEAR(speed, c.speed_after, 1e-9) << c.off;
        EXPECT_EQ(vy, c.ratio < 0.25 ? 0.0 : 0.5) << c.off;
    }
}

TEST(MovementMove, TinyRefusedStepIsNoHit) {
    Footprint wall{0.95, -50, 1, 100};  // flush with the car at heading 0
    MoveResult tiny = move_with_collision(0.0, 0.0, 0.0, 0.0001, 0.1, {wall}, {});
    EXPECT_FALSE(tiny.hit);
    EXPECT_DOUBLE_EQ(tiny.z, 0.1);
    MoveResult more = move_with_collision(0.0, 0.0, 0.0, 0.00011, 0.1, {wall}, {});
    EXPECT_TRUE(more.hit);
    MoveResult none = move_with_collision(0.0, 0.0, 0.0, 0.0, 0.0, {wall}, {});
    EXPECT_FALSE(none.hit);
    EXPECT_EQ(none.ratio, 0.0);
}

TEST(MovementWrap, LeavingPastPlus96) {
    WrapState w;
    const double dt = 0.05;
    double z = 96.5;
    wrap_step(w, z, dt);
    EXPECT_EQ(w.wrap_state, 1);
    EXPECT_DOUBLE_EQ(z, 96.0);
    EXPECT_NEAR(w.fade, dt / FADE_TIME, 1e-12);
    z = 97.0;  // the car keeps driving while the veil darkens
    wrap_step(w, z, dt);
    EXPECT_EQ(w.wrap_state, 1);
    EXPECT_DOUBLE_EQ(z, 96.0);
    wrap_step(w, z, dt);  // fade reaches 1
    EXPECT_EQ(w.wrap_state, 2);
    EXPECT_DOUBLE_EQ(w.fade, 1.0);
    EXPECT_DOUBLE_EQ(z, -94.0);
    int n = 0;
    while (w.wrap_state == 2 && n < 10) {
        wrap_step(w, z, dt);
        ++n;
    }
    EXPECT_EQ(n, 3);
    EXPECT_EQ(w.wrap_state, 0);
    EXPECT_DOUBLE_EQ(w.fade, 0.0);
}

TEST(MovementWrap, LeavingPastMinus96) {
    WrapState w;
    double z = -96.01;
    wrap_step(w, z, 0.2);  // one long frame fades out completely
    EXPECT_EQ(w.wrap_state, 2);
    EXPECT_DOUBLE_EQ(z, 94.0);
}

TEST(MovementWrap, NoNewWrapWhileFadingIn) {
    WrapState w{2, 0.5};
    double z = 99.0;
    wrap_step(w, z, 0.01);
    EXPECT_EQ(w.wrap_state, 2);
    EXPECT_DOUBLE_EQ(z, 99.0);  // the car drives freely while the veil clears
}

TEST(MovementWrap, FadeSetFromOutsideStaysWhileDriving) {
    WrapState w{0, 1.0};
    double z = 10.0;
    for (int i = 0; i < 10; ++i) wrap_step(w, z, 0.1);
    EXPECT_EQ(w.fade, 1.0);
    EXPECT_EQ(w.wrap_state, 0);
}

TEST(MovementWrap, InsideTheStreetNothingHappens) {
    for (double z0 : {96.0, -96.0, 0.0}) {
        WrapState w;
        double z = z0;
        wrap_step(w, z, 0.1);
        EXPECT_EQ(w.wrap_state, 0);
        EXPECT_EQ(z, z0);
    }
}

}  // namespace
}  // namespace orv
