// A light from infinitely far away (the sun, a fill light). Light travels along the node's
// -z axis. Shadows are cascaded: the view range up to shadow_max_distance is cut into 1, 2
// or 4 slices at the fractions given, each slice with its own part of one shadow map.
//
//   auto* sun = world->emplace_child<DirectionalLight>("Sun");
//   sun->set_rotation_euler({deg_to_rad(-30), deg_to_rad(55), 0});
//   sun->color = Color(1.0f, 0.93f, 0.82f);  sun->shadow_enabled = true;
//   sun->shadow_splits = 2;
#pragma once

#include <array>

#include "engine/material/color.h"
#include "engine/scene/visual.h"

namespace orv {

class DirectionalLight : public Visual {
  public:
    explicit DirectionalLight(std::string name = "DirectionalLight")
        : Visual(std::move(name), VisualKind::DirectionalLight) {}

    Color color{1.0f, 1.0f, 1.0f, 1.0f};  // sRGB
    float energy = 1.0f;

    bool shadow_enabled = false;
    float shadow_max_distance = 100.0f;  // metres from the camera
    int shadow_splits = 4;               // 1, 2 or 4 (other values count as 4)
    // Ends of the first three slices as fractions of the range (used: 1 with two slices,
    // all three with four).
    std::array<float, 3> split_fractions{0.1f, 0.2f, 0.5f};
    bool blend_splits = false;  // fade between slices instead of a hard seam
    float shadow_blur = 1.0f;
    float angular_size_deg = 0.0f;  // > 0: shadows soften with distance from the caster
    float shadow_depth_bias = 0.1f;
    float shadow_normal_bias = 1.0f;

    // Unit direction the light travels in (-z of the global basis).
    Vec3 direction() const;
    int split_count() const { return shadow_splits == 1 || shadow_splits == 2 ? shadow_splits : 4; }
    // Far distance of each slice in metres (split_count() entries used, the last being
    // shadow_max_distance); fractions are clamped to rise.
    std::array<float, 4> split_distances() const;
};

}  // namespace orv
