// The sky as a function of direction, on the CPU: the same gradients and sun glow the sky
// shader draws, in linear light. The renderer uses it to project the sky into the nine
// spherical-harmonic coefficients of its ambient light (irradiance from the sky), and tests
// use it to reason about colours without a GPU.
//
//   SkyModel sky = SkyModel::from(env, sun_direction);   // sun_direction: light travel
//   Vec3 up = sky.radiance({0, 1, 0});
//   AmbientSh sh = ambient_sh(env, sky);                   // mixed with the ambient colour
#pragma once

#include <array>

#include "engine/core/math.h"
#include "engine/scene/environment.h"

namespace orv {

struct SkyModel {
    Vec3 top{0.0f}, horizon{0.0f}, ground_bottom{0.0f}, ground_horizon{0.0f};  // linear
    float sky_curve = 0.15f;
    float ground_curve = 0.02f;
    Vec3 to_sun{0.0f, 1.0f, 0.0f};  // unit, toward the sun
    bool has_sun = false;
    Vec3 sun_color{0.0f};        // linear, times energy
    float sun_angle_max = 0.5f;  // radians: the glow is gone at this angle
    float sun_curve = 0.15f;
    float sun_disc_radius = 0.0f;  // radians; 0 = no disc
    // Panorama skies and plain colours are approximated by a flat colour here.
    bool flat = false;
    Vec3 flat_color{0.0f};

    // light_travel: direction the first directional light travels (zero = no sun).
    static SkyModel from(const Environment& env, const Vec3& light_travel, const Vec3& sun_color,
                         float sun_angular_size_deg);
    Vec3 radiance(const Vec3& dir) const;  // dir need not be unit
};

// Ambient light as irradiance / pi per normal, in nine SH coefficients (linear rgb): the
// diffuse ambient of a surface with albedo a is a * eval(n).
struct AmbientSh {
    std::array<Vec3, 9> c{};
    Vec3 eval(const Vec3& n) const;
};

AmbientSh constant_sh(const Vec3& color);
// The nine real spherical-harmonic basis functions (bands 0 to 2) at the unit direction d,
// as both projections (the sky model's and a panorama's) weigh their samples.
void sh_basis(const Vec3& d, float out[9]);
AmbientSh project_sky(const SkyModel& sky, int samples_theta = 24, int samples_phi = 48);
// The environment's ambient light: sky irradiance mixed with the ambient colour by the sky
// contribution (colour only when the source is the colour), times the ambient energy.
AmbientSh ambient_sh(const Environment& env, const SkyModel& sky);

// Display transforms shared with the shaders (inputs linear, outputs 0..1 display-linear).
Vec3 tonemap(Tonemap mode, const Vec3& c, float white);
// The filmic curve's scale that maps `white` (at least 1) to 1.
float filmic_scale(float white);

}  // namespace orv
