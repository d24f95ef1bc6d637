// Objects of one mesh whose materials differ only in base colour (cars of one kind in their
// paints, people in their clothes) are drawn as one instanced call, each with its own colour;
// any other difference between the materials keeps them apart.
#include <functional>

#include "engine/render/draw_plan.h"
#include "engine/render/renderer.h"
#include "engine/scene/gather.h"
#include "tests/engine/render/gl_fixture.h"

namespace orv::test {
namespace {

// Opaque colour draws the planner makes for one box drawn with `a` and one with `b`.
size_t colour_draws(std::shared_ptr<Material> a, std::shared_ptr<Material> b) {
    auto box = make_box({1, 1, 1});
    MeshInstance ma("A", box), mb("B", box);
    ma.material_override = std::move(a);
    mb.material_override = std::move(b);
    VisibleSet set;
    for (const MeshInstance* mi : {&ma, &mb})
        set.meshes.push_back({mi, Transform(), Aabb{Vec3(-0.5f), Vec3(1.0f)}, true});
    DrawPlanner planner;
    FramePlan plan;
    planner.plan_color(set, Vec3(0, 0, 5), plan);
    return plan.opaque.size() + plan.transparent.size();
}

TEST(ColourGrouping, OnlyAColourDifferenceSharesADraw) {
    auto tex = Texture::create(1, 1, 3, {200, 100, 50}, true);
    auto tex2 = Texture::create(1, 1, 3, {200, 100, 50}, true);
    struct Case {
        const char* what;
        std::function<void(SurfaceMaterial&)> change;
        size_t draws;
    } cases[] = {
        {"nothing", [](SurfaceMaterial&) {}, 1},
        {"base colour", [](SurfaceMaterial& m) { m.albedo = Color(0.1f, 0.8f, 0.2f); }, 1},
        {"alpha of an opaque colour", [](SurfaceMaterial& m) { m.albedo.a = 0.3f; }, 1},
        {"name", [](SurfaceMaterial& m) { m.name = "other"; }, 1},
        {"roughness", [](SurfaceMaterial& m) { m.roughness = 0.5f; }, 2},
        {"metallic", [](SurfaceMaterial& m) { m.metallic = 0.2f; }, 2},
        {"specular", [](SurfaceMaterial& m) { m.specular = 0.3f; }, 2},
        {"emission on", [](SurfaceMaterial& m) { m.emission_enabled = true; }, 2},
        {"emission energy", [](SurfaceMaterial& m) { m.emission_energy = 2.0f; }, 2},
        {"emission colour", [](SurfaceMaterial& m) { m.emission = Color(1, 0, 0); }, 2},
        {"colour texture", [&](SurfaceMaterial& m) { m.albedo_texture = tex2; }, 2},
        {"normal map on", [](SurfaceMaterial& m) { m.normal_enabled = true; }, 2},
        {"normal strength", [](SurfaceMaterial& m) { m.normal_strength = 0.5f; }, 2},
        {"roughness channel",
         [](SurfaceMaterial& m) { m.roughness_channel = TextureChannel::Green; }, 2},
        {"occlusion on", [](SurfaceMaterial& m) { m.ao_enabled = true; }, 2},
        {"occlusion light affect", [](SurfaceMaterial& m) { m.ao_light_affect = 0.5f; }, 2},
        {"triplanar", [](SurfaceMaterial& m) { m.triplanar = true; }, 2},
        {"uv scale", [](SurfaceMaterial& m) { m.uv_scale = Vec3(2.0f); }, 2},
        {"uv offset", [](SurfaceMaterial& m) { m.uv_offset = Vec3(0.5f, 0, 0); }, 2},
        {"triplanar sharpness", [](SurfaceMaterial& m) { m.triplanar_sharpness = 4.0f; }, 2},
        {"filter", [](SurfaceMaterial& m) { m.filter = TextureFilter::Nearest; }, 2},
        {"unlit", [](SurfaceMaterial& m) { m.unlit = true; }, 2},
        {"both faces", [](SurfaceMaterial& m) { m.both_faces = true; }, 2},
        {"no depth write", [](SurfaceMaterial& m) { m.no_depth_write = true; }, 2},
        {"casts no shadow", [](SurfaceMaterial& m) { m.cast_shadows = false; }, 2},
        {"transparent", [](SurfaceMaterial& m) { m.transparent = true; }, 2},
    };
    for (const Case& c : cases) {
        auto base = std::make_shared<SurfaceMaterial>();
        base->albedo = Color(0.8f, 0.1f, 0.1f);
        base->albedo_texture = tex;
        auto other = base->duplicate_as<SurfaceMaterial>();
        c.change(*other);
        EXPECT_EQ(colour_draws(base, other), c.draws) << c.what;
        // Equal hashes wherever the materials are drawn as one.
        if (c.draws == 1) {
            EXPECT_EQ(hash_but_albedo(*base), hash_but_albedo(*other)) << c.what;
        }
    }
    // Transparent materials are sorted one by one: never merged, even with equal values.
    auto glass = std::make_shared<SurfaceMaterial>();
    glass->transparent = true;
    EXPECT_EQ(colour_draws(glass, glass->duplicate()), 2u);
}

using ColourGroupingGl = GlTest;

// Six unlit boxes in a row, each in its own colour: one draw call, each box in its colour,
// and the same picture as six separate draws.
TEST_F(ColourGroupingGl, BoxesInSixColoursAreOneDrawInTheirColours) {
    const Color colours[6] = {{0.9f, 0.1f, 0.1f},  {0.1f, 0.8f, 0.2f}, {0.15f, 0.2f, 0.9f},
                              {0.95f, 0.9f, 0.1f}, {0.6f, 0.2f, 0.7f}, {0.5f, 0.5f, 0.5f}};
    auto box = make_box({0.8f, 0.8f, 0.8f});
    auto build = [&](bool one_colour) {
        tree_.clear();
        Node* r = scene({0, 0, 6}, {0, 0, 0});
        auto paint = std::make_shared<SurfaceMaterial>();
        paint->unlit = true;
        for (int i = 0; i < 6; ++i) {
            auto m = paint->duplicate_as<SurfaceMaterial>();  // one material object each
            m->albedo = one_colour ? colours[0] : colours[i];
            add_mesh(r, box, m, {float(i) - 2.5f, 0, 0});
        }
    };
    auto draw_calls = [&] {
        RenderStats st;
        renderer_->stats(st);
        return st.draw_calls;
    };
    build(true);
    render();
    int64_t one_colour_calls = draw_calls();
    build(false);
    Image grouped = render();
    int64_t grouped_calls = draw_calls();
    renderer_->set_auto_instancing(false);
    Image separate = render();
    int64_t separate_calls = draw_calls();
    renderer_->set_auto_instancing(true);
    save(grouped, "colour_grouping.png");

    // Six colours cost what one does, and five calls fewer than a draw per box.
    EXPECT_EQ(grouped_calls, one_colour_calls);
    EXPECT_EQ(separate_calls - grouped_calls, 5);
    EXPECT_EQ(grouped.rgba, separate.rgba);
    // The camera looks at the row's middle: box i's centre is at its own column.
    Mat4 vp = tree_.current_camera()->view_projection(float(size_.x) / float(size_.y));
    for (int i = 0; i < 6; ++i) {
        Vec4 c = vp * Vec4(float(i) - 2.5f, 0, 0.4f, 1);
        int x = int((c.x / c.w * 0.5f + 0.5f) * float(size_.x));
        int y = int((0.5f - c.y / c.w * 0.5f) * float(size_.y));
        Vec3 got = px(grouped, x, y);
        for (int k = 0; k < 3; ++k)
            EXPECT_NEAR(got[k], colours[i].rgb()[k], 1.5f / 255.0f)
                << "box " << i << " channel " << k;
    }
}

}  // namespace
}  // namespace orv::test
