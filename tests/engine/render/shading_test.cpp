// Pictures of small scenes, checked by their properties: shadows, fog, sky, render scale,
// multisampling and instancing.
#include <algorithm>
#include <cmath>

#include "engine/material/texture.h"
#include "engine/render/sky_model.h"
#include "engine/scene/instanced_batch.h"
#include "tests/engine/render/gl_fixture.h"

namespace orv::test {
namespace {

using Shadows = GlTest;

// Screen position of a world point.
IVec2 to_pixel(const Camera& cam, IVec2 size, const Vec3& p) {
    Vec3 ndc = cam.world_to_ndc(p, float(size.x) / float(size.y));
    return IVec2(int((ndc.x * 0.5f + 0.5f) * float(size.x)),
                 int((0.5f - ndc.y * 0.5f) * float(size.y)));
}

// A box stands on a plane at `box_z` along the view, seen from high up; the sun travels
// toward -x at 45 degrees, so the shadow lies beside the box on its -x side. Boxes grow with
// distance so the shadow covers a few pixels in every cascade.
struct ShadowCase {
    int splits;
    float box_z;  // distance ahead of the camera along -z
    // Filter: the programs are built for each of these, so each one is drawn here.
    float blur = 1.0f;
    float light_size_deg = 0.0f;
    bool blend = false;
};

TEST_F(Shadows, BoxShadowIsDarkerThanThePlaneBesideItForEverySplitCount) {
    const ShadowCase cases[] = {{1, 6.0f},
                                {2, 5.0f},
                                {2, 30.0f},
                                {4, 5.0f},
                                {4, 9.0f},
                                {4, 20.0f},
                                {4, 45.0f},
                                {1, 6.0f, 3.0f},
                                {2, 5.0f, 1.0f, 0.0f, true},
                                {2, 30.0f, 2.0f, 1.5f, false},
                                {4, 9.0f, 1.0f, 0.0f, true},
                                {4, 20.0f, 2.0f, 1.5f, true}};
    for (const ShadowCase& c : cases) {
        float size = std::max(1.0f, c.box_z / 8.0f);
        Node* r = scene({0, c.box_z * 0.7f, 0}, {0, 0, -c.box_z}, 50.0f);
        auto* cam = static_cast<Camera*>(r->find("Camera"));
        add_mesh(r, make_plane({300, 300}), flat(Color(0.8f, 0.8f, 0.8f)), {0, 0, -50});
        add_mesh(r, make_box(Vec3(size)), flat(Color(0.8f, 0.3f, 0.2f)),
                 {0, size * 0.5f, -c.box_z});
        auto* sun = add_sun(r, glm::normalize(Vec3(-1.0f, -1.0f, 0.0f)), true);
        sun->shadow_splits = c.splits;
        sun->shadow_max_distance = 70.0f;
        sun->shadow_blur = c.blur;
        sun->angular_size_deg = c.light_size_deg;
        sun->blend_splits = c.blend;
        auto* env = r->emplace_child<EnvironmentNode>("Env");
        env->environment.ambient_source = AmbientSource::Color;
        env->environment.ambient_color = Color(0.5f, 0.5f, 0.5f);
        env->environment.ambient_energy = 0.3f;
        Image img = render();
        save(img, strprintf("shadow_%d_%d_%d.png", c.splits, int(c.box_z), int(&c - cases)));
        IVec2 shade = to_pixel(*cam, size_, {-size * 1.0f, 0.0f, -c.box_z});
        IVec2 lit = to_pixel(*cam, size_, {size * 1.5f, 0.0f, -c.box_z});
        float in_shadow = mean_luma(img, shade.x - 1, shade.y - 1, shade.x + 2, shade.y + 2);
        float beside = mean_luma(img, lit.x - 1, lit.y - 1, lit.x + 2, lit.y + 2);
        EXPECT_LT(in_shadow, beside * 0.75f)
            << "case " << (&c - cases) << ": splits " << c.splits << " at " << c.box_z;
        tree_.clear();
    }
}

using Fog = GlTest;

// A grey wall far away under flat light: fog pulls it toward the fog colour, more with
// more density, whether the fog is brighter or darker than the wall.
TEST_F(Fog, FarPixelsMoveTowardTheFogColourAndMoreWithDensity) {
    struct FogCase {
        Color fog;
        bool lighter;
    };
    for (const FogCase& fc : {FogCase{Color(1, 1, 1), true}, FogCase{Color(0, 0, 0), false}}) {
        float last = -1.0f;
        for (float density : {0.0f, 0.01f, 0.04f}) {
            Node* r = scene({0, 1, 0}, {0, 1, -60}, 40.0f);
            auto* wall =
                add_mesh(r, make_box({200, 60, 1}), flat(Color(0.5f, 0.5f, 0.5f)), {0, 0, -60});
            wall->shadow_casting = ShadowCasting::Off;
            auto* env = r->emplace_child<EnvironmentNode>("Env");
            Environment& e = env->environment;
            e.ambient_source = AmbientSource::Color;
            e.ambient_color = Color(1, 1, 1);
            e.fog_enabled = density > 0.0f;
            e.fog_density = density;
            e.fog_light_color = fc.fog;
            Image img = render();
            float l = mean_luma(img, 70, 50, 90, 70);
            if (last >= 0.0f) {
                if (fc.lighter)
                    EXPECT_GT(l, last + 0.02f) << "density " << density;
                else
                    EXPECT_LT(l, last - 0.02f) << "density " << density;
            }
            last = l;
            tree_.clear();
        }
    }
}

using Sky = GlTest;

TEST_F(Sky, ProceduralZenithIsBluerThanTheHorizonAndMatchesTheCpuModel) {
    // Looking up at 45 degrees: the top rows see near the zenith, the bottom rows the
    // horizon.
    Node* r = scene({0, 0, 0}, {0, 1, -1}, 90.0f);
    auto* env = r->emplace_child<EnvironmentNode>("Env");
    Environment& e = env->environment;
    e.background = Background::Sky;
    e.sky.top_color = Color(0.07f, 0.2f, 0.52f);
    e.sky.horizon_color = Color(0.72f, 0.8f, 0.86f);
    e.sky.sky_curve = 0.26f;
    Image img = render();
    save(img, "sky.png");
    Vec3 top = px(img, 80, 2), low = px(img, 80, 117);
    auto blueness = [](Vec3 c) { return c.b / (c.r + c.g + c.b); };
    EXPECT_GT(blueness(top), blueness(low) + 0.1f);
    EXPECT_LT(top.r, low.r);
    // The shader and the CPU model (used for ambient light) agree on the zenith's order of
    // channels.
    SkyModel m = SkyModel::from(e, Vec3(0.0f), Vec3(0.0f), 0.0f);
    Vec3 up = m.radiance({0, 1, 0});
    EXPECT_GT(up.b, up.r);
}

using Targets = GlTest;

TEST_F(Targets, RenderScaleHalvesThe3DPictureButNotTheOutput) {
    Node* r = scene({0, 2, 4}, {0, 0, 0});
    add_mesh(r, make_box({1, 1, 1}), flat(Color(0.9f, 0.9f, 0.9f)), {0, 0.5f, 0});
    add_sun(r, glm::normalize(Vec3(-0.3f, -1, -0.4f)), false);
    Image full = render();
    EXPECT_EQ(renderer_->scene_target_size(), size_);
    render_settings().render_scale = 0.5f;
    Image half = render();
    EXPECT_EQ(renderer_->scene_target_size(), size_ / 2);
    EXPECT_EQ(half.width, size_.x);
    EXPECT_EQ(half.height, size_.y);
    // Scaled up from half size: the same picture, with softer edges.
    int changed = 0;
    for (size_t i = 0; i < full.rgba.size(); ++i) changed += full.rgba[i] != half.rgba[i];
    EXPECT_GT(changed, 100);
    // The box is still in the middle.
    EXPECT_NEAR(luma(half, 80, 60), luma(full, 80, 60), 0.08f);
}

TEST_F(Targets, FourSamplesSmoothAHardEdge) {
    // A white box edge-on against black: without samples each pixel is black or white;
    // with four, the edge gets in-between greys.
    auto greys = [](const Image& img) {
        int n = 0;
        for (int y = 0; y < img.height; ++y)
            for (int x = 0; x < img.width; ++x) {
                float l = luma(img, x, y);
                n += l > 0.1f && l < 0.9f;
            }
        return n;
    };
    Node* r = scene({0, 0, 5}, {0, 0, 0});
    auto* box = add_mesh(r, make_box({2, 2, 2}), nullptr, {0, 0, 0});
    auto m = std::make_shared<SurfaceMaterial>();
    m->unlit = true;
    box->material_override = m;
    box->set_rotation_euler({0, 0, 0.3f});
    auto* env = r->emplace_child<EnvironmentNode>("Env");
    env->environment.background_color = Color(0, 0, 0);
    Image hard = render();
    render_settings().msaa = 4;
    Image smooth = render();
    save(hard, "msaa0.png");
    save(smooth, "msaa4.png");
    EXPECT_GT(greys(smooth), greys(hard) + 20);
}

using Instancing = GlTest;

// A row of 40 posts on a plane: as separate objects grouped automatically, as separate
// draws, and as one instanced batch. Same picture, and grouping saves draw calls.
TEST_F(Instancing, BatchesAndGroupingDrawTheSamePictureWithFewerCalls) {
    auto post = make_cylinder(
        {.top_radius = 0.1f, .bottom_radius = 0.1f, .height = 1.5f, .radial_segments = 8});
    auto post_mat = flat(Color(0.3f, 0.3f, 0.35f));
    auto ground = make_plane({40, 40});
    auto ground_mat = flat(Color(0.6f, 0.6f, 0.5f));
    auto build = [&](bool batch) {
        Node* r = scene({0, 3, 8}, {0, 0, -6});
        add_mesh(r, ground, ground_mat, {0, 0, 0});
        add_sun(r, glm::normalize(Vec3(-0.5f, -1, -0.3f)), true);
        if (batch) {
            auto* b = r->emplace_child<InstancedBatch>("Posts", post);
            b->material_override = post_mat;
            for (int i = 0; i < 40; ++i)
                b->add_instance(
                    Transform::translated({float(i % 8) - 3.5f, 0.75f, -float(i / 8) * 3}));
        } else {
            for (int i = 0; i < 40; ++i)
                add_mesh(r, post, post_mat, {float(i % 8) - 3.5f, 0.75f, -float(i / 8) * 3});
        }
    };
    build(false);
    Image grouped = render();
    int64_t grouped_calls = tree_.stats().draw_calls;
    RenderStats st;
    renderer_->stats(st);
    grouped_calls = st.draw_calls;
    EXPECT_EQ(st.objects, 41);

    renderer_->set_auto_instancing(false);
    Image separate = render();
    renderer_->stats(st);
    int64_t separate_calls = st.draw_calls;
    renderer_->set_auto_instancing(true);
    tree_.clear();

    build(true);
    Image batched = render();
    renderer_->stats(st);
    int64_t batch_calls = st.draw_calls;

    EXPECT_LT(grouped_calls + 60, separate_calls);
    EXPECT_EQ(batch_calls, grouped_calls);
    int differ = 0;
    for (size_t i = 0; i < grouped.rgba.size(); ++i) {
        differ += std::abs(int(grouped.rgba[i]) - int(separate.rgba[i])) > 2;
        differ += std::abs(int(grouped.rgba[i]) - int(batched.rgba[i])) > 2;
    }
    EXPECT_EQ(differ, 0);
}

}  // namespace
}  // namespace orv::test

namespace orv::test {
namespace {

using Surfaces = GlTest;

// Two half-transparent quads, added far one last: sorted back to front, the near one's
// colour dominates where they overlap, whatever the order in the tree.
TEST_F(Surfaces, TransparentSurfacesBlendBackToFront) {
    for (bool near_first : {true, false}) {
        Node* r = scene({0, 0, 5}, {0, 0, 0});
        auto env = r->emplace_child<EnvironmentNode>("Env");
        env->environment.background_color = Color(0, 0, 0);
        auto glass = [](Color c) {
            auto m = std::make_shared<SurfaceMaterial>();
            m->albedo = c;
            m->unlit = true;
            m->transparent = true;
            return m;
        };
        auto quad = make_box({2, 2, 0.01f});
        auto red = glass(Color(1, 0, 0, 0.6f)), blue = glass(Color(0, 0, 1, 0.6f));
        if (near_first) {
            add_mesh(r, quad, red, {0, 0, 1});
            add_mesh(r, quad, blue, {0, 0, -1});
        } else {
            add_mesh(r, quad, blue, {0, 0, -1});
            add_mesh(r, quad, red, {0, 0, 1});
        }
        Image img = render();
        Vec3 c = px(img, 80, 60);
        EXPECT_GT(c.r, c.b + 0.2f) << "near first: " << near_first;
        tree_.clear();
    }
}

TEST_F(Surfaces, PanoramaSkyShowsTheImageAndLightsTheScene) {
    // An image blue in its upper half and orange below: the sky above is blue, and an
    // unshadowed white ball is bluer on top than underneath.
    const int w = 64, h = 32;
    std::vector<uint8_t> px_(w * h * 3);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            uint8_t* p = &px_[size_t((y * w + x) * 3)];
            p[0] = y < h / 2 ? 40 : 230;
            p[1] = y < h / 2 ? 90 : 120;
            p[2] = y < h / 2 ? 230 : 40;
        }
    Node* r = scene({0, 0, 4}, {0, 0, 0}, 70.0f);
    auto* env = r->emplace_child<EnvironmentNode>("Env");
    env->environment.background = Background::Panorama;
    env->environment.panorama.texture = Texture::create(w, h, 3, std::move(px_), true, true);
    env->environment.ambient_source = AmbientSource::Sky;
    env->environment.ambient_sky_contribution = 1.0f;
    add_mesh(r, make_sphere({.radius = 1.0f, .height = 2.0f, .radial_segments = 24, .rings = 12}),
             flat(Color(1, 1, 1)), {0, 0, 0});
    Image img = render();
    save(img, "panorama.png");
    Vec3 sky = px(img, 80, 2), top = px(img, 80, 36), bottom = px(img, 80, 84);
    EXPECT_GT(sky.b, sky.r + 0.3f);
    EXPECT_GT(top.b - top.r, bottom.b - bottom.r + 0.1f);
}

using Filtering = GlTest;

TEST_F(Filtering, AnisotropicColourKeepsStripesAlongTheViewThatTrilinearBlurs) {
    // A ground of stripes that run away from the eye (2 texels black, 2 white, 0.25 m a
    // period), seen from a metre up: ahead the pixels' footprints are four to eight times
    // longer along the view than across it. A trilinear fetch takes the level of the long
    // side and greys the stripes; the anisotropic colour filter keeps them, and both keep the
    // same average brightness.
    const int tw = 32;
    std::vector<uint8_t> texels(size_t(tw * tw * 3));
    for (int y = 0; y < tw; ++y)
        for (int x = 0; x < tw; ++x)
            for (int c = 0; c < 3; ++c) texels[size_t((y * tw + x) * 3 + c)] = x % 4 < 2 ? 20 : 235;
    auto stripes = Texture::create(tw, tw, 3, std::move(texels), true, true);
    ASSERT_TRUE(stripes);
    auto draw = [&](TextureFilter filter) {
        tree_.clear();
        Node* r = scene({0, 1, 0}, {0, 0, -40}, 60.0f);
        auto m = flat(Color(1, 1, 1));
        m->unlit = true;
        m->albedo_texture = stripes;
        m->filter = filter;
        m->uv_scale = Vec3(100.0f);  // a 200 m plane: 2 m a repeat, 8 cm a texel
        add_mesh(r, make_plane({200, 200}), m, {0, 0, 0});
        return render();
    };
    Image aniso = draw(TextureFilter::Anisotropic);
    Image tri = draw(TextureFilter::LinearMipmap);
    save(aniso, "filter_aniso.png");
    save(tri, "filter_trilinear.png");
    // Spread of the luminance along row y, over x in [x0, x1).
    auto row_spread = [](const Image& img, int y, int x0, int x1) {
        float lo = 1.0f, hi = 0.0f;
        for (int x = x0; x < x1; ++x) {
            lo = std::min(lo, luma(img, x, y));
            hi = std::max(hi, luma(img, x, y));
        }
        return hi - lo;
    };
    // Mean light along the row: the output is display-encoded, so it is decoded first (a
    // blurred stripe is the mean of the light, not of the encoded values).
    auto light = [](const Image& img, int y, int x0, int x1) {
        double sum = 0.0;
        for (int x = x0; x < x1; ++x) sum += std::pow(double(luma(img, x, y)), 2.2);
        return float(sum / (x1 - x0));
    };
    auto* cam = static_cast<Camera*>(tree_.root()->find("Camera"));
    for (float ahead : {4.0f, 6.0f, 8.0f}) {
        int y = to_pixel(*cam, size_, {0, 0, -ahead}).y;
        int x0 = size_.x / 2 - 30, x1 = size_.x / 2 + 30;
        float a = row_spread(aniso, y, x0, x1), t = row_spread(tri, y, x0, x1);
        EXPECT_GT(a, 0.3f) << "at " << ahead << " m";
        EXPECT_GT(a, 2.0f * t) << "at " << ahead << " m";
        EXPECT_NEAR(light(aniso, y, x0, x1), light(tri, y, x0, x1), 0.05f)
            << "at " << ahead << " m";
    }
}

}  // namespace
}  // namespace orv::test
