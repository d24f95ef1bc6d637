// Math types of the engine: glm vectors, matrices and quaternions under short names, and
// a few helpers the rest of the engine and the game share. Reals for game state are double;
// geometry that goes to the GPU is float.
#pragma once

#define GLM_FORCE_RADIANS
#define GLM_ENABLE_EXPERIMENTAL
#include <glm/glm.hpp>
#include <glm/gtc/matrix_transform.hpp>
#include <glm/gtc/quaternion.hpp>
#include <glm/gtc/type_ptr.hpp>

namespace orv {

using Vec2 = glm::vec2;
using Vec3 = glm::vec3;
using Vec4 = glm::vec4;
using Mat3 = glm::mat3;
using Mat4 = glm::mat4;
using Quat = glm::quat;
using IVec2 = glm::ivec2;

constexpr double PI = 3.14159265358979323846;
constexpr double TAU = 2.0 * PI;

inline double deg_to_rad(double d) {
    return d * (PI / 180.0);
}
inline double rad_to_deg(double r) {
    return r * (180.0 / PI);
}

// Fraction of the remaining distance covered in dt when smoothing with time constant tau.
double smooth_factor(double dt, double tau);

// Axis-aligned box given by its smallest corner and its size.
struct Aabb {
    Vec3 position{0.0f};
    Vec3 size{0.0f};

    Vec3 end() const { return position + size; }
    Vec3 center() const { return position + size * 0.5f; }
    bool is_empty() const { return size.x <= 0.0f && size.y <= 0.0f && size.z <= 0.0f; }
    Aabb merged(const Aabb& o) const;
    Aabb expanded(const Vec3& p) const;  // grows the box to hold p
    static Aabb from_points(const Vec3* pts, size_t n);
};

}  // namespace orv
