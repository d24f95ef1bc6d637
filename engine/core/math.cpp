/*
 * Computes exponential smoothing factors and grows axis-aligned boxes through their corners,
 * converting back to position and size.
 */
#include "engine/core/math.h"

#include <cmath>

namespace orv {

double smooth_factor(double dt, double tau) {
    if (tau <= 0.0) return 1.0;
    return 1.0 - std::exp(-dt / tau);
}

Aabb Aabb::merged(const Aabb& o) const {
    Vec3 lo = glm::min(position, o.position);
    Vec3 hi = glm::max(end(), o.end());
    return {lo, hi - lo};
}

Aabb Aabb::expanded(const Vec3& p) const {
    Vec3 lo = glm::min(position, p);
    Vec3 hi = glm::max(end(), p);
    return {lo, hi - lo};
}

Aabb Aabb::from_points(const Vec3* pts, size_t n) {
    if (n == 0) return {};
    // Starting at the first point, not from a default box, keeps the origin out of the result.
    Aabb box{pts[0], Vec3(0.0f)};
    for (size_t i = 1; i < n; ++i) box = box.expanded(pts[i]);
    return box;
}

}  // namespace orv
