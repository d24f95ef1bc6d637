// Stage 13 and the pedestrian update: the PEDS gate, the figure's pieces and own materials,
// the seeded layout, the wrap to exactly +-92, the gait at its extremes, no footprints,
// stepping round what stands on the sidewalk, keeping behind slower walkers, and the fade.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <set>
#include <string>

#include "engine/core/rng.h"
#include "engine/scene/mesh_instance.h"
#include "engine/scene/tree.h"
#include "game/street_cars.h"
#include "game/world.h"

namespace orv {
namespace {

const char* const ENV[] = {"STAGED", "NOCAR", "PEDS", "TESTS", "AUTODRIVE"};

class Pedestrians : public ::testing::Test {
  protected:
    void SetUp() override {
        for (const char* v : ENV) unsetenv(v);
    }
    void TearDown() override {
        tree.clear();
        for (const char* v : ENV) unsetenv(v);
    }
    // A staged World created under the current environment (PEDS is read at creation).
    World* make() {
        auto w = std::make_unique<World>();
        w->staged = true;
        w->scene_loader = [](const std::string&) { return std::make_unique<SpatialNode>("Car"); };
        testing::internal::CaptureStdout();
        World* world = static_cast<World*>(tree.set_root(std::move(w)));
        testing::internal::GetCapturedStdout();
        return world;
    }
    std::string stages(World* w, std::initializer_list<int> which) {
        testing::internal::CaptureStderr();
        for (int i : which) w->_run_stage(i);
        return testing::internal::GetCapturedStderr();
    }
    // A World with its twelve people and nothing else.
    World* with_people() {
        setenv("PEDS", "1", 1);
        World* w = make();
        stages(w, {13});
        return w;
    }
    SceneTree tree;
};

const MeshInstance* piece(const Node* n) {
    return dynamic_cast<const MeshInstance*>(n);
}

// The angle a pivot is turned by about its own x axis.
double pitch(const SpatialNode* pivot) {
    const Vec3 up = pivot->transform().xform_dir(Vec3(0, 1, 0));
    return std::atan2(double(up.z), double(up.y));
}

TEST_F(Pedestrians, OnlyWithPedsExactlyOne) {
    struct Case {
        const char* value;  // null: unset
        size_t people;
    } cases[] = {{nullptr, 0}, {"", 0}, {"0", 0}, {"true", 0}, {" 1", 0}, {"1", 12}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.value ? c.value : "(unset)");
        if (c.value)
            setenv("PEDS", c.value, 1);
        else
            unsetenv("PEDS");
        World* w = make();
        std::string err = stages(w, {13});
        EXPECT_EQ(w->peds_enabled, c.people > 0);
        EXPECT_EQ(w->peds.size(), c.people);
        EXPECT_EQ(err, c.people ? "[demo] pedestrians=12\n" : "");
        tree.clear();
    }
}

TEST_F(Pedestrians, FigurePiecesAndTheirOwnMaterials) {
    World* w = with_people();
    std::set<const Material*> materials;
    std::set<const Mesh*> meshes;
    for (const Pedestrian& p : w->peds) {
        ASSERT_EQ(p.node->child_count(), 6u);
        const char* names[] = {"Torso", "Head", "Hip", "Shoulder", "Hip", "Shoulder"};
        for (size_t i = 0; i < 6; ++i) EXPECT_EQ(p.node->child(i)->name(), names[i]);
        auto at = [&](size_t i) { return static_cast<SpatialNode*>(p.node->child(i))->position(); };
        EXPECT_EQ(at(0), Vec3(0.0f, 1.14f, 0.0f));
        EXPECT_EQ(at(1), Vec3(0.0f, 1.72f, 0.0f));
        EXPECT_EQ(at(2), Vec3(-0.09f, 0.8f, 0.0f));
        EXPECT_EQ(at(3), Vec3(-0.235f, 1.5f, 0.0f));
        EXPECT_EQ(at(4), Vec3(0.09f, 0.8f, 0.0f));
        EXPECT_EQ(at(5), Vec3(0.235f, 1.5f, 0.0f));
        EXPECT_EQ(p.legs[0], p.node->child(2));
        EXPECT_EQ(p.arms[0], p.node->child(3));
        EXPECT_EQ(p.legs[1], p.node->child(4));
        EXPECT_EQ(p.arms[1], p.node->child(5));
        const MeshInstance* torso = piece(p.node->child(0));
        const MeshInstance* head = piece(p.node->child(1));
        const MeshInstance* leg = piece(p.legs[0]->child(0));
        const MeshInstance* arm = piece(p.arms[1]->child(0));
        ASSERT_TRUE(torso && head && leg && arm);
        EXPECT_EQ(leg->position(), Vec3(0.0f, -0.39f, 0.0f));
        EXPECT_EQ(arm->position(), Vec3(0.0f, -0.3f, 0.0f));
        // The figure's heights: legs from 0.8 down to 0.02, arms to 0.9, head top at 1.835.
        EXPECT_NEAR(leg->mesh->aabb().size.y, 0.78f, 1e-5);
        EXPECT_NEAR(arm->mesh->aabb().size.y, 0.6f, 1e-5);
        EXPECT_NEAR(torso->mesh->aabb().size.y, 0.98f, 1e-5);
        EXPECT_NEAR(head->mesh->aabb().end().y + 1.72f, 1.835f, 1e-4);
        // Arms wear the shirt, legs the trousers.
        EXPECT_EQ(arm->active_material(0), torso->active_material(0));
        EXPECT_EQ(piece(p.legs[1]->child(0))->active_material(0), leg->active_material(0));
        for (const MeshInstance* m : {torso, head, leg, arm}) meshes.insert(m->mesh.get());
        for (const MeshInstance* m : {torso, head, leg})
            materials.insert(m->active_material(0).get());
        auto* shirt = dynamic_cast<const SurfaceMaterial*>(torso->active_material(0).get());
        ASSERT_NE(shirt, nullptr);
        EXPECT_FLOAT_EQ(shirt->roughness, 0.85f);
    }
    EXPECT_EQ(meshes.size(), 4u);      // everyone shares the pieces
    EXPECT_EQ(materials.size(), 36u);  // three of its own per person
    EXPECT_TRUE(w->blockers.empty());  // and nobody is an obstacle
    w->_update_traffic(0.02);
    EXPECT_TRUE(w->dyn_blockers.empty());
}

// Seven draws per person in a fixed order: skin, shirt, trousers, phase, x, z, speed.
TEST_F(Pedestrians, SeededLayout) {
    World* w = with_people();
    const Vec3 shirts[6] = {{0.2f, 0.28f, 0.45f}, {0.55f, 0.2f, 0.18f},  {0.3f, 0.34f, 0.3f},
                            {0.68f, 0.62f, 0.5f}, {0.15f, 0.15f, 0.17f}, {0.42f, 0.44f, 0.5f}};
    const Vec3 trousers[3] = {{0.16f, 0.17f, 0.2f}, {0.28f, 0.25f, 0.22f}, {0.12f, 0.14f, 0.18f}};
    Rng rng(4402);
    ASSERT_EQ(w->peds.size(), 12u);
    for (int i = 0; i < 12; ++i) {
        SCOPED_TRACE(i);
        const Pedestrian& p = w->peds[size_t(i)];
        const double side = i % 2 == 0 ? -1.0 : 1.0;
        const double blend = rng.randf();
        const Vec3 skin =
            glm::mix(Vec3(0.72f, 0.58f, 0.46f), Vec3(0.45f, 0.33f, 0.24f), float(blend));
        const Vec3 shirt = shirts[rng.randi() % 6];
        const Vec3 trouser = trousers[rng.randi() % 3];
        EXPECT_DOUBLE_EQ(p.phase, rng.randf() * TAU);
        const double x = side * rng.randf_range(6.95, 8.35);
        const double z = -80.0 + 14.5 * i + rng.randf_range(-3.0, 3.0);
        EXPECT_DOUBLE_EQ(p.speed, rng.randf_range(1.0, 1.5));
        EXPECT_EQ(p.dir, -side);
        EXPECT_DOUBLE_EQ(p.lane_x, x);
        EXPECT_FLOAT_EQ(p.node->position().x, float(x));  // nothing stands on the walks here
        EXPECT_FLOAT_EQ(p.node->position().z, float(z));
        const Vec3 facing = p.node->transform().xform_dir(Vec3(0, 0, 1));
        EXPECT_NEAR(facing.z, p.dir, 1e-6);  // looking the way it walks
        auto colour = [](const Node* n) {
            const auto* m = static_cast<const SurfaceMaterial*>(piece(n)->active_material(0).get());
            return Vec3(m->albedo.r, m->albedo.g, m->albedo.b);
        };
        EXPECT_EQ(colour(p.node->child(0)), shirt);
        EXPECT_EQ(colour(p.node->child(1)), skin);
        EXPECT_EQ(colour(p.legs[0]->child(0)), trouser);
    }
}

TEST_F(Pedestrians, WrapToExactlyTheOtherEnd) {
    World* w = with_people();
    w->peds.resize(1);
    Pedestrian& p = w->peds[0];
    struct Case {
        double dir, z, expect;
    } cases[] = {{-1.0, -91.99, 92.0}, {1.0, 91.99, -92.0}, {1.0, 91.9, 91.93}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.z);
        p.dir = c.dir;
        p.speed = 1.5;
        p.node->set_position(Vec3(-7.5f, 0.0f, float(c.z)));
        w->_update_pedestrians(0.02, 1.0);
        EXPECT_NEAR(p.node->position().z, c.expect, 1e-5);
    }
}

// The gait at its extremes: legs against each other, each arm against its leg, and the bob.
TEST_F(Pedestrians, GaitAtItsExtremes) {
    World* w = with_people();
    w->peds.resize(1);
    Pedestrian& p = w->peds[0];
    const double base = 0.13;  // soles on the sidewalk (0.15) with the legs straight
    struct Case {
        double ph, sin_ph;
    } cases[] = {{PI / 2, 1.0}, {3 * PI / 2, -1.0}, {0.0, 0.0}, {PI, 0.0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.ph);
        const double t = 0.7;
        p.phase = c.ph - 5.4 * t;
        w->_update_pedestrians(0.0, t);
        EXPECT_NEAR(pitch(p.legs[0]), 0.45 * c.sin_ph, 1e-5);
        EXPECT_NEAR(pitch(p.legs[1]), -0.45 * c.sin_ph, 1e-5);
        EXPECT_NEAR(pitch(p.arms[0]), -0.35 * c.sin_ph, 1e-5);
        EXPECT_NEAR(pitch(p.arms[1]), 0.35 * c.sin_ph, 1e-5);
        EXPECT_NEAR(p.node->position().y, base + 0.03 * std::fabs(c.sin_ph), 1e-5);
    }
}

// With the furniture and the parked cars in place nobody walks through a lamp, a bin, a
// bollard or a parked car's tail, and everybody stays on the sidewalk.
TEST_F(Pedestrians, StepRoundWhatStandsOnTheSidewalk) {
    setenv("PEDS", "1", 1);
    World* w = make();
    stages(w, {9, 11, 13});
    ASSERT_FALSE(w->_ped_things.empty());
    ASSERT_EQ(w->peds.size(), 12u);
    int steps_aside = 0;
    double widest_step = 0.0;
    std::vector<Vec3> last;
    for (const Pedestrian& p : w->peds) last.push_back(p.node->position());
    for (int f = 0; f < 3000; ++f) {  // 150 s: every one walks past both ends
        w->_update_pedestrians(0.05, f * 0.05);
        for (size_t i = 0; i < w->peds.size(); ++i) {
            const Pedestrian& p = w->peds[i];
            const Vec3 at = p.node->position();
            // Stepping aside is a walk, not a jump, wherever it happens (but at the wrap,
            // where the person is not to be seen).
            if (std::fabs(at.z - last[i].z) < 1.0)
                widest_step = std::max(widest_step, double(std::fabs(at.x - last[i].x)));
            last[i] = at;
            if (std::fabs(at.x - p.lane_x) > 0.05) ++steps_aside;
            // Hands out to 0.285 either side, a stride 0.3 ahead and behind.
            const Footprint body = footprint_around(at.x, at.z, 0.285, 0.3);
            for (const Footprint& t : w->_ped_things)
                ASSERT_FALSE(intersects(body, t))
                    << p.node->name() << " at (" << at.x << ", " << at.z << ") in a thing at x "
                    << t.x << " z " << t.z;
            // Feet (0.165 out from the centre line) on the slab from the kerb to its back
            // edge, at most a toe over it.
            ASSERT_GE(std::fabs(at.x) - 0.165, 6.5) << p.node->name();
            ASSERT_LE(std::fabs(at.x) + 0.165, 9.05) << p.node->name();
        }
    }
    EXPECT_GT(steps_aside, 0);
    EXPECT_LT(widest_step, 0.1) << "across in one 0.05 s step";
}

TEST_F(Pedestrians, SidestepEasesInAndOut) {
    // A lamp (|x| 8.23 to 8.57) in the way of a lane at 8.35 on the +x walk.
    const std::vector<Footprint> lamp{{8.23, 9.83, 0.34, 0.34}};
    EXPECT_DOUBLE_EQ(pedestrian_x(8.35, 0.0, lamp), 8.35);          // far off: on its lane
    EXPECT_NEAR(pedestrian_x(8.35, 10.0, lamp), 8.23 - 0.3, 1e-9);  // beside it: past it
    const double half = pedestrian_x(8.35, 10.0 - 0.17 - 0.4 - 1.25, lamp);
    EXPECT_GT(half, 8.23 - 0.3);
    EXPECT_LT(half, 8.35);
    // Mirrored on the -x walk, and a lane clear of it is left alone.
    EXPECT_NEAR(pedestrian_x(-8.35, 10.0, {{-8.57, 9.83, 0.34, 0.34}}), -(8.23 - 0.3), 1e-9);
    EXPECT_DOUBLE_EQ(pedestrian_x(7.5, 10.0, lamp), 7.5);
    EXPECT_DOUBLE_EQ(pedestrian_x(-8.35, 10.0, lamp), -8.35);
}

TEST_F(Pedestrians, KeepBehindASlowerWalker) {
    World* w = with_people();
    w->peds.resize(2);
    Pedestrian& slow = w->peds[0];
    Pedestrian& fast = w->peds[1];
    for (Pedestrian* p : {&slow, &fast}) {
        p->dir = 1.0;
        p->lane_x = -7.5;
    }
    slow.speed = 1.0;
    fast.speed = 1.5;
    slow.node->set_position(Vec3(-7.5f, 0.13f, 0.0f));
    fast.node->set_position(Vec3(-7.5f, 0.13f, -5.0f));
    double min_gap = 1e9;
    for (int f = 0; f < 600; ++f) {
        w->_update_pedestrians(0.05, f * 0.05);
        min_gap = std::min(min_gap, double(slow.node->position().z - fast.node->position().z));
    }
    EXPECT_GT(min_gap, 1.1);
    EXPECT_LT(min_gap, 1.2);
}

TEST_F(Pedestrians, FadeAtTheWrap) {
    World* w = with_people();
    w->peds.resize(1);
    Pedestrian& p = w->peds[0];
    p.dir = 1.0;
    auto shirt = [&] {
        return static_cast<const SurfaceMaterial*>(
            piece(p.node->child(0))->active_material(0).get());
    };
    p.node->set_position(Vec3(-7.5f, 0.0f, 91.0f));
    w->_update_pedestrians(0.0, 0.0);
    EXPECT_TRUE(shirt()->transparent);
    EXPECT_NEAR(shirt()->albedo.a, 0.5f, 1e-5);
    p.node->set_position(Vec3(-7.5f, 0.0f, 0.0f));
    w->_update_pedestrians(0.0, 0.0);
    EXPECT_FALSE(shirt()->transparent);
    EXPECT_FLOAT_EQ(shirt()->albedo.a, 1.0f);
}

}  // namespace
}  // namespace orv
