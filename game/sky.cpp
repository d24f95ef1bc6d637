// Stages 1 to 3: the environment the street is seen against (sky, ambient, tone mapping,
// fog, colour adjustment), the drifting cloud layer and the two directional lights.
// SKYPHOTO, AMB, EXP, SUN and NOSHADOW tune the look for screenshots and measurements.
#include <memory>

#include "engine/core/format.h"
#include "engine/core/log.h"
#include "engine/core/math.h"
#include "engine/io/texture_file.h"
#include "engine/material/shader_material.h"
#include "engine/mesh/primitives.h"
#include "engine/render/render_settings.h"
#include "engine/scene/directional_light.h"
#include "engine/scene/environment_node.h"
#include "engine/scene/mesh_instance.h"
#include "game/world.h"

namespace orv {

namespace {

const char* const SKY_PHOTO_PATH = "assets/tex/sky_noon.jpg";

// What both sky variants share.
void apply_environment(Environment& env, const EnvSwitches& sw) {
    env.ambient_source = AmbientSource::Sky;
    env.ambient_energy = EnvSwitches::real_or(sw.amb, 0.72f);
    env.ambient_color = Color(0.45f, 0.5f, 0.58f);
    env.ambient_sky_contribution = 0.45f;
    env.tonemap = Tonemap::Filmic;
    env.exposure = EnvSwitches::real_or(sw.exp, 0.45f);
    env.ssao_enabled = false;
    env.fog_enabled = true;
    env.fog_light_color = Color(0.74f, 0.8f, 0.87f);
    env.fog_density = 0.0034f;
    env.fog_aerial_perspective = 0.45f;
    env.fog_sky_affect = 0.22f;
    env.adjustment_enabled = true;
    env.saturation = 1.07f;
    env.contrast = 1.04f;
}

// Value noise over a 100 m grid, four octaves, thresholded into soft-edged patches that
// never get more than 90 % opaque. highp: the hash multiplies into the tens of thousands.
const char* const CLOUD_FUNCTIONS = R"(
highp float cloud_hash(highp vec2 q) {
    return fract(sin(q.x * 127.1 + q.y * 311.7) * 43758.5453);
}
highp float cloud_noise(highp vec2 p) {
    highp vec2 i = floor(p);
    highp vec2 f = p - i;
    f = f * f * (3.0 - 2.0 * f);
    highp float a = cloud_hash(i);
    highp float b = cloud_hash(i + vec2(1.0, 0.0));
    highp float c = cloud_hash(i + vec2(0.0, 1.0));
    highp float d = cloud_hash(i + vec2(1.0, 1.0));
    return mix(mix(a, b, f.x), mix(c, d, f.x), f.y);
}
highp float cloud_cover(highp vec2 uv, highp float t) {
    highp vec2 p = 60.0 * uv + t * vec2(0.0025, 0.0010);
    highp float sum = 0.0;
    highp float amp = 0.5;
    for (int o = 0; o < 4; ++o) {
        sum += amp * cloud_noise(p);
        p *= 2.03;
        amp *= 0.5;
    }
    return smoothstep(0.42, 0.62, sum) * 0.9;
}
)";

const char* const CLOUD_FRAGMENT = R"(
out_albedo = tint.rgb;
out_alpha = cloud_cover(in_uv, u_time);
)";

}  // namespace

void World::_sky() {
    auto node = std::make_unique<EnvironmentNode>("EnvironmentNode");
    Environment& env = node->environment;

    std::shared_ptr<Texture> photo;
    if (switches.skyphoto)
        photo = load_texture(SKY_PHOTO_PATH, {.srgb = true, .mipmaps = true, .quiet = true});

    if (photo) {
        env.background = Background::Panorama;
        env.panorama.texture = photo;
        env.panorama.energy = 0.9f;
        apply_environment(env, switches);
        env_node = add(std::move(node));
        log_err(strprintf("[sky] panorama loaded (%d, %d)", photo->width(), photo->height()));
        return;
    }

    // An unreadable photo falls back here without a word of its own.
    env.background = Background::Sky;
    ProceduralSky& sky = env.sky;
    sky.top_color = Color(0.07f, 0.2f, 0.52f);
    sky.horizon_color = Color(0.72f, 0.8f, 0.86f);
    sky.sky_curve = 0.26f;
    sky.ground_horizon_color = Color(0.66f, 0.64f, 0.58f);
    sky.ground_bottom_color = Color(0.42f, 0.39f, 0.33f);
    sky.sun_angle_max_deg = 15.0f;
    sky.sun_curve = 0.08f;
    apply_environment(env, switches);
    // Kept ready while occlusion is off, so switching it on for a screenshot looks right.
    env.ssao_radius = 1.1f;
    env.ssao_intensity = 2.4f;
    env.ssao_power = 1.6f;
    env_node = add(std::move(node));
    const Environment& e = env_node->environment;
    log_err("[rig] ssao=" + fmt_bool(e.ssao_enabled) + " ssao_int=" + fmt_float(e.ssao_intensity) +
            " ambient=" + fmt_float(e.ambient_energy) + " exposure=" + fmt_float(e.exposure) +
            " envAMB=" + switches.amb + " envEXP=" + switches.exp);
}

void World::_clouds() {
    auto mat = std::make_shared<ShaderMaterial>();
    mat->name = "Clouds";
    mat->functions_source = CLOUD_FUNCTIONS;
    mat->fragment_source = CLOUD_FRAGMENT;
    mat->unlit = true;
    mat->transparent = true;
    mat->both_faces = true;  // seen from below
    mat->no_depth_write = true;
    mat->cast_shadows = false;
    mat->set_param("tint", Color(0.96f, 0.97f, 1.0f));

    auto layer =
        std::make_unique<MeshInstance>("Clouds", make_plane({6000.0f, 6000.0f}, 0, 0, mat));
    layer->set_position({0.0f, 110.0f, 0.0f});
    layer->shadow_casting = ShadowCasting::Off;
    add(std::move(layer));
}

void World::_light() {
    // The directional shadow map is process-wide: back to 2048 x 2048 at 16-bit depth, also
    // after a screenshot program has raised it.
    render_settings().shadow_atlas_size = 2048;
    render_settings().shadow_16_bit = true;

    auto sun = std::make_unique<DirectionalLight>("Sun");
    sun->set_rotation_euler({float(deg_to_rad(-30.0)), float(deg_to_rad(55.0)), 0.0f});
    sun->color = Color(1.0f, 0.93f, 0.82f);
    sun->energy = EnvSwitches::real_or(switches.sun, 0.85f);
    log_err("[rig] sun energy=" + fmt_float(sun->energy) + " env=" + switches.sun);
    sun->shadow_enabled = !switches.noshadow;
    sun->shadow_max_distance = 45.0f;
    sun->shadow_splits = 2;
    sun->shadow_blur = 2.0f;
    sun->angular_size_deg = 1.5f;
    sun->shadow_depth_bias = 0.06f;
    sun->shadow_normal_bias = 1.2f;

    auto fill = std::make_unique<DirectionalLight>("FillLight");
    fill->set_rotation_euler({float(deg_to_rad(-24.0)), float(deg_to_rad(235.0)), 0.0f});
    fill->color = Color(0.72f, 0.8f, 0.95f);
    fill->energy = 0.32f;
    fill->shadow_enabled = false;

    // The sun last: it is the last directional light among the World's children.
    add(std::move(fill));
    sun_node = add(std::move(sun));
}

}  // namespace orv
