#include "engine/scene/directional_light.h"

#include <algorithm>

namespace orv {

Vec3 DirectionalLight::direction() const {
    return glm::normalize(-global_transform().basis[2]);
}

std::array<float, 4> DirectionalLight::split_distances() const {
    std::array<float, 4> out{};
    const int n = split_count();
    const float d = shadow_max_distance;
    float prev = 0.0f;
    for (int i = 0; i < n - 1; ++i) {
        // With two slices the seam is the first fraction; with four, the three in turn.
        float f = std::clamp(split_fractions[static_cast<size_t>(i)], prev, 1.0f);
        out[static_cast<size_t>(i)] = f * d;
        prev = f;
    }
    out[static_cast<size_t>(n - 1)] = d;
    return out;
}

}  // namespace orv
