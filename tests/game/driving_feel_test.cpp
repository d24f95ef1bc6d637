// How the car feels to drive in the World, checked against the physics rather than the code:
// the buildings are solid from every side at every speed while the road stays open to the
// wrap, and the frame rate does not change where the car goes. Also: a saved place inside the
// buildings is given back on the road. (How a slow turn and reversing steer: the DrivingFeel
// tests in driving_law_test.cpp.)
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "engine/core/math.h"
#include "engine/input/input.h"
#include "engine/io/paths.h"
#include "engine/io/text_file.h"
#include "engine/scene/mesh_instance.h"
#include "engine/scene/tree.h"
#include "game/driving.h"
#include "game/movement.h"
#include "game/world.h"
#include "tests/game/scenery_fixture.h"

namespace orv {
namespace {

using orv_test::generated_root;
using orv_test::RootScope;

constexpr double DT = 1.0 / 60.0;

// --- the World: frame rate, buildings, save --------------------------------------------------

class DrivingFeelWorld : public ::testing::Test {
  protected:
    void SetUp() override {
        for (const char* v : {"STAGED", "NOCAR", "PEDS", "TESTS", "AUTODRIVE", "NOAO"}) unsetenv(v);
        Input::get().reset();
    }
    void TearDown() override {
        unsetenv("STAGED");
        Input::get().reset();
    }

    // A World whose entry stops before the stages, and whose hero car is a plain node. Each
    // World writes the save when it goes, so unless a test means to read one, the file the
    // previous World left is removed first.
    World* enter(SceneTree& tree, bool keep_save = false) {
        if (!keep_save) std::remove(user_path("save.cfg").c_str());
        setenv("STAGED", "1", 1);
        auto w = std::make_unique<World>();
        w->scene_loader = [](const std::string&) { return std::make_unique<SpatialNode>("Car"); };
        testing::internal::CaptureStdout();
        auto* world = static_cast<World*>(tree.set_root(std::move(w)));
        entry_out = testing::internal::GetCapturedStdout();
        unsetenv("STAGED");
        return world;
    }
    static void run(SceneTree& tree, int n, double dt) {
        testing::internal::CaptureStderr();
        for (int i = 0; i < n; ++i) tree.process_frame(dt);
        testing::internal::GetCapturedStderr();
    }
    std::string entry_out;
};

// Two seconds of full gas and full right lock from rest: where the car gets to does not depend
// on how many frames the time is cut into.
TEST_F(DrivingFeelWorld, SameInputsSamePlaceAtAnyFrameRate) {
    struct Run {
        int fps;
        Vec3 pos{0.0f};
        double heading = 0.0, speed = 0.0;
    } runs[] = {{60}, {30}, {20}, {10}, {4}};
    for (Run& r : runs) {
        SceneTree tree;
        World* w = enter(tree);
        w->_car();
        ASSERT_NE(w->car, nullptr);
        w->touch_up = w->touch_right = true;
        run(tree, 2 * r.fps, 1.0 / r.fps);
        r.pos = w->car->position();
        r.heading = w->car_heading;
        r.speed = w->car_speed;
    }
    const Run& ref = runs[0];
    EXPECT_GT(std::hypot(ref.pos.x, ref.pos.z - 40.0f), 10.0f);  // it went somewhere
    for (const Run& r : runs) {
        EXPECT_LT(std::hypot(r.pos.x - ref.pos.x, r.pos.z - ref.pos.z), 0.2) << r.fps << " fps";
        EXPECT_NEAR(r.heading, ref.heading, 0.01) << r.fps << " fps";
        EXPECT_NEAR(r.speed, ref.speed, 0.01) << r.fps << " fps";
    }

    // The case that turned the wrong way at 4 fps: full lock held at 1.5 m/s.
    std::vector<double> yaw;
    for (int fps : {60, 10, 4}) {
        SceneTree tree;
        World* w = enter(tree);
        w->_steer_hold = 1.5;
        w->touch_right = true;
        run(tree, 2 * fps, 1.0 / fps);
        yaw.push_back(w->yaw_rate);
    }
    EXPECT_NEAR(yaw[0], -0.234, 0.002);
    EXPECT_NEAR(yaw[1], yaw[0], 1e-6);
    EXPECT_NEAR(yaw[2], yaw[0], 1e-6);
}

// A frame of 1/60 s or less is the single step it always was, to the bit.
TEST_F(DrivingFeelWorld, ShortFramesAreOneStepExactly) {
    EXPECT_EQ(motion_substeps(1.0 / 60.0), 1);
    EXPECT_EQ(motion_substeps(1.0 / 144.0), 1);
    EXPECT_EQ(motion_substeps(0.0), 1);
    EXPECT_EQ(motion_substeps(1.0 / 60.0 + 1e-6), 2);
    EXPECT_EQ(motion_substeps(0.05), 3);
    EXPECT_EQ(motion_substeps(0.1), 6);
    EXPECT_EQ(motion_substeps(0.25), 15);

    for (double dt : {1.0 / 60.0, 1.0 / 144.0}) {
        SceneTree tree;
        World* w = enter(tree);
        const VehicleModel& veh = w->veh;
        w->_car();
        w->touch_up = w->touch_right = true;
        // The same chain by hand, one step per frame.
        MotionState m;
        double x = 0.0, z = 40.0;
        run(tree, 1, dt);  // the World's first frame
        for (int i = 0; i < 200; ++i) {
            if (i > 0) run(tree, 1, dt);
            drive_step(m, {1.0, 0.0, 1.0}, veh, 1.0, dt);
            Vec3 s = motion_vector(m.car_heading, m.car_speed, m.car_vy, dt);
            MoveResult r = move_with_collision(x, z, m.car_heading, s.x, s.z, {}, {});
            x = float(r.x);
            z = float(r.z);
        }
        EXPECT_EQ(w->car_speed, m.car_speed) << dt;
        EXPECT_EQ(w->car_heading, m.car_heading) << dt;
        EXPECT_EQ(w->car_vy, m.car_vy) << dt;
        EXPECT_EQ(double(w->car->position().x), x) << dt;
        EXPECT_EQ(double(w->car->position().z), z) << dt;
    }
}

// The ground rectangle of a body as the renderer draws it.
Footprint drawn_ground(const MeshInstance& body) {
    Aabb box = body.world_aabb();
    return Footprint{box.position.x, box.position.z, box.size.x, box.size.z};
}

Footprint shrunk(Footprint f, double by) {
    return Footprint{f.x + by, f.z + by, f.width - 2 * by, f.depth - 2 * by};
}

// Every street-front and backdrop building (and every ground-floor band on a facade), driven
// at from each of its four sides, head-on
// and at 0.5 rad either way, at a crawl and at top speed, at 60 fps and at 4 fps: the car's
// body never gets into the building.
// Between the buildings lie alleys and yards with empty ground behind them: driven straight
// at either side from the middle of the road, at every metre of the street, the car stops at
// the building line.
TEST_F(DrivingFeelWorld, TheStreetIsClosedBetweenItsBuildings) {
    const std::string root = generated_root();
    if (root.empty()) GTEST_SKIP() << "no generated asset tree";
    RootScope scope(root);
    SceneTree tree;
    World* w = enter(tree);
    testing::internal::CaptureStderr();
    w->_run_stage(6);
    w->_run_stage(7);
    testing::internal::GetCapturedStderr();
    for (double side : {-1.0, 1.0}) {
        for (double z = -95.0; z <= 95.0; z += 1.0) {
            double x = 0.0;
            const double heading = side * PI / 2;
            for (int i = 0; i < 200; ++i) {
                MoveResult r = move_with_collision(x, z, heading, side * 0.3, 0.0, w->blockers, {});
                x = r.x;
                if (r.hit) break;
            }
            // The deepest facade stands 11.7 m out; the car's nose is 2.3 m ahead of it.
            EXPECT_LT(std::fabs(x), 11.8 - 2.3) << "side " << side << " z " << z;
        }
    }
}

TEST_F(DrivingFeelWorld, BuildingsAreSolidFromEverySide) {
    const std::string root = generated_root();
    if (root.empty()) GTEST_SKIP() << "no generated asset tree";
    RootScope scope(root);
    SceneTree tree;
    World* w = enter(tree);
    testing::internal::CaptureStderr();
    w->_buildings();
    testing::internal::GetCapturedStderr();
    w->_car();
    ASSERT_NE(w->car, nullptr);

    // Street-front bodies whole; backdrop bodies except where they hang over the street's
    // own end (|x| < 9, past z = -90), which the car must cross to reach the wrap at -96.
    std::vector<Footprint> grounds;
    int street_front = 0, backdrop = 0;
    for (const auto& c : w->children()) {
        // The bodies, and the ground-floor bands that stand out of their street faces.
        const bool front = c->name().rfind("Building_", 0) == 0 || c->name().rfind("Band_", 0) == 0;
        if (!front && c->name().rfind("Backdrop_", 0) != 0) continue;
        const Footprint g = drawn_ground(*static_cast<MeshInstance*>(c.get()));
        if (front) {
            ++street_front;
            grounds.push_back(g);
            continue;
        }
        ++backdrop;
        if (g.x < -9.0) grounds.push_back({g.x, g.z, std::min(g.x + g.width, -9.0) - g.x, g.depth});
        if (g.x + g.width > 9.0) {
            const double from = std::max(g.x, 9.0);
            grounds.push_back({from, g.z, g.x + g.width - from, g.depth});
        }
    }
    EXPECT_GT(street_front, 20);
    EXPECT_GT(backdrop, 5);

    // Toward +x, -x, +z, -z: the heading that drives at the face, and where to start.
    struct Side {
        double heading;
        double dx, dz;  // unit direction of travel
    } sides[] = {{PI / 2, 1, 0}, {-PI / 2, -1, 0}, {0.0, 0, 1}, {PI, 0, -1}};
    int runs = 0;
    for (size_t i = 0; i < grounds.size(); ++i) {
        const Footprint& g = grounds[i];
        int runs_here = 0;
        const double cx = g.x + g.width / 2, cz = g.z + g.depth / 2;
        for (const Side& s : sides)
            for (double skew : {0.0, 0.5, -0.5})
                for (double speed : {2.0, 18.0})
                    for (int fps : {60, 4}) {
                        const double h = s.heading + skew;
                        const Footprint me = car_footprint(0, 0, h);
                        // 1.5 m short of the face, centred on it across.
                        const double reach = s.dx != 0 ? g.width / 2 + me.width / 2 + 1.5
                                                       : g.depth / 2 + me.depth / 2 + 1.5;
                        const double x = cx - s.dx * reach, z = cz - s.dz * reach;
                        // Beyond the street's ends the wrap takes the car at once.
                        if (std::fabs(z) > STREET_END) continue;
                        w->car_heading = h;
                        w->car->set_position(Vec3(float(x), World::ROAD_TOP, float(z)));
                        bool clear = true;  // no neighbour stands there
                        for (const Footprint& b : w->blockers)
                            clear = clear && !intersects(car_footprint(x, z, h), b);
                        if (!clear) continue;
                        ++runs;
                        ++runs_here;
                        w->car_speed = w->_prev_v = speed;
                        w->car_vy = w->yaw_rate = w->steer_smooth = 0.0;
                        w->touch_up = true;
                        w->wrap_state = 0;
                        w->fade = 0.0;
                        for (int f = 0; f < fps; ++f) {
                            run(tree, 1, 1.0 / fps);
                            const Vec3 p = w->car->position();
                            const Footprint now = car_footprint(p.x, p.z, w->car_heading);
                            ASSERT_FALSE(intersects(now, shrunk(g, 1e-3)))
                                << "building at (" << cx << ", " << cz << ") heading " << h
                                << " speed " << speed << " fps " << fps << " car at (" << p.x
                                << ", " << p.z << ")";
                        }
                    }
        // At the least a street-front building's face toward the street can be driven at;
        // some backdrop parts stand hidden behind the row and cannot be reached at all.
        if (int(i) < street_front) {
            EXPECT_GE(runs_here, 12) << "building at (" << cx << ", " << cz << ")";
        }
    }
    EXPECT_GT(runs, 400);
}

// Steering along a wall turns the car's footprint into it (turning is never refused); the car
// must still get away, forward or in reverse, and never deeper in.
TEST_F(DrivingFeelWorld, ACarTurnedIntoAWallDrivesOffAgain) {
    for (bool reverse : {false, true}) {
        SceneTree tree;
        World* w = enter(tree);
        w->_car();
        w->_add_blocker(Vec3(-5.95f, 0.0f, 40.0f), 5.0, 30.0);  // a facade flush at x = -0.95
        w->car_heading = PI - 0.05;                             // nose turned 3 degrees into it
        const Footprint wall = w->blockers[0];
        const double before = car_footprint(0, 40, w->car_heading).x;  // 0.11 m into the wall
        ASSERT_TRUE(intersects(car_footprint(0, 40, w->car_heading), wall));
        (reverse ? w->touch_down : w->touch_up) = true;
        run(tree, 120, DT);
        const Vec3 p = w->car->position();
        EXPECT_GT(std::fabs(p.z - 40.0f), 3.0f) << (reverse ? "reverse" : "forward");
        // Never further into the wall than the turn put it.
        EXPECT_GE(car_footprint(p.x, p.z, w->car_heading).x, before - 1e-6);
    }
}

// The street-front buildings stop the car only at the facades: every lane of the road still
// leads to the far end and its wrap, past the backdrop.
TEST_F(DrivingFeelWorld, RoadStaysOpenToBothEnds) {
    const std::string root = generated_root();
    if (root.empty()) GTEST_SKIP() << "no generated asset tree";
    RootScope scope(root);
    for (double heading : {PI, 0.0})
        for (double x : {-5.5, 0.0, 5.5}) {
            SceneTree tree;
            World* w = enter(tree);
            testing::internal::CaptureStderr();
            w->_buildings();
            w->_veil();
            testing::internal::GetCapturedStderr();
            w->_car();
            w->car_heading = heading;
            w->car->set_position(Vec3(float(x), World::ROAD_TOP, 0.0f));
            w->car_speed = w->_prev_v = 18.0;
            w->touch_up = true;
            int frames = 0;
            while (w->wrap_state == 0 && frames < 400) {
                run(tree, 1, DT);
                ++frames;
            }
            EXPECT_EQ(w->wrap_state, 1) << "x " << x << " heading " << heading;
            EXPECT_NEAR(w->car->position().x, x, 1e-4);
        }
}

// A save from a build that let the car through the facades: the car comes back on the road,
// where it can drive, and the "[save]" line says where it was.
TEST_F(DrivingFeelWorld, SavedPlaceOffTheStreetComesBackOnTheRoad) {
    const std::string root = generated_root();
    if (root.empty()) GTEST_SKIP() << "no generated asset tree";
    RootScope scope(root);
    struct Case {
        const char* save;
        Vec3 expect;
        const char* line;
    } cases[] = {
        {"x = 30.0\nz = 12.0\nheading = 3.141592653589793\n",
         {2.5f, 0.06f, 12.0f},
         "[save] loaded pos=(2.5, 0.06, 12.0) heading=3.14 coins=0 moved from (30.0, 0.06, "
         "12.0)\n"},
        {"x = -11.0\nz = -60.0\nheading = 0.0\n",
         {-2.5f, 0.06f, -60.0f},
         "[save] loaded pos=(-2.5, 0.06, -60.0) heading=0.0 coins=0 moved from (-11.0, 0.06, "
         "-60.0)\n"},
        {"x = 4.0\nz = -130.0\nheading = 3.141592653589793\n",
         {2.5f, 0.06f, -92.7f},
         "[save] loaded pos=(2.5, 0.06, -92.7) heading=3.14 coins=0 moved from (4.0, 0.06, "
         "-130.0)\n"},
        {"x = 60.0\nz = 20.0\nheading = 1.5707963267948966\n",
         {1.15f, 0.06f, 20.0f},
         "[save] loaded pos=(1.15, 0.06, 20.0) heading=1.57 coins=0 moved from (60.0, 0.06, "
         "20.0)\n"},
        // On the road and on the sidewalk: as saved.
        {"x = 5.0\nz = 40.0\nheading = 3.141592653589793\n",
         {5.0f, 0.06f, 40.0f},
         "[save] loaded pos=(5.0, 0.06, 40.0) heading=3.14 coins=0\n"},
        {"x = -8.0\nz = 80.0\nheading = 3.141592653589793\n",
         {-8.0f, 0.06f, 80.0f},
         "[save] loaded pos=(-8.0, 0.06, 80.0) heading=3.14 coins=0\n"},
    };
    const std::string path = user_path("save.cfg");
    ASSERT_FALSE(path.empty());
    for (const Case& c : cases) {
        ASSERT_TRUE(write_text_file_atomic(path, std::string("[car]\n") + c.save));
        SceneTree tree;
        World* w = enter(tree, true);
        EXPECT_NE(entry_out.find(c.line), std::string::npos) << entry_out;
        testing::internal::CaptureStderr();
        w->_buildings();
        w->_buildings4();
        testing::internal::GetCapturedStderr();
        w->_car();
        const Vec3 p = w->car->position();
        EXPECT_NEAR(p.x, c.expect.x, 1e-4) << c.save;
        EXPECT_NEAR(p.z, c.expect.z, 1e-4) << c.save;
        EXPECT_TRUE(w->_free(p.x, p.z)) << c.save;
        // And it drives off.
        w->touch_up = true;
        run(tree, 60, DT);
        const Vec3 q = w->car->position();
        EXPECT_GT(std::hypot(q.x - p.x, q.z - p.z), 1.0f) << c.save;
    }
}

}  // namespace
}  // namespace orv
