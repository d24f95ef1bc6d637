#include "engine/scene/visual.h"

#include <cmath>

namespace orv {

Aabb transformed_aabb(const Aabb& box, const Transform& xf) {
    // Centre and half extent: the moved half extent is |basis| times the old one.
    Vec3 c = xf.xform(box.center());
    Vec3 h = box.size * 0.5f;
    Vec3 e(0.0f);
    for (int col = 0; col < 3; ++col)
        for (int row = 0; row < 3; ++row) e[row] += std::fabs(xf.basis[col][row]) * h[col];
    return Aabb{c - e, e * 2.0f};
}

}  // namespace orv
