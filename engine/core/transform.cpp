/*
 * Builds, combines and takes apart affine transforms, handling basis and origin separately rather
 * than through a 4x4 matrix. Scale lives in the lengths of the basis columns. get_rotation and
 * looking_at both rely on get_scale, so its sign convention affects them.
 */
#include "engine/core/transform.h"

#include <cmath>

namespace orv {

Transform Transform::from_trs(const Vec3& translation, const Quat& rotation, const Vec3& scale) {
    Mat3 r = glm::mat3_cast(rotation);
    r[0] *= scale.x;
    r[1] *= scale.y;
    r[2] *= scale.z;
    return Transform(r, translation);
}

Transform Transform::rotated(const Vec3& axis, float angle) {
    return Transform(glm::mat3_cast(glm::angleAxis(angle, glm::normalize(axis))), Vec3(0.0f));
}

Transform Transform::scaled(const Vec3& s) {
    Mat3 b(1.0f);
    b[0][0] = s.x;
    b[1][1] = s.y;
    b[2][2] = s.z;
    return Transform(b, Vec3(0.0f));
}

Transform Transform::from_mat4(const Mat4& m) {
    return Transform(Mat3(m), Vec3(m[3]));
}

Transform Transform::operator*(const Transform& o) const {
    return Transform(basis * o.basis, basis * o.origin + origin);
}

Transform Transform::inverse() const {
    Mat3 inv = glm::inverse(basis);
    // Solves q = basis * p + origin for p, which gives inv * q - inv * origin.
    return Transform(inv, -(inv * origin));
}

Vec3 Transform::get_scale() const {
    // Column lengths lose the sign, so a mirrored basis reports all three negative: scale (-2, 1,
    // 1) reads back as (-2, -1, -1), and get_rotation absorbs the difference.
    float sign = glm::determinant(basis) < 0.0f ? -1.0f : 1.0f;
    return Vec3(glm::length(basis[0]), glm::length(basis[1]), glm::length(basis[2])) * sign;
}

Quat Transform::get_rotation() const {
    Vec3 s = get_scale();
    Mat3 r = basis;
    for (int i = 0; i < 3; ++i) {
        if (s[i] != 0.0f) r[i] /= s[i];
    }
    return glm::normalize(glm::quat_cast(r));
}

Mat4 Transform::to_mat4() const {
    Mat4 m(basis);
    m[3] = Vec4(origin, 1.0f);
    return m;
}

Transform Transform::looking_at(const Vec3& target, const Vec3& up) const {
    Vec3 f = target - origin;
    if (glm::length(f) < 1e-9f) return *this;
    f = glm::normalize(f);
    Vec3 u = up;
    // With up nearly parallel to the view the cross product below would shrink towards zero, so +z
    // stands in.
    if (std::fabs(glm::dot(f, glm::normalize(u))) > 0.9999f) u = Vec3(0, 0, 1);
    Vec3 x = glm::normalize(glm::cross(u, -f));
    Vec3 y = glm::cross(-f, x);
    Vec3 s = get_scale();
    // The third column is -f because -z faces the target; fabs drops any mirroring.
    Mat3 b(x * std::fabs(s.x), y * std::fabs(s.y), -f * std::fabs(s.z));
    return Transform(b, origin);
}

bool Transform::is_equal_approx(const Transform& o, float eps) const {
    for (int c = 0; c < 3; ++c)
        for (int r = 0; r < 3; ++r)
            if (std::fabs(basis[c][r] - o.basis[c][r]) > eps) return false;
    for (int i = 0; i < 3; ++i)
        if (std::fabs(origin[i] - o.origin[i]) > eps) return false;
    return true;
}

}  // namespace orv
