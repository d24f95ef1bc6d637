// A frame's preparation on the CPU, without a GPU: which light gets the shadow, which
// features the frame and each draw are compiled with, and when there is nothing to draw.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "engine/material/shader_material.h"
#include "engine/mesh/primitives.h"
#include "engine/render/frame_prep.h"
#include "engine/scene/camera.h"
#include "engine/scene/directional_light.h"
#include "engine/scene/environment_node.h"
#include "engine/scene/mesh_instance.h"
#include "engine/scene/tree.h"

namespace orv {
namespace {

// Prepares frames on the CPU from a small scene of one camera, one box and one environment node.
// Each test changes the scene, the environment or the settings, then calls prepare(), which
// collects what the current camera sees and turns it into a PreparedFrame for the checks. The
// visible set, planner, ambient cache and frame are members, so a second preparation in a test
// runs on what the first one left behind.
class FramePrep : public ::testing::Test {
  protected:
    void SetUp() override {
        Node* r = tree_.set_root(std::make_unique<SpatialNode>("Root"));
        auto* cam = r->emplace_child<Camera>("Camera");
        cam->set_position({0, 2, 6});
        cam->look_at({0, 0, 0});
        cam->make_current();
        auto* box = r->emplace_child<MeshInstance>("Box", make_box({1, 1, 1}));
        box->material_override = std::make_shared<SurfaceMaterial>();
        env_ = &r->emplace_child<EnvironmentNode>("Env")->environment;
    }
    // All lights made here share one direction, so only the shadow flag, energy and colour can
    // tell them apart. They join the tree in the order of the calls.
    DirectionalLight* light(const char* name, bool shadows, float energy = 1.0f) {
        auto* l = tree_.root()->emplace_child<DirectionalLight>(name);
        l->set_transform(Transform().looking_at(glm::normalize(Vec3(-0.3f, -1, -0.2f))));
        l->shadow_enabled = shadows;
        l->energy = energy;
        return l;
    }
    // Returns a reference to the one frame_, which the next call overwrites: read or copy what you
    // need before preparing again.
    const PreparedFrame& prepare(RenderSettings rs = {}, FrameCaps caps = {.max_samples = 4}) {
        Camera* cam = tree_.current_camera();
        // The aspect must match the 320 by 180 size given to prepare_frame, or culling would use a
        // frustum of another shape than the frame.
        Mat4 vp = cam->view_projection(320.0f / 180.0f);
        collect_visible(tree_.root(), set_, {.view_projection = &vp});
        prepare_frame(set_, IVec2(320, 180), rs, caps, 0.0, planner_, ambient_, frame_);
        return frame_;
    }

    SceneTree tree_;
    // Points into the Env node that tree_ owns, so it is valid only as long as that node is.
    Environment* env_ = nullptr;
    VisibleSet set_;
    DrawPlanner planner_;
    AmbientCache ambient_;
    PreparedFrame frame_;
};

TEST_F(FramePrep, TheShadowedLightGoesFirstAndGetsTheCascades) {
    // The fill is added before the sun, so tree order alone would put it first.
    DirectionalLight* fill = light("Fill", false, 0.5f);
    fill->color = Color(0.2f, 0.4f, 1.0f);
    light("Sun", true, 2.0f);
    const PreparedFrame& f = prepare();
    ASSERT_TRUE(f.draws_scene);
    EXPECT_EQ(f.lights, 2);
    EXPECT_EQ(f.shadow_light->name(), "Sun");
    // The fill's red would be 0.2 * 0.5 = 0.1, so this tells clearly which light took slot 0.
    EXPECT_FLOAT_EQ(f.values.light_color[0].r, 2.0f);  // the sun, white, energy 2
    EXPECT_EQ(f.values.counts.y, 0.0f);                // where the programs find it
    EXPECT_FALSE(f.cascades.cascades.empty());
    EXPECT_EQ(f.plan.shadow.size(), f.cascades.cascades.size());
    EXPECT_TRUE(f.frame_key.has(FEAT_SHADOWS));
    EXPECT_EQ(f.frame_key.lights, 2);
    // The sky has no shadow and no lights of its own.
    EXPECT_EQ(f.sky_key.bits & FEAT_SHADOW_BITS, 0u);
    EXPECT_EQ(f.sky_key.lights, 0);
}

TEST_F(FramePrep, FrameFeaturesFollowTheEnvironment) {
    struct Case {
        const char* what;
        std::function<void(Environment&)> set;
        SurfaceFeature feature;
    } cases[] = {
        {"fog", [](Environment& e) { e.fog_enabled = true, e.fog_density = 0.01f; }, FEAT_FOG},
        {"filmic", [](Environment& e) { e.tonemap = Tonemap::Filmic; }, FEAT_TONE_FILMIC},
        {"procedural sky", [](Environment& e) { e.background = Background::Sky; },
         FEAT_SKY_PROCEDURAL},
        {"adjustments", [](Environment& e) { e.adjustment_enabled = true; }, FEAT_ADJUST},
    };
    for (const Case& c : cases) {
        *env_ = Environment{};
        // Checked on a fresh Environment first, so that the feature found after the setter comes
        // from the setter and not from a default or the previous case.
        EXPECT_FALSE(prepare().frame_key.has(c.feature)) << c.what;
        c.set(*env_);
        EXPECT_TRUE(prepare().frame_key.has(c.feature)) << c.what;
        // Every frame feature is in the frame's scope.
        EXPECT_NE(FEAT_FRAME_BITS & c.feature, 0u) << c.what;
    }
}

TEST_F(FramePrep, DrawKeysTakeTheFrameLessWhatTheMaterialOrTheDrawCannotUse) {
    light("Sun", true);
    env_->background = Background::Sky;
    const PreparedFrame& f = prepare();
    SurfaceMaterial lit, unlit;
    unlit.unlit = true;
    ShaderKey k = draw_key(lit, f.frame_key, {});
    EXPECT_TRUE(k.has(FEAT_SHADOWS));
    EXPECT_TRUE(k.has(FEAT_SKY_FADE));
    EXPECT_EQ(k.lights, 1);
    // The frame key still carries one light and the shadow here; it is the unlit material that
    // takes both out of the draw's key.
    ShaderKey u = draw_key(unlit, f.frame_key, {});
    EXPECT_EQ(u.bits & FEAT_SHADOW_BITS, 0u);
    EXPECT_EQ(u.lights, 0);
    EXPECT_TRUE(u.has(FEAT_UNLIT));
    // A draw out of reach of the shadow leaves it out; the sky fade stays in every program.
    ShaderKey far = draw_key(lit, f.frame_key, {.drop = unreachable_features({false})});
    EXPECT_TRUE(far.has(FEAT_SKY_FADE));
    EXPECT_FALSE(far.has(FEAT_SHADOWS));
    // With the shadow in reach nothing is dropped, so the key must equal the one made without
    // options.
    EXPECT_EQ(k, draw_key(lit, f.frame_key, {.drop = unreachable_features({true})}));
    // Draw switches: one-plane triplanar only for triplanar materials.
    EXPECT_FALSE(draw_key(lit, f.frame_key, {.axis_aligned = true}).has(FEAT_TRI_AXIS));
    // Changed only after the check above, which needs the same material without triplanar to show
    // that axis_aligned alone is not enough.
    lit.triplanar = true;
    EXPECT_TRUE(draw_key(lit, f.frame_key, {.axis_aligned = true}).has(FEAT_TRI_AXIS));
    // Custom programs keep their own bodies and take no draw switches.
    ShaderMaterial custom;
    ShaderKey c = draw_key(custom, f.frame_key, {.flat_faces = true});
    EXPECT_TRUE(c.has(FEAT_CUSTOM));
    EXPECT_FALSE(c.has(FEAT_FLAT_FACES));
}

TEST_F(FramePrep, TargetsFollowTheSettingsAndWhatTheGlAllows) {
    EXPECT_TRUE(prepare().direct);
    RenderSettings half;
    half.render_scale = 0.5f;
    // f must be checked before the calls below, which prepare into the same frame. Half of 320 by
    // 180 gives the 160 by 90 expected.
    const PreparedFrame& f = prepare(half);
    EXPECT_FALSE(f.direct);
    EXPECT_EQ(f.scene_size, IVec2(160, 90));
    RenderSettings msaa;
    msaa.msaa = 8;
    // The 8 samples asked for are cut to the cap of 4. With a cap of 1 the count becomes 0 rather
    // than 1, and the frame counts as direct again.
    EXPECT_EQ(prepare(msaa, {.max_samples = 4}).samples, 4);
    EXPECT_EQ(prepare(msaa, {.max_samples = 1}).samples, 0);
    EXPECT_TRUE(prepare(msaa, {.max_samples = 1}).direct);
}

TEST_F(FramePrep, NoCameraOrOneThatIsNotFiniteDrawsNoScene) {
    // A NaN position spreads into the view-projection matrix, so culling and preparation both have
    // to cope with it.
    static_cast<SpatialNode*>(tree_.root()->find("Camera"))
        ->set_position({std::numeric_limits<float>::quiet_NaN(), 0, 0});
    EXPECT_FALSE(prepare().draws_scene);
    tree_.root()->find("Camera")->set_visible(false);
    EXPECT_FALSE(prepare().draws_scene);
}

}  // namespace
}  // namespace orv
