// Stages 1 to 3: the environment both sky variants leave, the variables that tune it, the
// cloud layer and the two lights with their log lines.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>

#include "engine/core/log.h"
#include "engine/io/paths.h"
#include "engine/io/resource_cache.h"
#include "engine/material/shader_material.h"
#include "engine/scene/directional_light.h"
#include "engine/scene/environment_node.h"
#include "engine/scene/mesh_instance.h"
#include "engine/scene/tree.h"
#include "game/world.h"

namespace orv {
namespace {

// Switches unset before and after each test, so a value from the shell or from an earlier case
// cannot change the expected numbers. A test that sets a further variable has to add it here.
const char* const SKY_VARS[] = {"SKYPHOTO", "AMB", "EXP", "SUN", "NOSHADOW", "STAGED", "NOCAR"};

// Keeps one staged World as the root of the tree and lets each test run the stages by hand. SetUp
// already makes a World, so a test that sets a variable or the resource root afterwards must call
// remake_world() before it runs a stage.
class SkyStages : public ::testing::Test {
  protected:
    void SetUp() override {
        for (const char* v : SKY_VARS) unsetenv(v);
        remake_world();
    }
    // A new World, which reads the switches as the environment holds them now.
    void remake_world() {
        // The old World goes before the cache is cleared and the new one is made. From here until
        // set_root() returns, the world pointer is stale. Clearing the cache matters to the
        // fallback test, which asks for the same photo path under another root.
        tree.clear();
        clear_resource_cache();
        auto w = std::make_unique<World>();
        // Set before the World enters the tree, so that entry builds nothing of the sky by itself.
        // CloudLayer relies on this when it expects a single child after stage 2.
        w->staged = true;
        // The tree owns the World. The pointer kept here is borrowed and ends with the next
        // tree.clear().
        world = static_cast<World*>(tree.set_root(std::move(w)));
    }
    // Also called in the middle of a test by the loops over cases, so it must be fit to run more
    // than once. It resets the resource root too, which SetUp does not.
    void TearDown() override {
        tree.clear();
        for (const char* v : SKY_VARS) unsetenv(v);
        set_resource_root("");
    }
    // Runs stages 1 to 3 and hands back what they wrote to standard error.
    std::string build_sky() {
        // Googletest allows one capture of standard error at a time, so a caller must not have its
        // own open here.
        testing::internal::CaptureStderr();
        for (int i = 1; i <= 3; ++i) world->_run_stage(i);
        return testing::internal::GetCapturedStderr();
    }
    std::vector<DirectionalLight*> lights() const {
        std::vector<DirectionalLight*> out;
        // Looks at direct children in child order, so index 0 is the light that was added first.
        for (const auto& c : world->children())
            if (auto* l = dynamic_cast<DirectionalLight*>(c.get())) out.push_back(l);
        return out;
    }

    SceneTree tree;
    World* world = nullptr;
};

// The default tolerance suits directions written to four decimals. The cloud test passes 1e-2
// because floats near 3000 lie about 0.00024 apart, which 1e-4 could not allow for.
void expect_vec(const Vec3& v, float x, float y, float z, float tol = 1e-4f) {
    EXPECT_NEAR(v.x, x, tol);
    EXPECT_NEAR(v.y, y, tol);
    EXPECT_NEAR(v.z, z, tol);
}

// The values both sky variants share.
void expect_common_environment(const Environment& e) {
    EXPECT_EQ(e.ambient_source, AmbientSource::Sky);
    // This value and the exposure below hold while AMB and EXP are unset, so the tuning test
    // checks its own numbers instead of calling this.
    EXPECT_FLOAT_EQ(e.ambient_energy, 0.72f);
    EXPECT_EQ(e.ambient_color, Color(0.45f, 0.5f, 0.58f));
    EXPECT_FLOAT_EQ(e.ambient_sky_contribution, 0.45f);
    EXPECT_EQ(e.tonemap, Tonemap::Filmic);
    EXPECT_FLOAT_EQ(e.exposure, 0.45f);
    EXPECT_FALSE(e.ssao_enabled);
    EXPECT_TRUE(e.fog_enabled);
    EXPECT_EQ(e.fog_light_color, Color(0.74f, 0.8f, 0.87f));
    EXPECT_FLOAT_EQ(e.fog_density, 0.0034f);
    EXPECT_FLOAT_EQ(e.fog_aerial_perspective, 0.45f);
    EXPECT_FLOAT_EQ(e.fog_sky_affect, 0.22f);
    EXPECT_TRUE(e.adjustment_enabled);
    EXPECT_FLOAT_EQ(e.saturation, 1.07f);
    EXPECT_FLOAT_EQ(e.contrast, 1.04f);
}

TEST_F(SkyStages, DefaultsProceduralSkyAndLightsInOrder) {
    std::string err = build_sky();
    // The whole text is compared, so one extra line from stages 1 to 3, such as a warning, fails
    // the test.
    EXPECT_EQ(err,
              "[rig] ssao=false ssao_int=2.4 ambient=0.72 exposure=0.45 envAMB= envEXP=\n"
              "[rig] sun energy=0.85 env=\n");
    ASSERT_NE(world->env_node, nullptr);
    EXPECT_EQ(world->env_node->parent(), world);
    const Environment& e = world->env_node->environment;
    expect_common_environment(e);
    EXPECT_EQ(e.background, Background::Sky);
    EXPECT_EQ(e.sky.top_color, Color(0.07f, 0.2f, 0.52f));
    EXPECT_EQ(e.sky.horizon_color, Color(0.72f, 0.8f, 0.86f));
    EXPECT_FLOAT_EQ(e.sky.sky_curve, 0.26f);
    EXPECT_EQ(e.sky.ground_horizon_color, Color(0.66f, 0.64f, 0.58f));
    EXPECT_EQ(e.sky.ground_bottom_color, Color(0.42f, 0.39f, 0.33f));
    EXPECT_FLOAT_EQ(e.sky.sun_angle_max_deg, 15.0f);
    EXPECT_FLOAT_EQ(e.sky.sun_curve, 0.08f);
    // The occlusion values are set although the effect is off, and the intensity appears in the
    // log line as ssao_int.
    EXPECT_FLOAT_EQ(e.ssao_radius, 1.1f);
    EXPECT_FLOAT_EQ(e.ssao_intensity, 2.4f);
    EXPECT_FLOAT_EQ(e.ssao_power, 1.6f);

    // Fill first, then the sun: the sun is the last directional light.
    std::vector<DirectionalLight*> l = lights();
    ASSERT_EQ(l.size(), 2u);
    DirectionalLight* fill = l[0];
    DirectionalLight* sun = l[1];
    EXPECT_EQ(world->sun_node, sun);
    // Both are unit vectors. The sun's y of -0.5 means it shines down at 30 degrees; the fill's
    // -0.4067 is about 24 degrees, with x and z of opposite sign, so it lights the other side.
    expect_vec(sun->direction(), -0.7094f, -0.5f, -0.4967f);
    expect_vec(fill->direction(), 0.7483f, -0.4067f, 0.524f);
    EXPECT_EQ(sun->color, Color(1.0f, 0.93f, 0.82f));
    EXPECT_FLOAT_EQ(sun->energy, 0.85f);
    EXPECT_TRUE(sun->shadow_enabled);
    EXPECT_FLOAT_EQ(sun->shadow_max_distance, 45.0f);
    EXPECT_EQ(sun->split_count(), 2);
    EXPECT_FLOAT_EQ(sun->shadow_blur, 2.0f);
    EXPECT_FLOAT_EQ(sun->angular_size_deg, 1.5f);
    EXPECT_FLOAT_EQ(sun->shadow_depth_bias, 0.06f);
    EXPECT_FLOAT_EQ(sun->shadow_normal_bias, 1.2f);
    EXPECT_EQ(fill->color, Color(0.72f, 0.8f, 0.95f));
    EXPECT_FLOAT_EQ(fill->energy, 0.32f);
    EXPECT_FALSE(fill->shadow_enabled);
}

// Each row sets one variable and checks that the others stay at their defaults. Text is read as
// its leading number: "0.8x" gives 0.8 and "bright" gives 0, while an empty value keeps the
// default. The log repeats the raw text. NOSHADOW takes effect for "1" but not for "true".
TEST_F(SkyStages, TuningVariables) {
    struct Case {
        const char* var;
        const char* value;
        float ambient, exposure, sun;
        bool shadows;
        const char* rig_line;  // the "[rig] ssao=" line
        const char* sun_line;
    } cases[] = {
        {"AMB", "1.3", 1.3f, 0.45f, 0.85f, true,
         "[rig] ssao=false ssao_int=2.4 ambient=1.3 exposure=0.45 envAMB=1.3 envEXP=",
         "[rig] sun energy=0.85 env="},
        {"AMB", "", 0.72f, 0.45f, 0.85f, true,
         "[rig] ssao=false ssao_int=2.4 ambient=0.72 exposure=0.45 envAMB= envEXP=",
         "[rig] sun energy=0.85 env="},
        {"EXP", "bright", 0.72f, 0.0f, 0.85f, true,
         "[rig] ssao=false ssao_int=2.4 ambient=0.72 exposure=0.0 envAMB= envEXP=bright",
         "[rig] sun energy=0.85 env="},
        {"EXP", "0.8x", 0.72f, 0.8f, 0.85f, true,
         "[rig] ssao=false ssao_int=2.4 ambient=0.72 exposure=0.8 envAMB= envEXP=0.8x",
         "[rig] sun energy=0.85 env="},
        {"SUN", "2.5", 0.72f, 0.45f, 2.5f, true,
         "[rig] ssao=false ssao_int=2.4 ambient=0.72 exposure=0.45 envAMB= envEXP=",
         "[rig] sun energy=2.5 env=2.5"},
        {"SUN", "none", 0.72f, 0.45f, 0.0f, true,
         "[rig] ssao=false ssao_int=2.4 ambient=0.72 exposure=0.45 envAMB= envEXP=",
         "[rig] sun energy=0.0 env=none"},
        {"NOSHADOW", "1", 0.72f, 0.45f, 0.85f, false,
         "[rig] ssao=false ssao_int=2.4 ambient=0.72 exposure=0.45 envAMB= envEXP=",
         "[rig] sun energy=0.85 env="},
        {"NOSHADOW", "true", 0.72f, 0.45f, 0.85f, true,
         "[rig] ssao=false ssao_int=2.4 ambient=0.72 exposure=0.45 envAMB= envEXP=",
         "[rig] sun energy=0.85 env="},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.var) + "=" + c.value);
        // Removes the variable of the row before. Otherwise EXP=0.8x would still hold in the SUN
        // rows, which expect an exposure of 0.45.
        TearDown();
        SetUp();
        // Must follow SetUp, which unsets it, and precede remake_world(), whose World reads it.
        setenv(c.var, c.value, 1);
        remake_world();
        std::string err = build_sky();
        EXPECT_EQ(err, std::string(c.rig_line) + "\n" + c.sun_line + "\n");
        const Environment& e = world->env_node->environment;
        EXPECT_FLOAT_EQ(e.ambient_energy, c.ambient);
        EXPECT_FLOAT_EQ(e.exposure, c.exposure);
        ASSERT_NE(world->sun_node, nullptr);
        EXPECT_FLOAT_EQ(world->sun_node->energy, c.sun);
        EXPECT_EQ(world->sun_node->shadow_enabled, c.shadows);
    }
}

TEST_F(SkyStages, PhotoSkyWhenAskedForAndReadable) {
    ASSERT_TRUE(resource_exists("assets/tex/sky_noon.jpg")) << "the build makes the sky photo";
    setenv("SKYPHOTO", "1", 1);
    remake_world();
    testing::internal::CaptureStderr();
    // Stage 1 alone keeps the sun's log line out of the text. The exact comparison below also
    // shows that the photo sky prints no "[rig]" line.
    world->_run_stage(1);
    std::string err = testing::internal::GetCapturedStderr();
    ASSERT_NE(world->env_node, nullptr);
    const Environment& e = world->env_node->environment;
    EXPECT_EQ(e.background, Background::Panorama);
    ASSERT_TRUE(e.panorama.texture);
    EXPECT_FLOAT_EQ(e.panorama.energy, 0.9f);
    EXPECT_EQ(err, "[sky] panorama loaded (" + std::to_string(e.panorama.texture->width()) + ", " +
                       std::to_string(e.panorama.texture->height()) + ")\n");
    expect_common_environment(e);
}

TEST_F(SkyStages, PhotoSkyFallsBackToProcedural) {
    // Anything but "1" does not ask; "1" with no readable image falls back silently.
    char tmpl[] = "/tmp/orv_sky_XXXXXX";
    // mkdtemp() fills in the X's of tmpl in place and returns null on failure, which leaves the
    // string empty and stops the test at the next line.
    std::string empty_root = mkdtemp(tmpl) ? tmpl : "";
    ASSERT_FALSE(empty_root.empty());
    std::filesystem::create_directories(empty_root + "/assets/tex");
    {
        std::FILE* f = std::fopen((empty_root + "/assets/tex/sky_noon.jpg").c_str(), "wb");
        ASSERT_NE(f, nullptr);
        std::fputs("\xFF\xD8 truncated", f);  // a broken photo counts as unreadable
        // Closed before a World loads it, so the bytes are on disk and not still in the stream's
        // buffer.
        std::fclose(f);
    }
    struct Case {
        const char* skyphoto;
        bool empty_tree;
    } cases[] = {{"yes", false}, {"0", false}, {"1", true}};
    // The first two rows keep the normal root, where the photo is readable, so the value alone
    // makes them fall back. The third asks properly but finds the broken file.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.skyphoto);
        TearDown();
        SetUp();
        if (c.empty_tree) set_resource_root(empty_root);
        setenv("SKYPHOTO", c.skyphoto, 1);
        remake_world();
        // Counted after the World is made, so the comparison covers stage 1 alone.
        int warnings = warning_count();
        testing::internal::CaptureStderr();
        world->_run_stage(1);
        std::string err = testing::internal::GetCapturedStderr();
        EXPECT_EQ(warning_count(), warnings);
        EXPECT_EQ(err.rfind("[rig] ssao=false", 0), 0u) << err;
        EXPECT_EQ(world->env_node->environment.background, Background::Sky);
        EXPECT_FALSE(world->env_node->environment.panorama.texture);
    }
    // The resource root still points into this directory until TearDown resets it, so nothing
    // should be loaded after this.
    std::filesystem::remove_all(empty_root);
}

TEST_F(SkyStages, CloudLayer) {
    // Run without stage 1, which shows that the layer does not depend on the environment node.
    world->_run_stage(2);
    ASSERT_EQ(world->child_count(), 1u);
    auto* layer = dynamic_cast<MeshInstance*>(world->child(0));
    ASSERT_NE(layer, nullptr);
    EXPECT_EQ(layer->shadow_casting, ShadowCasting::Off);
    Aabb box = layer->world_aabb();
    expect_vec(box.position, -3000.0f, 110.0f, -3000.0f, 1e-2f);
    expect_vec(box.end(), 3000.0f, 110.0f, 3000.0f, 1e-2f);
    ASSERT_EQ(layer->mesh->surface_count(), 1u);
    // Faces up, u along x, v along z, 0 to 1 across the square.
    const Surface& s = layer->mesh->surface(0);
    // With positions centred on the mesh's own origin, x = -3000 gives u = 0, x = 0 gives 0.5 and
    // x = 3000 gives 1.
    for (size_t i = 0; i < s.vertex_count(); ++i) {
        EXPECT_NEAR(s.uvs[i].x, s.positions[i].x / 6000.0f + 0.5f, 1e-5f);
        EXPECT_NEAR(s.uvs[i].y, s.positions[i].z / 6000.0f + 0.5f, 1e-5f);
        EXPECT_GT(s.normals[i].y, 0.99f);
    }
    auto mat = std::dynamic_pointer_cast<ShaderMaterial>(layer->active_material(0));
    ASSERT_TRUE(mat);
    EXPECT_TRUE(mat->unlit);
    EXPECT_TRUE(mat->transparent);
    // The normals point up, so a camera below the layer sees its back; with one face drawn the
    // clouds would vanish from the street.
    EXPECT_TRUE(mat->both_faces);
    EXPECT_TRUE(mat->no_depth_write);
    EXPECT_FALSE(mat->cast_shadows);
    const ShaderParam* tint = mat->param("tint");
    ASSERT_NE(tint, nullptr);
    EXPECT_EQ(tint->type, ParamType::Color);
    EXPECT_FLOAT_EQ(tint->value.x, 0.96f);
    EXPECT_FLOAT_EQ(tint->value.y, 0.97f);
    EXPECT_FLOAT_EQ(tint->value.z, 1.0f);
    // The program reads the running time for the drift.
    EXPECT_NE(mat->fragment_source.find("u_time"), std::string::npos);
}

}  // namespace
}  // namespace orv
