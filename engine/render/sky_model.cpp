#include "engine/render/sky_model.h"

#include <algorithm>
#include <cmath>

namespace orv {

namespace {

Vec3 lin(const Color& c) {
    return env_linear(c);
}

// Gradient weight from the horizon (0) to the pole (1). A curve near 0 hugs the pole colour
// right above the horizon; 1 is a plain linear blend in elevation angle.
float gradient(float elevation01, float curve) {
    float c = std::max(curve, 1e-3f);
    return 1.0f - std::pow(std::clamp(1.0f - elevation01, 0.0f, 1.0f), 1.0f / c);
}

// Identity below the knee; above it an exponential roll-off that meets the line with the
// same slope and approaches 1.
float shoulder(float x) {
    const float k = FILMIC_KNEE;
    if (x <= k) return std::max(x, 0.0f);
    return k + (1.0f - k) * (1.0f - std::exp(-(x - k) / (1.0f - k)));
}

}  // namespace

SkyModel SkyModel::from(const Environment& env, const Vec3& light_travel, const Vec3& sun_color,
                        float sun_angular_size_deg) {
    SkyModel m;
    const ProceduralSky& p = env.sky;
    float e = p.energy;
    m.top = lin(p.top_color) * e;
    m.horizon = lin(p.horizon_color) * e;
    // The sky's lower half stands for the ground far away: its colours are ground colours,
    // encoded like a surface's, so that it meets the lit, fogged ground where that ends.
    m.ground_bottom = Vec3(p.ground_bottom_color.linear()) * e;
    m.ground_horizon = Vec3(p.ground_horizon_color.linear()) * e;
    m.sky_curve = p.sky_curve;
    m.ground_curve = p.ground_curve;
    m.sun_angle_max = float(deg_to_rad(std::max(p.sun_angle_max_deg, 0.01f)));
    m.sun_curve = p.sun_curve;
    float len = glm::length(light_travel);
    if (len > 1e-6f) {
        m.has_sun = true;
        m.to_sun = -light_travel / len;
        m.sun_color = sun_color;
        m.sun_disc_radius = float(deg_to_rad(std::max(sun_angular_size_deg, 0.5f))) * 0.5f;
    }
    if (env.background == Background::Color) {
        m.flat = true;
        m.flat_color = Vec3(env.background_color.linear());  // a plain colour, sRGB like materials
    } else if (env.background == Background::Panorama) {
        // Without reading the image back, the panorama's ambient is its mean: the renderer
        // fills flat_color from the texture's smallest mip level.
        m.flat = true;
        m.flat_color = Vec3(0.5f) * env.panorama.energy;
    }
    return m;
}

Vec3 SkyModel::radiance(const Vec3& d_in) const {
    if (flat) return flat_color;
    float len = glm::length(d_in);
    Vec3 d = len > 0.0f ? d_in / len : Vec3(0, 1, 0);
    // Gradients over the sine of the elevation, as the sky shader draws them.
    bool up = d.y >= 0.0f;
    Vec3 c = up ? glm::mix(horizon, top, gradient(d.y, sky_curve))
                : glm::mix(ground_horizon, ground_bottom, gradient(-d.y, ground_curve));
    if (has_sun) {
        float cs = glm::dot(d, to_sun);
        float cmax = std::cos(sun_angle_max);
        float g = std::clamp((cs - cmax) / (1.0f - cmax), 0.0f, 1.0f);
        if (d.y >= -0.05f) c += sun_color * std::pow(g, 1.0f / std::max(sun_curve, 1e-3f));
        if (cs >= std::cos(sun_disc_radius)) c += sun_color * 16.0f;
    }
    return c;
}

Vec3 AmbientSh::eval(const Vec3& n) const {
    return c[0] * 0.282095f + c[1] * (0.488603f * n.y) + c[2] * (0.488603f * n.z) +
           c[3] * (0.488603f * n.x) + c[4] * (1.092548f * n.x * n.y) +
           c[5] * (1.092548f * n.y * n.z) + c[6] * (0.315392f * (3.0f * n.z * n.z - 1.0f)) +
           c[7] * (1.092548f * n.x * n.z) + c[8] * (0.546274f * (n.x * n.x - n.y * n.y));
}

void sh_basis(const Vec3& d, float b[9]) {
    b[0] = 0.282095f;
    b[1] = 0.488603f * d.y;
    b[2] = 0.488603f * d.z;
    b[3] = 0.488603f * d.x;
    b[4] = 1.092548f * d.x * d.y;
    b[5] = 1.092548f * d.y * d.z;
    b[6] = 0.315392f * (3.0f * d.z * d.z - 1.0f);
    b[7] = 1.092548f * d.x * d.z;
    b[8] = 0.546274f * (d.x * d.x - d.y * d.y);
}

AmbientSh constant_sh(const Vec3& color) {
    AmbientSh s;
    s.c[0] = color / 0.282095f;
    return s;
}

AmbientSh project_sky(const SkyModel& sky, int nt, int np) {
    // Radiance coefficients by quadrature over the sphere, then the cosine-lobe convolution
    // (pi, 2pi/3, pi/4 per band), divided by pi so the result is irradiance / pi.
    AmbientSh radiance;
    double total_w = 0.0;
    for (int i = 0; i < nt; ++i) {
        float theta = float(PI) * (float(i) + 0.5f) / float(nt);
        float st = std::sin(theta), ct = std::cos(theta);
        for (int j = 0; j < np; ++j) {
            float phi = float(TAU) * (float(j) + 0.5f) / float(np);
            Vec3 d(st * std::cos(phi), ct, st * std::sin(phi));
            Vec3 L = sky.radiance(d);
            float w = st;
            float b[9];
            sh_basis(d, b);
            for (int k = 0; k < 9; ++k) radiance.c[k] += L * (b[k] * w);
            total_w += w;
        }
    }
    float norm = float(4.0 * PI / total_w);
    const float band[9] = {1.0f,  2.0f / 3.0f, 2.0f / 3.0f, 2.0f / 3.0f, 0.25f,
                           0.25f, 0.25f,       0.25f,       0.25f};
    AmbientSh out;
    for (int k = 0; k < 9; ++k) out.c[k] = radiance.c[k] * (norm * band[k]);
    return out;
}

AmbientSh ambient_sh(const Environment& env, const SkyModel& sky) {
    Vec3 flat = lin(env.ambient_color);
    AmbientSh out = constant_sh(flat);
    if (env.ambient_source == AmbientSource::Sky) {
        float k = std::clamp(env.ambient_sky_contribution, 0.0f, 1.0f);
        AmbientSh s = project_sky(sky);
        for (int i = 0; i < 9; ++i) out.c[i] = glm::mix(out.c[i], s.c[i], k);
    }
    for (Vec3& c : out.c) c *= env.ambient_energy;
    return out;
}

Vec3 tonemap(Tonemap mode, const Vec3& c, float white) {
    switch (mode) {
        case Tonemap::Linear:
            return glm::clamp(c, Vec3(0.0f), Vec3(1.0f));
        case Tonemap::Filmic: {
            const float s = filmic_scale(white);
            const Vec3 x = c * FILMIC_SPEED;
            return glm::clamp(Vec3(shoulder(x.x), shoulder(x.y), shoulder(x.z)) * s, Vec3(0.0f),
                              Vec3(1.0f));
        }
        case Tonemap::Aces: {
            auto f = [](float x) {
                return std::clamp((x * (2.51f * x + 0.03f)) / (x * (2.43f * x + 0.59f) + 0.14f),
                                  0.0f, 1.0f);
            };
            return Vec3(f(c.x), f(c.y), f(c.z));
        }
    }
    return c;
}

float filmic_scale(float white) {
    return 1.0f / shoulder(std::max(white, 1.0f) * FILMIC_WHITE);
}

Vec3 env_linear(const Color& c) {
    return Vec3(c.r, c.g, c.b);
}

}  // namespace orv
