// Stage 9: the 22 m rhythm of lamps, bins and bollards on both sidewalks, the count line,
// the shared meshes and materials, and no footprints.
#include <gtest/gtest.h>

#include <cstdlib>
#include <set>

#include "engine/io/paths.h"
#include "engine/io/resource_cache.h"
#include "engine/scene/mesh_instance.h"
#include "engine/scene/tree.h"
#include "game/materials_cc0.h"
#include "game/world.h"

namespace orv {
namespace {

class PropsStage : public ::testing::Test {
  protected:
    void SetUp() override {
        unsetenv("STAGED");
        auto w = std::make_unique<World>();
        w->staged = true;
        world = static_cast<World*>(tree.set_root(std::move(w)));
        testing::internal::CaptureStderr();
        world->_run_stage(9);
        err = testing::internal::GetCapturedStderr();
        for (const auto& c : world->children()) {
            auto* m = dynamic_cast<MeshInstance*>(c.get());
            EXPECT_NE(m, nullptr);
            if (m) pieces.push_back(m);
        }
    }
    void TearDown() override { tree.clear(); }

    std::vector<MeshInstance*> named(const std::string& name) const {
        std::vector<MeshInstance*> v;
        for (MeshInstance* m : pieces)
            if (m->name() == name) v.push_back(m);
        return v;
    }

    SceneTree tree;
    World* world = nullptr;
    std::string err;
    std::vector<MeshInstance*> pieces;
};

TEST_F(PropsStage, CountLineAndPieces) {
    EXPECT_EQ(err, "[demo] props=112\n");
    EXPECT_EQ(pieces.size(), 112u);
    EXPECT_TRUE(world->blockers.empty());  // the car passes through all of it
    std::set<const Mesh*> meshes;
    std::set<const Material*> materials;
    for (MeshInstance* m : pieces) {
        meshes.insert(m->mesh.get());
        materials.insert(m->active_material(0).get());
        EXPECT_EQ(m->shadow_casting, ShadowCasting::On);
    }
    EXPECT_EQ(meshes.size(), 5u);
    EXPECT_EQ(materials.size(), 2u);
    // Poles and arms share the library's metal itself, not a copy.
    auto metal = CC0Materials::get_material("Metal");
    EXPECT_EQ(named("LampPole")[0]->active_material(0), metal);
    EXPECT_EQ(named("LampArm")[0]->active_material(0), metal);
    auto* dark = dynamic_cast<SurfaceMaterial*>(named("Bin")[0]->active_material(0).get());
    ASSERT_NE(dark, nullptr);
    EXPECT_EQ(dark->albedo, Color(0.07f, 0.08f, 0.09f));
    EXPECT_FLOAT_EQ(dark->roughness, 0.55f);
    EXPECT_FLOAT_EQ(dark->metallic, 0.1f);
}

// Order within a step (pole, arm, head, bin, three bollards), left side first, and each
// piece's extent.
TEST_F(PropsStage, StepLayout) {
    ASSERT_EQ(pieces.size(), 112u);
    const char* order[] = {"LampPole", "LampArm", "LampHead", "Bin",
                           "Bollard",  "Bollard", "Bollard"};
    const float steps[] = {-84, -62, -40, -18, 4, 26, 48, 70};
    struct Extent {
        float x_lo, x_hi, y_lo, y_hi, dz;  // |x| range, y range, centre z minus the step
    } extents[] = {
        {8.23f, 8.57f, 0.15f, 7.35f, 0.0f},      // pole (bottom radius 0.17)
        {6.75f, 8.45f, 7.205f, 7.295f, 0.0f},    // arm
        {6.575f, 7.125f, 7.08f, 7.22f, 0.0f},    // head, above the kerb
        {8.025f, 8.575f, 0.15f, 1.15f, 9.0f},    // bin
        {6.77f, 6.93f, 0.145f, 0.995f, -12.0f},  // bollards
        {6.77f, 6.93f, 0.145f, 0.995f, -9.6f},  {6.77f, 6.93f, 0.145f, 0.995f, -7.2f},
    };
    size_t k = 0;
    for (float s : {-1.0f, 1.0f}) {
        for (float z : steps) {
            for (int p = 0; p < 7; ++p, ++k) {
                MeshInstance* m = pieces[k];
                SCOPED_TRACE(std::string(order[p]) + " side " + std::to_string(int(s)) + " z " +
                             std::to_string(int(z)));
                EXPECT_EQ(m->name(), order[p]);
                Aabb b = m->world_aabb();
                float lo = std::min(s * b.position.x, s * b.end().x);
                float hi = std::max(s * b.position.x, s * b.end().x);
                EXPECT_NEAR(lo, extents[p].x_lo, 2e-3f);
                EXPECT_NEAR(hi, extents[p].x_hi, 2e-3f);
                EXPECT_NEAR(b.position.y, extents[p].y_lo, 1e-4f);
                EXPECT_NEAR(b.end().y, extents[p].y_hi, 1e-4f);
                EXPECT_NEAR(m->position().z, z + extents[p].dz, 1e-4f);
            }
        }
    }
}

TEST_F(PropsStage, EndsOfTheStreet) {
    std::vector<MeshInstance*> bollards = named("Bollard");
    ASSERT_EQ(bollards.size(), 48u);
    // The first step's bollards of each side; the first stands past the sidewalk's end.
    for (size_t first : {size_t(0), size_t(24)}) {
        EXPECT_FLOAT_EQ(bollards[first]->position().z, -96.0f);
        EXPECT_FLOAT_EQ(bollards[first + 1]->position().z, -93.6f);
        EXPECT_FLOAT_EQ(bollards[first + 2]->position().z, -91.2f);
    }
    std::vector<MeshInstance*> bins = named("Bin");
    ASSERT_EQ(bins.size(), 16u);
    EXPECT_FLOAT_EQ(bins[7]->position().z, 79.0f);
    float last_pole = -1000.0f;
    for (MeshInstance* p : named("LampPole")) last_pole = std::max(last_pole, p->position().z);
    EXPECT_FLOAT_EQ(last_pole, 70.0f);
    // Lamps stand opposite each other.
    std::vector<MeshInstance*> poles = named("LampPole");
    for (size_t i = 0; i < 8; ++i) {
        EXPECT_FLOAT_EQ(poles[i]->position().z, poles[i + 8]->position().z);
        EXPECT_FLOAT_EQ(poles[i]->position().x, -poles[i + 8]->position().x);
    }
}

}  // namespace
}  // namespace orv
