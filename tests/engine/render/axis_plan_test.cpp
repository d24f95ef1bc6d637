// Which draws may take the one-plane triplanar path: faces must stay along world axes.
#include <gtest/gtest.h>

#include "engine/mesh/primitives.h"
#include "engine/render/draw_plan.h"

namespace orv {
namespace {

// Rotation, stretch and mirroring are combined to see which bases send each axis onto an axis. A
// quarter turn leaves a tiny cosine instead of zero, so some tolerance is needed, yet a tilt of
// 0.01 radians must already fail. A column scaled to zero has no direction and fails too.
TEST(AxisPlan, BasesThatKeepAxesOnAxes) {
    struct Case {
        const char* what;
        Vec3 axis;
        float angle;
        Vec3 scale;
        bool keeps;
    } cases[] = {
        {"identity", {0, 1, 0}, 0.0f, {1, 1, 1}, true},
        {"quarter turn about y", {0, 1, 0}, float(PI / 2), {1, 1, 1}, true},
        {"half turn about x, stretched", {1, 0, 0}, float(PI), {2, 0.5f, 3}, true},
        {"mirrored", {0, 1, 0}, 0.0f, {-1, 1, 1}, true},
        {"30 degrees about y", {0, 1, 0}, float(PI / 6), {1, 1, 1}, false},
        {"slight tilt", {1, 0, 0}, 0.01f, {1, 1, 1}, false},
        {"flattened to nothing", {0, 1, 0}, 0.0f, {1, 0, 1}, false},
    };
    for (const Case& c : cases) {
        // The scale applies first, along the shape's own axes, and the rotation then turns the
        // result.
        Transform t = Transform::rotated(c.axis, c.angle) * Transform::scaled(c.scale);
        EXPECT_EQ(keeps_axes(t.basis), c.keeps) << c.what;
    }
}

TEST(AxisPlan, BoxNormalsAreOnAxesCylinderNormalsAreNot) {
    EXPECT_TRUE(normals_on_axes(make_box({1, 2, 3})->surface(0)));
    EXPECT_TRUE(normals_on_axes(make_plane({4, 4})->surface(0)));
    EXPECT_FALSE(normals_on_axes(make_cylinder({})->surface(0)));
}

TEST(AxisPlan, FlatFacesHaveOneNormalPerTriangle) {
    EXPECT_TRUE(faces_are_flat(make_box({1, 2, 3})->surface(0)));
    EXPECT_TRUE(faces_are_flat(make_plane({4, 4})->surface(0)));
    // Smooth sides: each side triangle has two normals.
    EXPECT_FALSE(faces_are_flat(make_cylinder({})->surface(0)));
    // One corner's normal bent, and a surface whose normals are missing.
    Surface bent = make_box({1, 1, 1})->surface(0);
    // Bends one corner of triangle 3 only: a normal of (0, 1, 0) would become about (0.09, 0.99,
    // 0.09), enough for its triangle to stop being flat.
    bent.normals[bent.corner(3, 1)] = glm::normalize(bent.normals[bent.corner(3, 1)] + Vec3(0.1f));
    EXPECT_FALSE(faces_are_flat(bent));
    Surface bare = make_box({1, 1, 1})->surface(0);
    bare.normals.clear();
    EXPECT_FALSE(faces_are_flat(bare));
}

}  // namespace
}  // namespace orv
