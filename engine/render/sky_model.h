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

// How the environment's numbers read as light. The sky, ambient and fog colours are linear
// radiance as they stand (a sky colour of 0.5 is half the radiance that a white
// surface lit by a light of energy 1 head-on sends back); material colours and light colours
// are sRGB-encoded, and so are the sky's ground colours (its lower half is the far ground).
Vec3 env_linear(const Color& c);  // an environment colour as linear radiance

// Display transforms shared with the shaders (inputs linear, after the exposure's plain gain;
// outputs 0..1 display-linear). Linear is the identity. The filmic curve is a film of its own
// speed: it takes FILMIC_SPEED times its input, is the identity on that up to FILMIC_KNEE and
// rolls off smoothly above it, so mid tones keep their colour and only highlights (the sun,
// the bright horizon, white clouds) are compressed. At the exposure an outdoor scene is
// given (about 0.45) a sunlit mid-grey wall then lands near 0.5 and the clear noon sky's
// colours near their own values. `white` (at least 1) times FILMIC_WHITE, in the curve's
// input, is where the roll-off reaches full white.
constexpr float FILMIC_SPEED = 3.3f;
constexpr float FILMIC_KNEE = 0.5f;
constexpr float FILMIC_WHITE = 4.0f;
Vec3 tonemap(Tonemap mode, const Vec3& c, float white);
// The filmic curve's scale that maps `white` (at least 1) times FILMIC_WHITE to 1.
float filmic_scale(float white);

}  // namespace orv
