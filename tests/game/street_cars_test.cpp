// Stages 11 and 12 and the traffic update: the hold band, the wrap with its footprint, hidden
// traffic, the shared meshes and paints, the parked-car layout with its footprints, tyres on
// what they stand on, following in a shared lane, the fade at the wrap, and the silence
// without the hero car asset.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <set>
#include <string>

#include "engine/core/rng.h"
#include "engine/scene/mesh_instance.h"
#include "engine/scene/tree.h"
#include "game/lowpoly_car.h"
#include "game/street_cars.h"
#include "game/world.h"

namespace orv {
namespace {

const char* const ENV[] = {"STAGED", "NOCAR", "PEDS", "TESTS", "AUTODRIVE"};

class StreetCars : public ::testing::Test {
  protected:
    void SetUp() override {
        for (const char* v : ENV) unsetenv(v);
        auto w = std::make_unique<World>();
        w->staged = true;
        w->scene_loader = [this](const std::string&) {
            return car_loads ? std::make_unique<SpatialNode>("Car") : nullptr;
        };
        testing::internal::CaptureStdout();
        world = static_cast<World*>(tree.set_root(std::move(w)));
        testing::internal::GetCapturedStdout();
    }
    void TearDown() override {
        tree.clear();
        for (const char* v : ENV) unsetenv(v);
    }
    // Runs stages, returning what they wrote to standard error.
    std::string stages(std::initializer_list<int> which) {
        testing::internal::CaptureStderr();
        for (int i : which) world->_run_stage(i);
        return testing::internal::GetCapturedStderr();
    }
    static MeshInstance* body(const TrafficCar& t) {
        return static_cast<MeshInstance*>(t.node->child(0));
    }

    bool car_loads = true;
    SceneTree tree;
    World* world = nullptr;
};

// The rule itself on exact values: the band's edges are strict.
TEST(TrafficHolds, BandEdges) {
    struct Case {
        double heading, dx, gap;
        bool held;
    } cases[] = {
        {PI, 0.0, 7.49, true},      {PI, 0.0, 7.5, false},     {PI, 0.0, 0.0, false},
        {PI, 0.0, -1.0, false},     {0.0, 1.9, 3.0, false},    {0.0, 1.89, 3.0, true},
        {PI / 2, 3.25, 3.0, false}, {PI / 2, 3.24, 3.0, true}, {PI / 2, -3.24, 3.0, true},
        {PI / 4, 3.2, 3.0, true},   {PI / 4, 3.3, 3.0, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "h=" << c.heading << " dx=" << c.dx << " gap=" << c.gap);
        // A car bound for -z at the origin, and one bound for +z: "ahead" follows the way.
        EXPECT_EQ(traffic_holds(c.dx, -c.gap, c.heading, 0.0, 0.0, -1.0), c.held);
        EXPECT_EQ(traffic_holds(c.dx, 10.0 + c.gap, c.heading, 0.0, 10.0, 1.0), c.held);
    }
}

// The same band through the World's update: a held car stands still and says so.
TEST_F(StreetCars, HeldByTheHeroCarInTheUpdate) {
    stages({10, 12});
    ASSERT_NE(world->car, nullptr);
    ASSERT_EQ(world->traffic.size(), 3u);
    world->traffic.resize(1);  // car 0: bound for -z
    TrafficCar& t = world->traffic[0];
    struct Case {
        double heading;
        float dx, gap;
        bool held;
    } cases[] = {
        {PI, 0.0f, 7.49f, true},      {PI, 0.0f, 7.5f, false},    {PI, 0.0f, 0.0f, false},
        {PI, 0.0f, -2.0f, false},     {PI, 1.875f, 3.0f, true},   {PI, 2.0f, 3.0f, false},
        {PI / 2, 3.25f, 3.0f, false}, {PI / 2, 3.0f, 3.0f, true},
    };
    EXPECT_EQ(world->_stopped_traffic(), 0);
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "h=" << c.heading << " dx=" << c.dx << " gap=" << c.gap);
        t.z = 0.0;
        t.node->set_position(Vec3(0.0f, 0.06f, 0.0f));
        world->car->set_position(Vec3(c.dx, 0.06f, -c.gap));
        world->car_heading = c.heading;
        world->_update_traffic(0.02);
        ASSERT_TRUE(t.held.has_value());
        EXPECT_EQ(*t.held, c.held);
        EXPECT_EQ(world->_stopped_traffic(), c.held ? 1 : 0);
        EXPECT_DOUBLE_EQ(t.z, c.held ? 0.0 : -t.speed * 0.02);
        EXPECT_FLOAT_EQ(t.node->position().z, float(t.z));
    }
}

TEST_F(StreetCars, NoHeroCarNoHold) {
    stages({12});
    ASSERT_EQ(world->car, nullptr);
    EXPECT_EQ(world->_stopped_traffic(), 0);  // before any update: no car has been held
    for (const TrafficCar& t : world->traffic) EXPECT_FALSE(t.held.has_value());
    world->_update_traffic(0.02);
    for (const TrafficCar& t : world->traffic) EXPECT_EQ(t.held, std::optional<bool>(false));
}

TEST_F(StreetCars, WrapBuildsTheFootprintWhereTheCarComesBack) {
    stages({12});
    struct Case {
        double dir, z, expect;
    } cases[] = {{-1.0, -95.9, 94.0}, {1.0, 95.9, -94.0}, {-1.0, -95.7, -95.88}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.z);
        world->traffic.resize(1);
        TrafficCar& t = world->traffic[0];
        t.dir = c.dir;
        t.speed = 9.0;
        t.z = c.z;
        world->_update_traffic(0.02);
        EXPECT_NEAR(t.z, c.expect, 1e-9);
        EXPECT_FLOAT_EQ(t.node->position().z, float(c.expect));
        ASSERT_EQ(world->dyn_blockers.size(), 1u);
        const Footprint& f = world->dyn_blockers[0];
        EXPECT_NEAR(f.z + f.depth / 2.0, c.expect, 1e-6);
        EXPECT_NEAR(f.x, double(t.node->position().x) - 0.95, 1e-6);
        EXPECT_DOUBLE_EQ(f.width, 1.9);
    }
}

// Hidden (as the settings hide cars beyond traffic_cap) the cars still drive, hold and block.
TEST_F(StreetCars, HiddenTrafficStillBlocksAndHolds) {
    stages({10, 12});
    for (TrafficCar& t : world->traffic) t.node->set_visible(false);
    const TrafficCar& first = world->traffic[0];
    world->car->set_position(Vec3(float(first.node->position().x), 0.06f, float(first.z - 5.0)));
    world->_update_traffic(0.02);
    EXPECT_EQ(world->dyn_blockers.size(), 3u);
    EXPECT_EQ(world->_stopped_traffic(), 1);
}

// Every traffic car blocks 1.9 m across and 4.72 m along the street, centred on the car,
// whatever its kind.
TEST_F(StreetCars, TrafficFootprintsAreCentredOnTheirCars) {
    stages({12});
    world->_update_traffic(0.0);
    ASSERT_EQ(world->dyn_blockers.size(), 3u);
    for (size_t i = 0; i < 3; ++i) {
        const TrafficCar& t = world->traffic[i];
        const Footprint& f = world->dyn_blockers[i];
        EXPECT_NEAR(f.x + f.width / 2.0, double(t.node->position().x), 1e-6) << i;
        EXPECT_NEAR(f.z + f.depth / 2.0, t.z, 1e-6) << i;
        EXPECT_DOUBLE_EQ(f.width, 1.9);
        EXPECT_NEAR(f.depth, 4.72, 1e-12);
    }
}

TEST_F(StreetCars, TrafficLayoutAndLine) {
    std::string err = stages({12});
    EXPECT_EQ(err, "[demo] traffic=3\n");
    Rng rng(9012);
    double z0 = -72.0;
    const int kinds[] = {2, 0, 1};
    for (size_t i = 0; i < 3; ++i) {
        const TrafficCar& t = world->traffic[i];
        SCOPED_TRACE(i);
        const double dir = i % 2 == 0 ? -1.0 : 1.0;
        EXPECT_EQ(t.dir, dir);
        EXPECT_DOUBLE_EQ(t.speed, rng.randf_range(6.0, 9.5));
        EXPECT_DOUBLE_EQ(t.z, z0);
        EXPECT_EQ(t.node->position(), Vec3(float(2.3 * dir), 0.06f, float(z0)));
        EXPECT_EQ(t.node->parent(), world);
        EXPECT_EQ(body(t)->mesh, world->_lp_geo[kinds[i]]);
        EXPECT_EQ(body(t)->surface_override(0), world->_paint_mat(int(i) + 2));
        // Nose (local -z) along the way.
        const Vec3 nose = t.node->transform().xform_dir(Vec3(0, 0, -1));
        EXPECT_NEAR(nose.z, dir, 1e-6);
        z0 += rng.randf_range(44.0, 56.0);
    }
    EXPECT_GE(world->traffic[1].z, -28.0);
    EXPECT_LE(world->traffic[1].z, -16.0);
}

TEST_F(StreetCars, SharedMeshesAndPaints) {
    auto a = world->_make_street_car(8);
    auto b = world->_make_street_car(0);
    auto* ma = static_cast<MeshInstance*>(a->child(0));
    auto* mb = static_cast<MeshInstance*>(b->child(0));
    EXPECT_EQ(ma->mesh, world->_lp_geo[2]);  // 8 mod 3
    EXPECT_EQ(mb->mesh, world->_lp_geo[0]);
    EXPECT_EQ(ma->surface_override(0), mb->surface_override(0));  // 8 mod 8 = 0: one object
    auto* paint = dynamic_cast<SurfaceMaterial*>(ma->surface_override(0).get());
    ASSERT_NE(paint, nullptr);
    EXPECT_EQ(paint->albedo, Color(0.78f, 0.78f, 0.8f));
    EXPECT_EQ(world->_lp_mats.count("paint_0"), 1u);
    // The cached mesh carries "dark" on the paint surface; the car puts its paint over it.
    EXPECT_EQ(ma->mesh->surface_material(0), world->_lp_mats["dark"]);
    EXPECT_EQ(ma->active_material(1), world->_lp_mats["dark"]);
    EXPECT_EQ(ma->active_material(4), world->_lp_mats["rim"]);
    EXPECT_EQ(a->child_count(), 1u);
    EXPECT_EQ(a->position(), Vec3(0.0f));

    stages({11, 12});
    for (int i = 0; i < 40; ++i) world->_make_street_car(i);
    EXPECT_EQ(world->_lp_geo.size(), 3u);
    EXPECT_EQ(world->_lp_mats.size(), 12u);
}

TEST_F(StreetCars, ParkedLayoutLineAndFootprints) {
    std::string err = stages({9, 11});
    EXPECT_EQ(err.substr(err.find('\n') + 1), "[demo] parked cars=7\n");
    std::vector<SpatialNode*> parked;
    for (const auto& c : world->children())
        if (c->name().rfind("ParkedCar_", 0) == 0)
            parked.push_back(static_cast<SpatialNode*>(c.get()));
    ASSERT_EQ(parked.size(), 7u);
    ASSERT_EQ(world->blockers.size(), 7u);

    // Where the rows put them: -70, then steps of 48 to 56 while below 88, -x side first.
    Rng rng(5501);
    size_t k = 0;
    for (double sgn : {-1.0, 1.0}) {
        for (double z = -70.0; z < 88.0; z += rng.randf_range(48.0, 56.0), ++k) {
            ASSERT_LT(k, parked.size());
            SpatialNode* p = parked[k];
            SCOPED_TRACE(p->name());
            EXPECT_FLOAT_EQ(p->position().x, float(5.85 * sgn));
            EXPECT_FLOAT_EQ(p->position().y, 0.06f);
            // Moved along the kerb only as far as it takes to miss the sidewalk's furniture.
            EXPECT_NEAR(p->position().z, z, 0.5);
            auto* b = static_cast<MeshInstance*>(p->child(0));
            EXPECT_EQ(b->mesh, world->_lp_geo[int(k + 1) % 3]);
            EXPECT_EQ(b->surface_override(0), world->_paint_mat(int(k) + 1));
            // Across the street, nose toward the centre line.
            const Vec3 nose = p->transform().xform_dir(Vec3(0, 0, -1));
            EXPECT_NEAR(nose.x, -sgn, 1e-6);
            // 4.8 m across and 2.2 m along, centred on the car.
            const Footprint& f = world->blockers[k];
            EXPECT_NEAR(f.x + f.width / 2.0, p->position().x, 1e-5);
            EXPECT_NEAR(f.z + f.depth / 2.0, p->position().z, 1e-5);
            EXPECT_NEAR(f.width, 4.8, 1e-9);
            EXPECT_NEAR(f.depth, 2.2, 1e-9);
        }
    }
    EXPECT_EQ(k, 7u);
    // The first car on the -x side is number 1: kind 1 in paint 1.
    auto* first = static_cast<MeshInstance*>(parked[0]->child(0));
    EXPECT_EQ(first->mesh, world->_lp_geo[1]);
    EXPECT_EQ(first->surface_override(0), world->_lp_mats["paint_1"]);
}

// Front tyres on the road, rear tyres on the sidewalk, and no lamp, bin or bollard inside a
// parked car's tail.
TEST_F(StreetCars, ParkedCarsStandOnWhatIsUnderThem) {
    stages({9, 11});
    std::vector<const MeshInstance*> furniture;
    for (const auto& c : world->children())
        if (auto* m = dynamic_cast<const MeshInstance*>(c.get()))
            if (m->name() == "Bollard" || m->name() == "Bin" || m->name() == "LampPole")
                furniture.push_back(m);
    ASSERT_EQ(furniture.size(), 80u);
    int cars = 0;
    for (const auto& c : world->children()) {
        if (c->name().rfind("ParkedCar_", 0) != 0) continue;
        ++cars;
        auto* holder = static_cast<SpatialNode*>(c.get());
        auto* b = static_cast<MeshInstance*>(holder->child(0));
        const int kind = b->mesh == world->_lp_geo[0] ? 0 : b->mesh == world->_lp_geo[1] ? 1 : 2;
        const LowpolyCar::Dims d = LowpolyCar::dims(kind);
        const Transform xf = holder->transform() * b->transform();
        for (float sz : {-1.0f, 1.0f}) {
            // Lowest point of each tyre: under its axle, at the ground of the car's frame.
            const Vec3 contact = xf.xform(Vec3(0.0f, 0.0f, sz * d.axle));
            const double under = std::fabs(contact.x) > 6.62 ? 0.15 : 0.06;
            EXPECT_NEAR(contact.y, under, 2e-3) << c->name() << " axle " << sz;
        }
        const Aabb car = b->world_aabb();
        const Footprint tail =
            footprint_around(car.center().x, car.center().z, car.size.x / 2.0, d.body_w / 2.0);
        for (const MeshInstance* m : furniture) {
            const Aabb f = m->world_aabb();
            const Footprint thing{f.position.x, f.position.z, f.size.x, f.size.z};
            EXPECT_FALSE(intersects(tail, thing))
                << c->name() << " and " << m->name() << " at z " << f.center().z;
        }
    }
    EXPECT_EQ(cars, 7);
}

// Cars 0 and 2 share a lane and a direction: the faster one comes up behind the slower one
// and keeps behind it, also across the wrap; and it queues behind one held for the hero car.
TEST_F(StreetCars, FollowingInASharedLane) {
    stages({10, 12});
    world->car->set_position(Vec3(0.0f, 0.06f, 200.0f));  // far off the street
    TrafficCar& slow = world->traffic[0];
    TrafficCar& fast = world->traffic[2];
    slow.speed = 6.0;
    fast.speed = 9.0;
    slow.z = -80.0;
    fast.z = -60.0;
    double min_gap = 1e9;
    for (int f = 0; f < 60 * 60; ++f) {
        world->_update_traffic(1.0 / 60.0);
        const double g = loop_gap(fast.z, slow.z, -1.0, TRAFFIC_LOOP);
        min_gap = std::min(min_gap, g);
    }
    EXPECT_GT(min_gap, 7.0);  // never closer than one car length and a bit, centre to centre
    EXPECT_LT(min_gap, 7.5);  // but it did catch up

    // The hero car stops the slow one: the fast one stops behind it.
    world->car->set_position(Vec3(-2.3f, 0.06f, float(slow.z - 5.0)));
    world->car_heading = PI;
    for (int f = 0; f < 60; ++f) world->_update_traffic(1.0 / 60.0);
    EXPECT_EQ(world->_stopped_traffic(), 2);
    EXPECT_GT(loop_gap(fast.z, slow.z, -1.0, TRAFFIC_LOOP), 7.0);
}

// Near the wrap a car is drawn with its own see-through copies; in the street again, with
// the shared materials.
TEST_F(StreetCars, FadesAtTheWrap) {
    stages({12});
    world->traffic.resize(1);
    TrafficCar& t = world->traffic[0];  // bound for -z
    MeshInstance* b = body(t);
    const auto paint = b->surface_override(0);
    t.z = -93.0;
    world->_update_traffic(0.0);
    for (size_t i = 0; i < 5; ++i) {
        auto* m = dynamic_cast<SurfaceMaterial*>(b->active_material(i).get());
        ASSERT_NE(m, nullptr);
        EXPECT_TRUE(m->transparent);
        EXPECT_NEAR(m->albedo.a, 0.5f, 1e-6) << i;  // 3 m of the 6 m before -96
    }
    EXPECT_FALSE(std::static_pointer_cast<SurfaceMaterial>(world->_lp_mats["dark"])->transparent);
    EXPECT_FALSE(std::static_pointer_cast<SurfaceMaterial>(paint)->transparent);
    t.z = 0.0;
    world->_update_traffic(0.0);
    EXPECT_EQ(b->surface_override(0), paint);
    for (size_t i = 1; i < 5; ++i) EXPECT_EQ(b->surface_override(i), nullptr);
    EXPECT_EQ(b->active_material(1), world->_lp_mats["dark"]);
    // Just back in at the other end: invisible, then clearer metre by metre.
    EXPECT_DOUBLE_EQ(wrap_fade(94.0, -1.0, 96.0, 94.0, 6.0), 0.0);
    EXPECT_DOUBLE_EQ(wrap_fade(91.0, -1.0, 96.0, 94.0, 6.0), 0.5);
    EXPECT_DOUBLE_EQ(wrap_fade(-96.0, -1.0, 96.0, 94.0, 6.0), 0.0);
}

TEST_F(StreetCars, SilentWithoutTheHeroCarAsset) {
    car_loads = false;
    std::string err = stages({9, 11, 12});
    EXPECT_EQ(err.find("parked"), std::string::npos) << err;
    EXPECT_EQ(err.find("traffic"), std::string::npos) << err;
    EXPECT_TRUE(world->traffic.empty());
    EXPECT_TRUE(world->blockers.empty());
    EXPECT_TRUE(world->_lp_geo.empty());
    world->_update_traffic(0.02);
    EXPECT_TRUE(world->dyn_blockers.empty());
}

// NOCAR removes the hero car and the parked cars, not the traffic.
TEST_F(StreetCars, NocarKeepsTheTraffic) {
    world->switches.nocar = true;  // as NOCAR=1 when the World was made
    std::string err = stages({10, 11, 12});
    EXPECT_EQ(err, "[demo] traffic=3\n");
    EXPECT_EQ(world->car, nullptr);
    EXPECT_TRUE(world->blockers.empty());
    EXPECT_EQ(world->traffic.size(), 3u);
    const double z = world->traffic[0].z;
    tree.process_frame(0.02);  // the World's own update drives them
    EXPECT_LT(world->traffic[0].z, z);
    EXPECT_EQ(world->dyn_blockers.size(), 3u);
}

}  // namespace
}  // namespace orv
