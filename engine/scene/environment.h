// What surrounds the scene: background and sky, ambient light, tone mapping, fog, colour
// adjustment and screen-space ambient occlusion. Plain values, initialised to neutral
// defaults; a EnvironmentNode node puts one into the tree. Colours are sRGB.
//
//   Environment env;
//   env.background = Background::Sky;
//   env.sky.top_color = Color(0.07f, 0.2f, 0.52f);
//   env.tonemap = Tonemap::Filmic;  env.exposure = 0.45f;
//   env.fog_enabled = true;  env.fog_density = 0.0034f;
#pragma once

#include <memory>

#include "engine/material/color.h"
#include "engine/material/texture.h"

namespace orv {

enum class Background { Color, Sky, Panorama };
enum class AmbientSource { Sky, Color };
enum class Tonemap { Linear, Filmic, Aces };

// A sky from gradients: zenith to horizon above, horizon to straight down below, and a glow
// around the sun (the first directional light's direction).
struct ProceduralSky {
    Color top_color{0.35f, 0.46f, 0.71f};  // zenith
    Color horizon_color{0.66f, 0.70f, 0.76f};
    float sky_curve = 0.15f;                         // shape of the zenith-to-horizon gradient
    Color ground_bottom_color{0.20f, 0.17f, 0.13f};  // straight down
    Color ground_horizon_color{0.66f, 0.70f, 0.76f};
    float ground_curve = 0.02f;
    float sun_angle_max_deg = 30.0f;  // glow fades out at this angle from the sun
    float sun_curve = 0.15f;
    float energy = 1.0f;
};

// An equirectangular image around the scene.
struct PanoramaSky {
    std::shared_ptr<Texture> texture;
    float energy = 1.0f;
};

struct Environment {
    Background background = Background::Color;
    Color background_color{0.3f, 0.3f, 0.3f};
    ProceduralSky sky;
    PanoramaSky panorama;

    AmbientSource ambient_source = AmbientSource::Sky;
    Color ambient_color{0.0f, 0.0f, 0.0f};
    float ambient_energy = 1.0f;
    float ambient_sky_contribution = 1.0f;  // share from the sky, the rest from the colour

    Tonemap tonemap = Tonemap::Linear;
    float exposure = 1.0f;
    float white = 1.0f;  // the linear value that maps to full white

    bool fog_enabled = false;   // exponential distance fog
    float fog_density = 0.01f;  // per metre
    Color fog_light_color{0.52f, 0.55f, 0.62f};
    float fog_aerial_perspective = 0.0f;  // share of the fog colour taken from the sky behind
    float fog_sky_affect = 1.0f;          // how much fog covers the background
    float fog_sun_scatter = 0.0f;

    bool adjustment_enabled = false;
    float brightness = 1.0f;
    float contrast = 1.0f;
    float saturation = 1.0f;

    bool ssao_enabled = false;
    float ssao_radius = 1.0f;
    float ssao_intensity = 2.0f;
    float ssao_power = 1.5f;
    float ssao_detail = 0.5f;
    float ssao_horizon = 0.06f;
    float ssao_sharpness = 0.98f;
    float ssao_light_affect = 0.0f;

    bool deband = false;
};

}  // namespace orv
