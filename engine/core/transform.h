// An affine transform of 3D space: a basis (rotation times scale, column per axis) and an
// origin. Composition `a * b` applies b first, then a. Build one from rotation, translation
// and scale, or aim it with looking_at.
#pragma once

#include "engine/core/math.h"

namespace orv {

struct Transform {
    Mat3 basis{1.0f};
    Vec3 origin{0.0f};

    Transform() = default;
    Transform(const Mat3& b, const Vec3& o) : basis(b), origin(o) {}

    static Transform from_trs(const Vec3& translation, const Quat& rotation,
                              const Vec3& scale = Vec3(1.0f));
    static Transform translated(const Vec3& t) { return Transform(Mat3(1.0f), t); }
    // Rotation by `angle` radians about `axis` (right-handed).
    static Transform rotated(const Vec3& axis, float angle);
    static Transform scaled(const Vec3& s);
    static Transform from_mat4(const Mat4& m);

    Transform operator*(const Transform& o) const;
    Vec3 xform(const Vec3& p) const { return basis * p + origin; }
    Vec3 xform_dir(const Vec3& d) const { return basis * d; }
    Transform inverse() const;

    Vec3 get_scale() const;
    Quat get_rotation() const;  // rotation part with the scale taken out
    Mat4 to_mat4() const;

    // Turns the transform so its -z axis points from origin toward target, keeping origin.
    Transform looking_at(const Vec3& target, const Vec3& up = Vec3(0, 1, 0)) const;

    bool is_equal_approx(const Transform& o, float eps = 1e-5f) const;
};

}  // namespace orv
