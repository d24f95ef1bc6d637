/*
 * Turns a gathered scene, a window size and the render settings into one PreparedFrame.
 * prepare_frame runs its steps in a fixed order: target size, lights, colour plan, cascades,
 * shadow values, sky and ambient, and last the shader features, which are read back from the
 * values just written. The steps share the PreparedFrame and later ones depend on what earlier
 * ones left in it, so moving one can hand it stale or zeroed data. The shadowed light's pointer
 * decides whether the cascade steps run at all. The key functions at the end stand apart: they
 * join a material's own features with the finished frame key for one draw.
 */
#include "engine/render/frame_prep.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "engine/material/shader_material.h"
#include "engine/render/packed_maps.h"
#include "engine/scene/camera.h"
#include "engine/scene/directional_light.h"
#include "engine/scene/environment.h"

namespace orv {

namespace {

Vec3 lin3(const Color& c) {
    return Vec3(c.linear());
}

bool finite3(const Vec3& v) {
    return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z);
}

bool finite_mat(const Mat4& m) {
    for (int c = 0; c < 4; ++c)
        for (int r = 0; r < 4; ++r)
            if (!std::isfinite(m[c][r])) return false;
    return true;
}

// Draws straight into the window when nothing needs an off-screen picture.
void choose_targets(IVec2 view_size, const RenderSettings& rs, const FrameCaps& caps,
                    PreparedFrame& f) {
    // At least one pixel each way, so a minimised window of 0x0 still gives a valid target and
    // aspect.
    f.view = glm::max(view_size, IVec2(1));
    float scale = rs.effective_scale();
    // Rounded per axis: a 1280x720 view at scale 0.5 gives 640x360, and a tiny scale still leaves
    // one pixel.
    f.scene_size = glm::max(IVec2(glm::round(Vec2(f.view) * scale)), IVec2(1));
    int samples = rs.effective_samples();
    if (samples > 0) {
        samples = std::min(samples, caps.max_samples);
        // One sample is no multisampling, so it counts as none; a cap of 0 or 1 therefore turns
        // multisampling off.
        if (samples < 2) samples = 0;
    }
    f.samples = samples;
    // Both conditions matter: a scaled picture needs a target of its own size, and a multisampled
    // one needs a target with samples.
    f.direct = f.scene_size == f.view && samples == 0;
}

// The first four lights in tree order; the first with shadows on gets the cascades and
// goes first, so the programs know where it is.
void choose_lights(const VisibleSet& set, PreparedFrame& f) {
    FrameBlock& fb = f.values;
    int n = 0, shadow_index = -1;
    f.shadow_light = nullptr;
    for (const LightItem& l : set.lights) {
        // The limit counts accepted lights, not list entries, so lights skipped below use up no
        // slot. A shadowed light that comes after four accepted ones is not reached.
        if (n >= MAX_LIGHTS) break;
        // A light without energy is dropped only if its shadows are off too; a dark one with
        // shadows on still takes a slot and can own the cascades.
        if (l.node->energy <= 0.0f && !l.node->shadow_enabled) continue;
        if (!light_usable(l)) continue;
        // Stored pointing towards the light, the reverse of the direction it travels;
        // plan_cascades turns it round again.
        fb.light_dir[n] = Vec4(-l.direction, 1.0f);
        fb.light_color[n] = Vec4(lin3(l.node->color) * l.node->energy, 1.0f);
        if (shadow_index < 0 && l.node->shadow_enabled && l.node->shadow_max_distance > 0.0f) {
            shadow_index = n;
            f.shadow_light = l.node;
        }
        ++n;
    }
    // Direction and colour must swap together or the two lights trade colours. An index of 0 is
    // already in place and -1 means no shadow. With the shadow at 2, the order 0 1 2 becomes 2 1
    // 0.
    if (shadow_index > 0) {
        std::swap(fb.light_dir[0], fb.light_dir[shadow_index]);
        std::swap(fb.light_color[0], fb.light_color[shadow_index]);
    }
    f.lights = n;
}

// How far, in texels of its map, a caster's stand-in may stray from the caster's surface: an
// eighth of a texel moves a shadow's edge by less than its filter blurs it.
constexpr float CASTER_ERROR_TEXELS = 0.125f;

// The sun's cascades, fitted to what can receive the shadow, and their casters.
void plan_cascades(const VisibleSet& set, const RenderSettings& rs, float aspect,
                   DrawPlanner& planner, PreparedFrame& f) {
    // Needs a non-null shadow_light, its direction already in slot 0, and the colour plan filled,
    // because the receivers are worked out from that plan.
    const DirectionalLight& light = *f.shadow_light;
    const Camera& camera = *f.camera;
    CascadeInput ci;
    ci.camera_world = set.camera_world;
    ci.fov_y = float(deg_to_rad(camera.fov_deg));
    ci.aspect = aspect;
    ci.near = camera.near;
    ci.light_dir = -Vec3(f.values.light_dir[0]);
    ci.count = light.split_count();
    // Shadows end at the nearer of the light's own limit and the camera's far plane: a limit of
    // 100 with far at 60 gives 60.
    float reach = std::min(light.shadow_max_distance, camera.far);
    std::array<float, 4> ends = light.split_distances();
    for (int i = 0; i < 4; ++i) ci.splits[size_t(i)] = std::min(ends[size_t(i)], reach);
    // The last split in use is set to the reach, whatever the light's own split says, so the
    // cascades together cover the whole distance. With two cascades, reach 60 and a first split of
    // 10, they end at 10 and 60.
    ci.splits[size_t(ci.count - 1)] = reach;
    ci.atlas_size = rs.effective_atlas();
    ShadowReceivers receivers = shadow_receivers(f.plan);
    ci.has_receivers = receivers.known;
    ci.receivers = std::move(receivers.boxes);
    ci.receiver_pad_texels = std::max(light.shadow_normal_bias, 0.0f) + 1.0f;
    f.cascades = fit_cascades(ci);
    const auto& cs = f.cascades.cascades;
    f.plan.shadow.resize(cs.size());
    // A cascade with no used part gets no casters planned, but keeps its entry in plan.shadow so
    // that indices there still match those of the cascades. The allowed error is given in world
    // units, so it grows with the cascade's texel: 0.125 of a 0.04 texel is 0.005.
    for (size_t i = 0; i < cs.size(); ++i)
        if (cs[i].has_used_part())
            planner.plan_shadow(set, Frustum::from_matrix(used_view_proj(cs[i])), f.plan.shadow[i],
                                f.plan.instances, CASTER_ERROR_TEXELS * cs[i].texel_world);
}

void shadow_values(const RenderSettings& rs, PreparedFrame& f) {
    FrameBlock& fb = f.values;
    const auto& cs = f.cascades.cascades;
    for (size_t i = 0; i < cs.size(); ++i) {
        fb.shadow_mat[i] = cs[i].atlas_matrix;
        fb.split_far[int(i)] = cs[i].far_depth;
        fb.texel_world[int(i)] = cs[i].texel_world;
        fb.depth_range[int(i)] = cs[i].depth_range;
        fb.atlas_rect[i] = cs[i].atlas_rect;
    }
    const DirectionalLight& light = *f.shadow_light;
    // Takes the last cascade's far depth as the shadow's end, so there must be at least one
    // cascade here.
    float end = cs.back().far_depth;
    fb.counts.w = end;
    // The light's angular size is a full angle, hence the half: 0.5 degrees gives a tangent of
    // about 0.0044. A size of 0 gives 0, which frame_features reads as no blocker search.
    float half_angle = float(deg_to_rad(std::max(light.angular_size_deg, 0.0f))) * 0.5f;
    // Depth bias in texels of each cascade (0.1 of the light's bias is one texel), so it
    // scales with the cascade instead of being one distance for all of them.
    fb.shadow = Vec4(std::max(light.shadow_depth_bias * 10.0f, 0.25f),
                     std::max(light.shadow_normal_bias, 0.0f), std::max(light.shadow_blur, 0.0f),
                     std::tan(half_angle));
    // With blending off the band is 0, and that zero is also what keeps FEAT_SHADOW_BLEND out of
    // the frame key.
    fb.shadow2 = Vec4(light.blend_splits ? CASCADE_BLEND_BAND : 0.0f,
                      1.0f / float(rs.effective_atlas()), end * 0.9f, 0.0f);
}

// Irradiance of an equirectangular image: its SH projection, read on the CPU from a small
// mip level.
AmbientSh panorama_sh(const Texture& t, float energy) {
    // Stops at the first level no wider than 64 texels, or at the last one if none is that small.
    // A 2048-wide image with halving levels is read at level 5.
    size_t lv = 0;
    while (lv + 1 < t.level_count() && t.level(lv).width > 64) ++lv;
    const TextureLevel& L = t.level(lv);
    AmbientSh radiance;
    // 16 rows by 32 columns make 512 samples whatever the image size, each taken at the middle of
    // its cell's angles.
    const int nt = 16, np = 32;
    double wsum = 0.0;
    for (int i = 0; i < nt; ++i) {
        float theta = float(PI) * (float(i) + 0.5f) / float(nt);
        for (int j = 0; j < np; ++j) {
            float phi = float(TAU) * (float(j) + 0.5f) / float(np);
            float st = std::sin(theta);
            // The top of the image is +Y, its left edge looks along -Z and its middle along +Z.
            // Another convention here would turn the ambient light against the picture.
            Vec3 d(st * std::sin(phi), std::cos(theta), -st * std::cos(phi));
            // The min keeps the index inside the level if rounding reaches its width; levels
            // narrower than 32 texels just repeat some.
            int x = std::min(L.width - 1, int(float(j) / float(np) * float(L.width)));
            int y = std::min(L.height - 1, int(float(i) / float(nt) * float(L.height)));
            Vec4 px = t.texel(x, y, lv);
            Vec3 c = t.is_srgb()
                         ? Vec3(srgb_to_linear(px.r), srgb_to_linear(px.g), srgb_to_linear(px.b))
                         : Vec3(px);
            c *= energy;
            float b[9];
            sh_basis(d, b);
            // Rows near the poles cover less of the sphere, so each sample is weighted by the sine
            // of its polar angle. Without it the top and bottom of the image would count far too
            // much.
            for (int k = 0; k < 9; ++k) radiance.c[k] += c * (b[k] * st);
            wsum += st;
        }
    }
    // The cosine lobe's factors for the three SH bands, already divided by pi: one constant, three
    // linear and five quadratic terms. They turn radiance into diffuse light.
    const float band[9] = {1.0f, 2.0f / 3, 2.0f / 3, 2.0f / 3, 0.25f, 0.25f, 0.25f, 0.25f, 0.25f};
    // Scales the weights to the sphere's full 4 pi. For this grid wsum is about 326.5, so norm is
    // about 0.0385.
    float norm = float(4.0 * PI / wsum);
    for (int k = 0; k < 9; ++k) radiance.c[k] *= norm * band[k];
    return radiance;
}

// Recomputes cache.sh only when the key differs from the last one. Anything new that the result
// depends on must also go into AmbientKey, or a change to it will leave old light on screen.
void update_ambient(AmbientCache& cache, const Environment& env, const SkyModel& sky,
                    const Vec3& sun_dir, const Vec3& sun_color, float sun_size) {
    AmbientKey k;
    std::memset(static_cast<void*>(&k), 0, sizeof k);  // padding too, for the comparison below
    k.sky = env.sky;
    k.background = env.background;
    k.background_color = env.background_color;
    k.source = env.ambient_source;
    k.ambient_color = env.ambient_color;
    k.ambient_energy = env.ambient_energy;
    k.contribution = env.ambient_sky_contribution;
    k.sun_dir = sun_dir;
    k.sun_color = sun_color;
    k.sun_size = sun_size;
    k.panorama = env.panorama.texture.get();
    k.panorama_energy = env.panorama.energy;
    // Comparing bytes rather than values means a NaN matches itself and does not force a recompute
    // every frame; 0 and -0 differ, which costs just one extra recompute.
    if (cache.have_key && std::memcmp(&k, &cache.key, sizeof k) == 0) return;
    // Copied as bytes because a plain assignment need not carry the padding over, and the
    // comparison above includes it.
    std::memcpy(static_cast<void*>(&cache.key), &k, sizeof k);
    cache.have_key = true;
    if (env.background == Background::Panorama && env.panorama.texture &&
        env.ambient_source == AmbientSource::Sky) {
        // ambient_sh is asked for the flat colour alone through a copy of the environment, and the
        // panorama is then mixed in by hand.
        Environment e = env;
        e.ambient_source = AmbientSource::Color;
        AmbientSh flat = ambient_sh(e, sky);  // colour part, times energy
        AmbientSh pano = panorama_sh(*env.panorama.texture, env.panorama.energy);
        // A contribution of 0.25 gives three quarters flat colour and one quarter panorama. The
        // flat part already includes the ambient energy, so only the panorama is multiplied by it
        // in the mix.
        float mixk = std::clamp(env.ambient_sky_contribution, 0.0f, 1.0f);
        for (int i = 0; i < 9; ++i)
            flat.c[size_t(i)] =
                glm::mix(flat.c[size_t(i)], pano.c[size_t(i)] * env.ambient_energy, mixk);
        cache.sh = flat;
    } else {
        cache.sh = ambient_sh(env, sky);
    }
}

// Sky, ambient light, fog and the display transform, lit from the sky's sun.
void look_values(const VisibleSet& set, AmbientCache& ambient, PreparedFrame& f) {
    FrameBlock& fb = f.values;
    const Environment& env = *f.env;
    Vec3 sun_travel(0.0f), sun_color(0.0f);
    float sun_size = 0.0f;
    // With no usable light, direction, colour and size stay zero and the sky model is built from
    // those.
    if (const LightItem* sun = sky_sun(set, f.shadow_light)) {
        sun_travel = sun->direction;
        sun_color = lin3(sun->node->color) * sun->node->energy;
        sun_size = sun->node->angular_size_deg;
    }
    SkyModel sky = SkyModel::from(env, sun_travel, sun_color, sun_size);
    update_ambient(ambient, env, sky, sun_travel, sun_color, sun_size);
    for (int i = 0; i < 9; ++i) fb.sh[i] = Vec4(ambient.sh.c[size_t(i)], 0.0f);
    // Disabled fog is written as zero density; frame_features tests that value, not the
    // environment's switch.
    bool fog = env.fog_enabled && env.fog_density > 0.0f;
    fb.fog = Vec4(fog ? env.fog_density : 0.0f, std::clamp(env.fog_aerial_perspective, 0.0f, 1.0f),
                  std::clamp(env.fog_sky_affect, 0.0f, 1.0f), f.camera->far * FAR_FADE_START);
    fb.fog_color = Vec4(env_linear(env.fog_light_color), 1.0f);
    fb.sky_top = Vec4(sky.top, sky.sky_curve);
    fb.sky_horizon = Vec4(sky.horizon, sky.ground_curve);
    fb.ground_bottom = Vec4(sky.ground_bottom, std::cos(sky.sun_angle_max));
    fb.ground_horizon = Vec4(sky.ground_horizon, sky.sun_curve);
    fb.sun_dir = Vec4(sky.to_sun, sky.has_sun ? sky.sun_disc_radius : 0.0f);
    fb.sun_color = Vec4(sky.sun_color, std::cos(sky.sun_disc_radius));
    bool panorama = env.background == Background::Panorama && env.panorama.texture;
    f.panorama = panorama ? env.panorama.texture.get() : nullptr;
    // 1 is the procedural sky, 2 a panorama and 0 a plain colour; a panorama background without a
    // texture falls back to 0. The exact float comparisons on this value later are sound because
    // it is only ever one of these constants.
    float mode = env.background == Background::Sky ? 1.0f : panorama ? 2.0f : 0.0f;
    fb.sky_mode = Vec4(mode, env.panorama.energy, 0.0f, 0.0f);
    fb.background = Vec4(lin3(env.background_color), 1.0f);
    fb.tone = Vec4(env.exposure, 0.0f, filmic_scale(env.white), 0.0f);
    fb.adjust =
        Vec4(env.adjustment_enabled ? 1.0f : 0.0f, env.brightness, env.contrast, env.saturation);
    // Set here rather than in frame_features because the sky model does not outlive this function.
    f.frame_key.set(FEAT_SKY_SUN, mode == 1.0f && sky.has_sun);
}

// The frame's look as shader features, from its values.
void frame_features(const RenderSettings& rs, PreparedFrame& f) {
    const FrameBlock& fb = f.values;
    const Environment& env = *f.env;
    ShaderKey& k = f.frame_key;
    k.lights = uint8_t(f.lights);
    if (f.shadow_light) {
        size_t n = f.cascades.cascades.size();
        // Three cascades use the four-cascade program; a single one sets neither bit.
        k.set(FEAT_SHADOWS).set(FEAT_CASCADES_2, n == 2).set(FEAT_CASCADES_4, n > 2);
        k.set(FEAT_SHADOW_BLOCKER, fb.shadow.w > 0.0f);
        // Blur counts as soft only above 1, but any angular size makes the shadow soft.
        k.set(FEAT_SHADOW_SOFT, fb.shadow.w > 0.0f || fb.shadow.z > 1.0f);
        k.set(FEAT_SHADOW_BLEND, n > 1 && fb.shadow2.x > 0.0f);
    }
    bool fog = fb.fog.x > 0.0f;
    k.set(FEAT_FOG, fog).set(FEAT_AERIAL, fog && fb.fog.y > 0.0f);
    k.set(FEAT_DEBAND, rs.deband || env.deband);
    k.set(FEAT_TONE_FILMIC, env.tonemap == Tonemap::Filmic);
    k.set(FEAT_TONE_ACES, env.tonemap == Tonemap::Aces);
    k.set(FEAT_ADJUST, env.adjustment_enabled);
    float mode = fb.sky_mode.x;
    k.set(FEAT_SKY_PROCEDURAL, mode == 1.0f).set(FEAT_SKY_PANORAMA, mode == 2.0f);
    k.set(FEAT_SKY_FADE, mode > 0.0f);
    // The sky has no shadow and does not fade.
    f.sky_key = f.frame_key.with_only(FEAT_FRAME_BITS & ~FEAT_SHADOW_BITS & ~FEAT_SKY_FADE);
    // The light count is part of the key, so clearing it lets frames with different numbers of
    // lights share one sky program.
    f.sky_key.lights = 0;
}

}  // namespace

// The determinant gets its own finite test because it can overflow even when every entry is
// finite. Zero means the matrix has no inverse, and the frame needs one.
bool camera_usable(const Transform& world, const Mat4& view_proj) {
    float det = glm::determinant(view_proj);
    return placeable(world, Aabb{}) && finite_mat(view_proj) && std::isfinite(det) && det != 0.0f;
}

// Looks through all the lights, not just the four the programs get. The result points into
// set.lights and is good only while that list is unchanged.
const LightItem* sky_sun(const VisibleSet& set, const DirectionalLight* shadowed) {
    const LightItem* best = nullptr;
    float best_power = -1.0f;
    for (const LightItem& l : set.lights) {
        if (!light_usable(l)) continue;
        // Returns at once, however dim the light is, so the sun in the sky agrees with the shadows
        // on the ground.
        if (shadowed && l.node == shadowed) return &l;
        const Vec3 c = lin3(l.node->color) * l.node->energy;
        // Luminance of the linear colour with Rec. 709 weights: white at energy 1 scores 1, pure
        // blue at energy 5 only 0.361. On a tie the earlier light stays.
        const float power = 0.2126f * c.r + 0.7152f * c.g + 0.0722f * c.b;
        if (power > best_power) {
            best = &l;
            best_power = power;
        }
    }
    return best;
}

// Tests the same colour-times-energy product that choose_lights stores, so an overflow there is
// caught too. A zero direction is refused because it points nowhere.
bool light_usable(const LightItem& l) {
    return finite3(l.direction) && finite3(lin3(l.node->color) * l.node->energy) &&
           glm::length(l.direction) > 0.0f;
}

void prepare_frame(const VisibleSet& set, IVec2 view_size, const RenderSettings& rs,
                   const FrameCaps& caps, double running_time, DrawPlanner& planner,
                   AmbientCache& ambient, PreparedFrame& f) {
    // Static because f.env may point to it after this call returns.
    static const Environment default_env;
    f.plan.clear();
    f.frame_key = ShaderKey{};
    f.sky_key = ShaderKey{};
    f.panorama = nullptr;
    f.cascades = CascadeSetup{};
    f.view = glm::max(view_size, IVec2(1));
    float aspect = float(f.view.x) / float(f.view.y);
    f.camera = set.camera;
    f.draws_scene =
        set.camera && camera_usable(set.camera_world, set.camera->view_projection(aspect));
    // The fields filled below keep whatever an earlier call left in them, so callers must check
    // draws_scene before using them.
    if (!f.draws_scene) return;

    f.env = set.environment ? set.environment : &default_env;
    const Camera& camera = *set.camera;
    f.cam_pos = set.camera_world.origin;
    // The camera looks along its local -Z axis.
    f.cam_fwd = -glm::normalize(set.camera_world.basis[2]);
    choose_targets(view_size, rs, caps, f);
    // Clears unused light and cascade slots, which would otherwise still hold the previous frame's
    // values.
    std::memset(static_cast<void*>(&f.values), 0, sizeof f.values);
    choose_lights(set, f);

    // Draw plan: colour pass, then the casters of each cascade into the same instance array.
    FrameBlock& fb = f.values;
    Mat4 proj = camera.projection(aspect);
    Mat4 view_m = glm::inverse(set.camera_world.to_mat4());
    fb.view_proj = proj * view_m;
    Frustum view_frustum = Frustum::from_matrix(fb.view_proj);
    // Must come before plan_cascades, which fits the cascades to the receivers found in this plan.
    planner.plan_color(set, f.cam_pos, f.plan, &view_frustum);
    if (f.shadow_light) plan_cascades(set, rs, aspect, planner, f);

    fb.inv_view_proj = glm::inverse(fb.view_proj);
    fb.camera_pos = Vec4(f.cam_pos, float(running_time));
    fb.camera_fwd = Vec4(f.cam_fwd, camera.far);
    // The second value is the shadowed light's slot, always 0, or -1 for none. This assignment
    // writes all four components, so it has to precede shadow_values, which puts the shadow's end
    // into w.
    fb.counts = Vec4(float(f.lights), f.shadow_light ? 0.0f : -1.0f,
                     float(f.cascades.cascades.size()), 0.0f);
    if (f.shadow_light) shadow_values(rs, f);
    look_values(set, ambient, f);
    frame_features(rs, f);
}

// Every kind other than Shader is cast to SurfaceMaterial, so a new material kind needs its own
// branch before that cast.
ShaderKey material_key(const Material& m) {
    ShaderKey k;
    if (m.kind() == MaterialKind::Shader) {
        const auto& sm = static_cast<const ShaderMaterial&>(m);
        k.set(FEAT_CUSTOM).set(FEAT_METALLIC).set(FEAT_BOTH_FACES, sm.both_faces);
        k.set(FEAT_UNLIT, sm.unlit);
        return k;
    }
    const auto& sm = static_cast<const SurfaceMaterial&>(m);
    k.set(FEAT_ALBEDO_MAP, bool(sm.albedo_texture));
    k.set(FEAT_NORMAL_MAP, sm.normal_enabled && sm.normal_texture);
    k.set(FEAT_ROUGH_MAP, bool(sm.roughness_texture));
    k.set(FEAT_METAL_MAP, bool(sm.metallic_texture));
    // A metallic map turns this on even when the material's metallic factor is 0.
    k.set(FEAT_METALLIC, sm.metallic_texture || sm.metallic > 0.0f);
    k.set(FEAT_BOTH_FACES, sm.both_faces);
    k.set(FEAT_AO_MAP, sm.ao_enabled && sm.ao_texture);
    k.set(FEAT_EMISSION_MAP, sm.emission_enabled && sm.emission_texture);
    k.set(FEAT_TRIPLANAR, sm.triplanar);
    k.set(FEAT_UNLIT, sm.unlit);
    k.set(FEAT_ANISO, sm.albedo_texture && sm.filter == TextureFilter::Anisotropic);
    k.set(FEAT_PACKED_MAPS, data_maps_packable(sm));
    // Maps that read the second uv set; triplanar projection makes its own coordinates.
    if (!sm.triplanar) {
        const auto& uv = sm.uv_sets;
        // The second uv set counts only if its map is in use, so a leftover uv choice on an absent
        // map does not lead to a separate program.
        k.set(FEAT_ALBEDO_UV2, k.has(FEAT_ALBEDO_MAP) && uv.albedo == 1);
        k.set(FEAT_NORMAL_UV2, k.has(FEAT_NORMAL_MAP) && uv.normal == 1);
        k.set(FEAT_PBR_UV2,
              (k.has(FEAT_ROUGH_MAP) || k.has(FEAT_METAL_MAP)) && uv.roughness_metallic == 1);
        k.set(FEAT_AO_UV2, k.has(FEAT_AO_MAP) && uv.ao == 1);
        k.set(FEAT_EMISSION_UV2, k.has(FEAT_EMISSION_MAP) && uv.emission == 1);
    }
    return k;
}

// The drop mask is applied to the frame's bits alone; what the material itself asks for is never
// dropped.
ShaderKey draw_key(const Material& m, const ShaderKey& frame, const DrawSwitches& d) {
    ShaderKey k = material_key(m);
    bool unlit = k.has(FEAT_UNLIT);
    // Lights and shadows only reach the programs of lit materials.
    k.bits |= frame.bits & ~d.drop & (unlit ? ~FEAT_SHADOW_BITS : ~uint64_t(0));
    // Zeroed for unlit materials so that their programs do not multiply with the number of lights.
    k.lights = unlit ? 0 : frame.lights;
    if (!k.has(FEAT_CUSTOM)) {
        // Axis alignment matters only to triplanar materials; for others the bit stays off and
        // their draws share a program either way.
        k.set(FEAT_TRI_AXIS, k.has(FEAT_TRIPLANAR) && d.axis_aligned);
        k.set(FEAT_FLAT_FACES, d.flat_faces);
        k.set(FEAT_VERTEX_COLORS, d.vertex_colors);
    }
    return k;
}

// Returns a mask for DrawSwitches::drop: nothing when the draw can reach the shadow, all the
// shadow bits when it cannot.
uint64_t unreachable_features(const DrawReach& r) {
    // The sky fade stays in every program of a frame that has it: it is a few operations a
    // pixel (the sky's colour comes from the vertex stage), and a program without it for the
    // near draws would double the programs a street needs, each a compile of 0.1-0.4 s on a
    // software GL with nothing cached. The shadow's taps cost more than its program does.
    return r.shadow ? 0u : FEAT_SHADOW_BITS;
}

}  // namespace orv
