// The street's look: the environment, sun and cloud layer the world builds, on a long
// ground plane with a few textured boxes. Checks that the sky meets the fogged ground at
// the horizon, that the cloud program draws with the running time, and that triplanar
// textures line up across the edges of a box.
#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "engine/material/shader_material.h"
#include "engine/material/texture.h"
#include "tests/engine/render/gl_fixture.h"

namespace orv::test {
namespace {

const char* CLOUD_FUNCTIONS = R"(
float hash(vec2 q) { return fract(sin(q.x * 127.1 + q.y * 311.7) * 43758.5453); }
float vnoise(vec2 p) {
    vec2 i = floor(p);
    vec2 f = p - i;
    f = f * f * (3.0 - 2.0 * f);
    float a = hash(i), b = hash(i + vec2(1.0, 0.0)), c = hash(i + vec2(0.0, 1.0)),
          d = hash(i + vec2(1.0, 1.0));
    return mix(mix(a, b, f.x), mix(c, d, f.x), f.y);
}
)";
const char* CLOUD_FRAGMENT = R"(
    vec2 p = 60.0 * in_uv + u_time * vec2(0.0025, 0.0010);
    float c = 0.0, amp = 0.5;
    for (int k = 0; k < 4; ++k) { c += amp * vnoise(p); p *= 2.03; amp *= 0.5; }
    out_albedo = tint.rgb;
    out_alpha = smoothstep(0.42, 0.62, c) * 0.9;
)";

// A tileable checker with a thin line at its border, so seams show as broken lines.
std::shared_ptr<Texture> checker() {
    const int n = 32;
    std::vector<uint8_t> px(n * n * 3);
    for (int y = 0; y < n; ++y)
        for (int x = 0; x < n; ++x) {
            bool line = x == 0 || y == 0;
            uint8_t v = line ? 40 : (((x / 8) + (y / 8)) % 2 ? 200 : 150);
            for (int c = 0; c < 3; ++c) px[size_t((y * n + x) * 3 + c)] = v;
        }
    return Texture::create(n, n, 3, std::move(px), true, true);
}

class Look : public GlTest {
  protected:
    void SetUp() override { open(320, 180); }

    // The street's sun: its direction, shadow reach, cascades, blur, disc and biases.
    static DirectionalLight* add_street_sun(Node* r, bool shadows) {
        auto* sun = add_sun(r, Vec3(-0.7094f, -0.5f, -0.4967f), shadows);
        sun->shadow_max_distance = 45.0f;
        sun->shadow_splits = 2;
        sun->shadow_blur = 2.0f;
        sun->angular_size_deg = 1.5f;
        sun->shadow_depth_bias = 0.06f;
        sun->shadow_normal_bias = 1.2f;
        return sun;
    }

    void street_fades_into_the_sky(const char* shot);

    Node* street(bool clouds) {
        Node* r = scene({0, 1.8f, 20}, {0, 1.6f, 0}, 62.0f);
        // The player's default view distance; the cloud layer needs a longer one to be seen.
        static_cast<Camera*>(r->find("Camera"))->far = clouds ? 4000.0f : 140.0f;
        auto* env_node = r->emplace_child<EnvironmentNode>("Env");
        Environment& e = env_node->environment;
        e.background = Background::Sky;
        e.sky.top_color = Color(0.07f, 0.2f, 0.52f);
        e.sky.horizon_color = Color(0.72f, 0.8f, 0.86f);
        e.sky.sky_curve = 0.26f;
        e.sky.ground_horizon_color = Color(0.66f, 0.64f, 0.58f);
        e.sky.ground_bottom_color = Color(0.42f, 0.39f, 0.33f);
        e.sky.sun_angle_max_deg = 15.0f;
        e.sky.sun_curve = 0.08f;
        e.ambient_source = AmbientSource::Sky;
        e.ambient_energy = 0.72f;
        e.ambient_color = Color(0.45f, 0.5f, 0.58f);
        e.ambient_sky_contribution = 0.45f;
        e.tonemap = Tonemap::Filmic;
        e.exposure = 0.45f;
        e.fog_enabled = true;
        e.fog_light_color = Color(0.74f, 0.8f, 0.87f);
        e.fog_density = 0.0034f;
        e.fog_aerial_perspective = 0.45f;
        e.fog_sky_affect = 0.22f;
        e.adjustment_enabled = true;
        e.saturation = 1.07f;
        e.contrast = 1.04f;
        e.deband = true;

        auto* fill = r->emplace_child<DirectionalLight>("Fill");
        fill->set_transform(Transform().looking_at(Vec3(0.7483f, -0.4067f, 0.524f)));
        fill->color = Color(0.72f, 0.8f, 0.95f);
        fill->energy = 0.32f;
        auto* sun = add_street_sun(r, true);
        sun->color = Color(1.0f, 0.93f, 0.82f);
        sun->energy = 0.85f;

        add_mesh(r, make_plane({320, 320}), flat(Color(0.45f, 0.42f, 0.38f)), {0, 0, 0});
        auto wall = std::make_shared<SurfaceMaterial>();
        wall->albedo_texture = checker();
        wall->triplanar = true;
        wall->uv_scale = Vec3(0.5f);
        wall->roughness = 0.8f;
        add_mesh(r, make_box({4, 6, 4}), wall, {-5, 3, 4});
        add_mesh(r, make_box({3, 9, 5}), flat(Color(0.7f, 0.55f, 0.45f)), {7, 4.5f, -10});
        for (int i = 0; i < 6; ++i)
            add_mesh(r,
                     make_cylinder({.top_radius = 0.08f,
                                    .bottom_radius = 0.08f,
                                    .height = 4,
                                    .radial_segments = 8}),
                     flat(Color(0.3f, 0.32f, 0.35f), 0.5f), {3.5f, 2, 10 - i * 8.0f});
        if (clouds) {
            auto m = std::make_shared<ShaderMaterial>();
            m->name = "clouds";
            m->unlit = true;
            m->transparent = true;
            m->both_faces = true;
            m->no_depth_write = true;
            m->cast_shadows = false;
            m->functions_source = CLOUD_FUNCTIONS;
            m->fragment_source = CLOUD_FRAGMENT;
            m->set_param("tint", Color(0.96f, 0.97f, 1.0f));
            auto* layer = add_mesh(r, make_plane({6000, 6000}), m, {0, 110, 0});
            layer->shadow_casting = ShadowCasting::Off;
        }
        return r;
    }
};

TEST_F(Look, ValuesInUniformsDrawTheSamePictureAsValuesAsInputs) {
    // GLs without room for the lights, material and frame values as flat inputs keep them in
    // uniforms: the same street, with both lights, the shadow, fog and clouds, must come out
    // the same.
    street(true);
    ASSERT_TRUE(renderer_->values_as_inputs()) << "this GL keeps the values in uniforms";
    Image inputs = render();
    renderer_ = std::make_unique<GlRenderer>();
    renderer_->set_values_as_inputs(false);
    ASSERT_TRUE(renderer_->init(size_));
    EXPECT_FALSE(renderer_->values_as_inputs());
    Image uniforms = render();
    ASSERT_EQ(inputs.rgba.size(), uniforms.rgba.size());
    int worst = 0;
    for (size_t i = 0; i < inputs.rgba.size(); ++i)
        worst = std::max(worst, std::abs(int(inputs.rgba[i]) - int(uniforms.rgba[i])));
    EXPECT_LE(worst, 1);
    // And the picture is the lit street, not an empty frame.
    EXPECT_GT(px(inputs, size_.x / 2, size_.y - 10).x, 0.05f);
}

TEST_F(Look, StreetFadesIntoTheSkyWhereTheViewEnds) {
    // With the fog and without it: the fade's sky colour does not lean on the fog's.
    for (bool fog : {true, false}) {
        SCOPED_TRACE(fog ? "fog" : "no fog");
        tree_.clear();
        street(false);
        static_cast<EnvironmentNode*>(tree_.root()->find("Env"))->environment.fog_enabled = fog;
        street_fades_into_the_sky(fog ? "look.png" : "look_no_fog.png");
    }
}

void Look::street_fades_into_the_sky(const char* shot) {
    Image img = render();
    save(img, shot);
    auto* cam = static_cast<Camera*>(tree_.root()->find("Camera"));
    // Ground just inside the far distance, and the sky's own ground band just beyond it:
    // no hard line where the street is clipped.
    auto row_at = [&](float dist) {
        Vec3 fwd = cam->forward();
        Vec3 p = cam->global_position() + glm::normalize(Vec3(fwd.x, 0, fwd.z)) * dist;
        p.y = 0;
        Vec3 ndc = cam->world_to_ndc(p, 320.0f / 180.0f);
        return int(std::floor((0.5f - ndc.y * 0.5f) * 180.0f));
    };
    int near_row = row_at(133.0f), beyond_row = row_at(400.0f);
    ASSERT_GT(near_row, beyond_row);
    Vec3 ground = px(img, 160, near_row), beyond = px(img, 160, beyond_row);
    EXPECT_LT(glm::length(ground - beyond), 0.08f)
        << fmt_vec3(ground) << " vs " << fmt_vec3(beyond);
    // And the street itself is drawn nearer by, not only the sky.
    Vec3 near_ground = px(img, 160, row_at(25.0f));
    EXPECT_GT(glm::length(near_ground - beyond), 0.05f)
        << fmt_vec3(near_ground) << " vs " << fmt_vec3(beyond);
    // The zenith is bluer than the sky at the horizon.
    Vec3 top = px(img, 160, 0), horizon = px(img, 160, beyond_row - 3);
    EXPECT_GT(top.b - top.r, horizon.b - horizon.r);
}

TEST_F(Look, CloudLayerDrawsAndDriftsWithTheRunningTime) {
    street(true);
    Image a = render();
    save(a, "look_clouds.png");
    tree_.process_frame(4000.0);  // 4000 s of drift: 10 m along u
    Image b = render();
    tree_.clear();
    street(false);
    static_cast<Camera*>(tree_.root()->find("Camera"))->far = 4000.0f;
    Image clear = render();
    int cloudy = 0, moved = 0;
    for (int y = 0; y < 40; ++y)
        for (int x = 0; x < 320; ++x) {
            cloudy += glm::length(px(a, x, y) - px(clear, x, y)) > 0.05f;
            moved += glm::length(px(a, x, y) - px(b, x, y)) > 0.05f;
        }
    EXPECT_GT(cloudy, 200);
    EXPECT_GT(moved, 100);
}

TEST_F(Look, SkyDrawsItsSunTowardTheSunNotTheFill) {
    // The fill light comes first among the lights (the world adds it before the sun): the
    // disc and glow still belong to the sun, the shadowed light or, without shadows, the
    // brighter one.
    const Vec3 to_sun(0.7094f, 0.5f, 0.4967f), to_fill(-0.7483f, 0.4067f, -0.524f);
    for (bool shadows : {true, false}) {
        auto centre_luma = [&](const Vec3& dir) {
            street(false);
            auto* sun = static_cast<DirectionalLight*>(tree_.root()->find("Sun"));
            sun->shadow_enabled = shadows;
            auto* cam = static_cast<Camera*>(tree_.root()->find("Camera"));
            cam->look_at(cam->global_position() + dir);
            Image img = render();
            save(img, std::string("sky_sun_") + (shadows ? "shadowed" : "plain") + ".png");
            tree_.clear();
            return luma(img, size_.x / 2, size_.y / 2);
        };
        float at_sun = centre_luma(to_sun), at_fill = centre_luma(to_fill);
        EXPECT_GT(at_sun, 0.97f) << "shadows " << shadows;
        EXPECT_LT(at_fill, at_sun - 0.15f) << "shadows " << shadows;
    }
}

TEST_F(Look, ThinSunlitPartsTakeNoShadowOfTheirOwn) {
    // A shop front's small parts, lit by the street's sun from 3.5 m away: a stall riser
    // 0.12 m deep, a door 0.1 m deep in a frame, a plinth strip 0.03 m thick. Drawn with
    // the sun's shadow their sunlit faces look as they do without it.
    auto draw = [&](bool shadows) {
        Node* r = scene({3.5f, 1.2f, -2.5f}, {0.0f, 0.6f, 0.0f}, 50.0f);
        add_street_sun(r, shadows);
        add_mesh(r, make_plane({60, 60}), flat(Color(0.45f, 0.42f, 0.38f)), {0, 0, 0});
        add_mesh(r, make_box({0.4f, 4.0f, 12.0f}), flat(Color(0.5f, 0.5f, 0.55f)),
                 {-0.2f, 2.0f, 0});  // wall
        add_mesh(r, make_box({0.12f, 0.5f, 8.0f}), flat(Color(0.8f, 0.7f, 0.5f)),
                 {0.06f, 0.25f, 0});  // riser
        add_mesh(r, make_box({0.1f, 2.25f, 1.1f}), flat(Color(0.5f, 0.7f, 0.6f)),
                 {0.05f, 1.125f, 1.5f});  // door
        add_mesh(r, make_box({0.03f, 0.42f, 8.0f}), flat(Color(0.3f, 0.3f, 0.28f)),
                 {0.135f, 0.7f, -3.0f});  // strip
        Image img = render();
        save(img, shadows ? "thin_parts_shadowed.png" : "thin_parts.png");
        tree_.clear();
        return img;
    };
    Image lit = draw(false), shadowed = draw(true);
    int samples = 0, darker = 0;
    for (int y = 0; y < size_.y; ++y)
        for (int x = 0; x < size_.x; ++x) {
            if (luma(lit, x, y) < 0.3f) continue;  // faces away from the sun
            ++samples;
            darker += luma(lit, x, y) - luma(shadowed, x, y) > 0.06f;
        }
    ASSERT_GT(samples, 1000);
    EXPECT_LT(darker, samples / 50) << darker << " of " << samples << " sunlit pixels darker";
}

TEST_F(Look, TriplanarTexturesLineUpAcrossABoxEdge) {
    // A textured box seen corner-on: the texture's rows continue across the vertical
    // edge (same world height on both faces), so the rows of a column just left of the
    // edge and just right of it rise and fall together.
    Node* r = scene({6, 1.5f, 6}, {0, 1.5f, 0}, 50.0f);
    auto m = std::make_shared<SurfaceMaterial>();
    m->albedo_texture = checker();
    m->triplanar = true;
    m->unlit = true;
    m->uv_scale = Vec3(0.5f);
    add_mesh(r, make_box({3, 3, 3}), m, {0, 1.5f, 0});
    Image img = render();
    save(img, "triplanar.png");
    int agree = 0, total = 0;
    for (int y = 60; y < 130; ++y) {
        float l = luma(img, 157, y), rr = luma(img, 163, y);
        float l2 = luma(img, 157, y + 1), r2 = luma(img, 163, y + 1);
        if (std::abs(l - l2) > 0.1f || std::abs(rr - r2) > 0.1f) {
            ++total;
            agree += (l - l2) * (rr - r2) > 0.0f;
        }
    }
    ASSERT_GT(total, 4);
    EXPECT_GE(agree * 10, total * 8);
}

TEST_F(Look, OnePlaneTriplanarMatchesTheBlendOnAxisFaces) {
    // A box along the axes takes the one-plane triplanar path; the same box with one
    // zero-area triangle whose normal is tilted must take the three-plane blend. Both
    // draw the same picture: on faces along an axis the blend is that one plane.
    auto normal_map = [] {
        const int n = 32;
        std::vector<uint8_t> px(n * n * 3);
        for (int y = 0; y < n; ++y)
            for (int x = 0; x < n; ++x) {
                px[size_t((y * n + x) * 3 + 0)] = uint8_t(128 + 60 * ((x / 4) % 2 ? 1 : -1));
                px[size_t((y * n + x) * 3 + 1)] = uint8_t(128 + 40 * ((y / 4) % 2 ? 1 : -1));
                px[size_t((y * n + x) * 3 + 2)] = 230;
            }
        return Texture::create(n, n, 3, std::move(px), false, true);
    };
    auto draw = [&](bool tilted) {
        Node* r = scene({5, 3.5f, 6}, {0, 1.0f, 0}, 55.0f);
        add_sun(r, glm::normalize(Vec3(-0.4f, -1.0f, -0.6f)), false);
        auto m = std::make_shared<SurfaceMaterial>();
        m->albedo_texture = checker();
        m->normal_enabled = true;
        m->normal_texture = normal_map();
        m->triplanar = true;
        m->uv_scale = Vec3(0.7f);
        m->roughness = 0.6f;
        auto box = make_box({3, 2, 2.5f});
        if (tilted) {
            Surface& sf = box->edit_surface(0);
            uint32_t k = uint32_t(sf.positions.size());
            for (int i = 0; i < 3; ++i) {
                sf.positions.push_back(Vec3(0.0f));
                sf.normals.push_back(glm::normalize(Vec3(1, 1, 0)));
                if (!sf.uvs.empty()) sf.uvs.push_back(Vec2(0.0f));
                if (!sf.tangents.empty()) sf.tangents.push_back(Vec4(1, 0, 0, 1));
                if (!sf.indices.empty()) sf.indices.push_back(k + uint32_t(i));
            }
        }
        // A quarter turn keeps the faces on the axes.
        add_mesh(r, box, m, {0, 1, 0})->set_rotation_euler({0, float(PI / 2), 0});
        return render();
    };
    Image one = draw(false), blend = draw(true);
    save(one, "triplanar_one_plane.png");
    save(blend, "triplanar_blend.png");
    int textured = 0, differ = 0;
    for (int y = 0; y < one.height; ++y)
        for (int x = 0; x < one.width; ++x) {
            float d = glm::length(px(one, x, y) - px(blend, x, y));
            differ += d > 3.0f / 255.0f;
            textured += std::abs(luma(one, x, y) - luma(one, std::max(x - 1, 0), y)) > 0.05f;
        }
    EXPECT_GT(textured, 200);  // the box is in view and its texture shows
    EXPECT_LE(differ, one.width * one.height / 1000);
}

}  // namespace
}  // namespace orv::test
