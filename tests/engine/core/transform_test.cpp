#include "engine/core/transform.h"

#include <gtest/gtest.h>

#include <cmath>

namespace orv {
namespace {

void expect_vec(const Vec3& a, const Vec3& b, float eps = 1e-5f) {
    EXPECT_NEAR(a.x, b.x, eps);
    EXPECT_NEAR(a.y, b.y, eps);
    EXPECT_NEAR(a.z, b.z, eps);
}

TEST(Transform, TurnAboutYIsRightHanded) {
    // A turn by a carries (0, 0, 1) to (sin a, 0, cos a).
    float a = 0.7f;
    Transform t = Transform::rotated(Vec3(0, 1, 0), a);
    expect_vec(t.xform_dir(Vec3(0, 0, 1)), Vec3(std::sin(a), 0, std::cos(a)));
}

TEST(Transform, CompositionAppliesRightFirst) {
    Transform move = Transform::translated(Vec3(1, 2, 3));
    Transform turn = Transform::rotated(Vec3(0, 1, 0), float(PI / 2));
    Transform scale = Transform::scaled(Vec3(2, 2, 2));
    Vec3 p(1, 0, 0);
    expect_vec((move * turn * scale).xform(p), move.xform(turn.xform(scale.xform(p))));
    expect_vec((move * turn).xform(p), Vec3(1, 2, 2));
}

TEST(Transform, InverseUndoes) {
    Transform t = Transform::from_trs(
        Vec3(4, -1, 2), glm::angleAxis(1.1f, glm::normalize(Vec3(1, 2, 3))), Vec3(2, 0.5f, 3));
    EXPECT_TRUE((t * t.inverse()).is_equal_approx(Transform()));
    EXPECT_TRUE((t.inverse() * t).is_equal_approx(Transform()));
    Vec3 p(0.3f, 7, -2);
    expect_vec(t.inverse().xform(t.xform(p)), p, 1e-4f);
}

TEST(Transform, ScaleAndRotationReadBack) {
    Quat q = glm::angleAxis(0.4f, Vec3(0, 1, 0));
    Transform t = Transform::from_trs(Vec3(0), q, Vec3(1, 2, 3));
    expect_vec(t.get_scale(), Vec3(1, 2, 3));
    Quat r = t.get_rotation();
    EXPECT_NEAR(std::fabs(glm::dot(r, q)), 1.0f, 1e-5f);
}

TEST(Transform, LookingAtAimsMinusZ) {
    Transform t = Transform::translated(Vec3(0, 2, 10)).looking_at(Vec3(0, 2, 0));
    expect_vec(t.xform_dir(Vec3(0, 0, -1)), Vec3(0, 0, -1));
    expect_vec(t.xform_dir(Vec3(0, 1, 0)), Vec3(0, 1, 0));
    Transform up = Transform::translated(Vec3(0, 0, 0)).looking_at(Vec3(0, 5, 0));
    expect_vec(up.xform_dir(Vec3(0, 0, -1)), Vec3(0, 1, 0));
}

TEST(Aabb, MergeAndPoints) {
    Vec3 pts[] = {{1, 2, 3}, {-1, 0, 5}, {0, 4, 4}};
    Aabb b = Aabb::from_points(pts, 3);
    expect_vec(b.position, Vec3(-1, 0, 3));
    expect_vec(b.size, Vec3(2, 4, 2));
    Aabb m = b.merged(Aabb{Vec3(5, 5, 5), Vec3(1, 1, 1)});
    expect_vec(m.end(), Vec3(6, 6, 6));
}

}  // namespace
}  // namespace orv
