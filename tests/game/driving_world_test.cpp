// The driving steps inside the World's update: AUTODRIVE, keys through the controls hook,
// collision with blockers, the wrap, fuel and the chase camera, on a bare SceneTree with a
// car scene made by the test.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <sstream>
#include <string>
#include <vector>

#include "engine/input/input.h"
#include "engine/io/paths.h"
#include "engine/scene/camera.h"
#include "engine/scene/tree.h"
#include "engine/ui/layer.h"
#include "game/world.h"
#include "tests/support/drive_lines.h"

namespace orv {
namespace {

constexpr double DT = 0.0166667;
const char* const ENV[] = {"STAGED", "NOCAR", "PEDS", "TESTS", "AUTODRIVE"};

class DrivingWorld : public ::testing::Test {
  protected:
    // An empty resource root (the vehicle model runs on its defaults, whatever the build
    // tree holds) and a user dir of its own, so no save is read or left behind.
    void SetUp() override {
        for (const char* v : ENV) unsetenv(v);
        char tmpl[] = "/tmp/orv_drive_XXXXXX";
        ASSERT_NE(mkdtemp(tmpl), nullptr);
        dir = tmpl;
        set_resource_root(dir);
        set_user_data_dir(dir);
        Input::get().reset();
    }
    void TearDown() override {
        for (const char* v : ENV) unsetenv(v);
        Input::get().reset();
        Input::get().set_pointer_backend(nullptr);
        set_resource_root("");
        set_user_data_dir("");
        std::string cmd = "rm -rf '" + dir + "'";
        if (std::system(cmd.c_str()) != 0) ADD_FAILURE() << "cannot remove " << dir;
    }

    // A complete World whose hero car is a plain node.
    World* make_world(SceneTree& tree) {
        auto w = std::make_unique<World>();
        w->scene_loader = [](const std::string&) { return std::make_unique<SpatialNode>("Car"); };
        testing::internal::CaptureStdout();
        auto* world = static_cast<World*>(tree.set_root(std::move(w)));
        veh_line = testing::internal::GetCapturedStdout();
        return world;
    }

    // Runs n updates, returning what went to standard error.
    static std::string run(SceneTree& tree, int n, double dt = DT) {
        testing::internal::CaptureStderr();
        for (int i = 0; i < n; ++i) tree.process_frame(dt);
        return testing::internal::GetCapturedStderr();
    }

    std::string veh_line;
    std::string dir;
};

using test::drive_lines;
using test::DriveLine;

TEST_F(DrivingWorld, AutodriveFollowsTheLaws) {
    setenv("AUTODRIVE", "1", 1);
    SceneTree tree;
    World* w = make_world(tree);
    // The first line; the scenery stages write their own lines after it.
    EXPECT_EQ(veh_line.substr(0, veh_line.find('\n') + 1),
              "[veh] reference=defaults car=? mass=1619.0 wb=2.851 mu=0.94 ratio=15.0 "
              "lat_g_max=0.94\n");
    // Keys, touch flags and pads are ignored under AUTODRIVE.
    w->touch_down = true;
    Input::get().note(key_event(true, 's', 's'));
    Input::get().note(pad_axis_event(0, PadAxis::TriggerLeft, 1.0f));
    std::vector<DriveLine> lines = drive_lines(run(tree, 400));
    ASSERT_EQ(lines.size(), 20u);
    double prev_heading = PI;
    for (const DriveLine& d : lines) {
        double expect_speed = std::min(7.0 * d.frame * DT, 18.0);
        EXPECT_NEAR(d.speed, expect_speed, 0.006) << d.frame;
        EXPECT_DOUBLE_EQ(d.y, 0.06);
        if (d.frame <= 60) {
            EXPECT_NEAR(d.heading, PI, 0.0006) << d.frame;  // straight until update 61
            EXPECT_NEAR(d.x, 0.0, 1e-6);
        } else {
            EXPECT_LT(d.heading, prev_heading) << d.frame;  // steer 0.25 lowers the heading
        }
        prev_heading = d.heading;
    }
    EXPECT_LT(lines[2].z, 40.0);  // moving off toward -z
    EXPECT_NEAR(w->fuel, 40.0 - 0.02 * 400 * DT, 1e-9);
    EXPECT_FALSE(w->_last_res.empty());
}

TEST_F(DrivingWorld, KeysAndPadThroughTheInputStateAndSensitivity) {
    SceneTree tree;
    World* w = make_world(tree);
    Input& in = Input::get();
    // W by the letter it produces (whatever key position the layout gives it).
    in.note(key_event(true, 'z', 'w'));
    run(tree, 60);
    EXPECT_NEAR(w->car_speed, 7.0 * 60 * DT, 1e-9);
    EXPECT_NEAR(w->car_heading, PI, 1e-9);
    in.note(key_event(true, KEY_RIGHT, 0));
    w->steer_sens = 0.4;
    run(tree, 600);
    EXPECT_NEAR(w->steer_smooth, 0.4, 1e-6);
    EXPECT_LT(w->car_heading, PI - 0.5);

    // The pad in use is pad_id: another pad's stick does nothing.
    in.reset();
    in.note(pad_axis_event(3, PadAxis::LeftX, -1.0f));
    run(tree, 300);
    EXPECT_NEAR(w->steer_smooth, 0.0, 1e-6);
    w->pad_id = 3;
    w->steer_sens = 1.0;
    run(tree, 300);
    EXPECT_NEAR(w->steer_smooth, -1.0, 1e-6);
    in.note(pad_button_event(3, PadButton::A, true));  // bottom face button brakes
    run(tree, 600);
    EXPECT_DOUBLE_EQ(w->car_speed, -6.3);
}

TEST_F(DrivingWorld, ControlsMoveSpeedAndHeadingWithoutACar) {
    setenv("NOCAR", "1", 1);
    SceneTree tree;
    World* w = make_world(tree);
    ASSERT_EQ(w->car, nullptr);
    w->touch_up = true;
    w->touch_right = true;
    run(tree, 300);
    EXPECT_DOUBLE_EQ(w->car_speed, 18.0);
    EXPECT_LT(w->car_heading, PI);
    EXPECT_DOUBLE_EQ(w->fuel, 40.0);  // nothing burns without the car
    EXPECT_FALSE(w->_refuelling);
    ASSERT_NE(w->cam, nullptr);  // created, never placed
    EXPECT_FALSE(w->cam_ready);
    EXPECT_EQ(w->cam->position(), Vec3(0.0f));
}

TEST_F(DrivingWorld, BlockerStopsTheCarAndLogsTheHit) {
    // The "end" script holds the gas (any TESTS value clears the touch flags every frame).
    setenv("TESTS", "end", 1);
    SceneTree tree;
    World* w = make_world(tree);
    const size_t before = w->blockers.size();            // the parked cars'
    w->_add_blocker(Vec3(0.0f, 5.0f, 30.0f), 5.0, 1.0);  // wall across z 29..31
    EXPECT_EQ(w->blockers.size(), before + 1);
    EXPECT_DOUBLE_EQ(w->blockers.back().x, -5.0);
    EXPECT_DOUBLE_EQ(w->blockers.back().depth, 2.0);
    std::string err = run(tree, 120);
    // Stopped with the nose short of the wall at z = 31 and the car's tail at most 2.3 m
    // behind the centre; the refused step never moves it up to the contact point.
    EXPECT_GT(w->car->position().z, 31.0f + 2.3f);
    EXPECT_NE(err.find("\n[test] HIT at ("), std::string::npos) << err;
    EXPECT_NE(err.find(" ratio=0.0 speed=0.0"), std::string::npos) << err;
    EXPECT_FALSE(w->_free(0.0, 33.0));
    EXPECT_TRUE(w->_free(0.0, 34.0));

    w->switches.tests.clear();  // as a World made without TESTS; the script's last gas stays on
    std::string quiet = run(tree, 20);
    EXPECT_EQ(quiet.find("[test] HIT"), std::string::npos);
    EXPECT_TRUE(w->_hit_this_frame);
}

TEST_F(DrivingWorld, MovingFootprintAlreadyOverlappingDoesNotBlock) {
    SceneTree tree;
    World* w = make_world(tree);
    w->dyn_blockers.push_back(footprint_around(0.0, 39.0, 0.95, 2.36));
    EXPECT_TRUE(w->_free(0.0, 39.5));
    w->dyn_blockers = {footprint_around(0.0, 30.0, 0.95, 2.36)};
    EXPECT_FALSE(w->_free(0.0, 34.0));
}

TEST_F(DrivingWorld, WrapAtTheFarEnd) {
    SceneTree tree;
    World* w = make_world(tree);
    w->car->set_position(Vec3(2.0f, 0.06f, -95.9f));
    w->touch_up = true;
    w->car_speed = 18.0;
    w->_prev_v = 18.0;
    ASSERT_NE(w->veil, nullptr);
    ASSERT_NE(w->veil->layer(), nullptr);
    EXPECT_EQ(w->veil->layer()->order(), 10);
    EXPECT_EQ(w->veil->mouse_filter, MouseFilter::Ignore);
    EXPECT_EQ(w->veil->color, Vec4(0.0f, 0.0f, 0.0f, 0.0f));
    run(tree, 1);  // 0.3 m past the end
    EXPECT_EQ(w->wrap_state, 1);
    EXPECT_FLOAT_EQ(w->veil->color.a, float(DT / 0.15));
    EXPECT_FLOAT_EQ(w->car->position().z, -96.0f);
    EXPECT_NEAR(w->fade, DT / 0.15, 1e-9);
    int frames = 1;
    while (w->wrap_state == 1 && frames < 100) {
        run(tree, 1);
        ++frames;
    }
    EXPECT_EQ(frames, 9);  // 0.15 s at 60 updates per second
    EXPECT_EQ(w->wrap_state, 2);
    EXPECT_EQ(w->veil->color.a, 1.0f);
    EXPECT_NEAR(w->car->position().z, 94.0f, 0.001f);
    EXPECT_FLOAT_EQ(w->car->position().x, 2.0f);  // x is never wrapped
    run(tree, 9);
    EXPECT_EQ(w->wrap_state, 0);
    EXPECT_EQ(w->fade, 0.0);
    EXPECT_EQ(w->veil->color.a, 0.0f);
    EXPECT_LT(w->car->position().z, 94.0f);  // drove on after the jump
}

TEST_F(DrivingWorld, RefuelsStandingBesideAStation) {
    SceneTree tree;
    World* w = make_world(tree);
    w->fuel = 0.0;
    w->car->set_position(Vec3(8.0f + 10.9f, 0.06f, 62.0f));
    run(tree, 60);
    EXPECT_TRUE(w->_refuelling);
    EXPECT_NEAR(w->fuel, 9.0 * 60 * DT, 1e-6);
}

TEST_F(DrivingWorld, CameraFollowsTheCarAndSwingsWhenReversing) {
    SceneTree tree;
    World* w = make_world(tree);
    ASSERT_NE(w->cam, nullptr);
    EXPECT_TRUE(w->cam->is_current());
    EXPECT_FLOAT_EQ(w->cam->fov_deg, 62.0f);
    EXPECT_FLOAT_EQ(w->cam->far, 140.0f);  // 320 m when made; the view distance from stage 17
    EXPECT_TRUE(w->cam_ready);             // placed once by its stage
    Vec3 p = w->cam->position();
    EXPECT_NEAR(p.z, 48.0f, 1e-4f);
    EXPECT_NEAR(p.y, 3.46f, 1e-4f);
    Vec3 f = w->cam->forward();
    EXPECT_LT(f.z, -0.95f);  // looks along the car's heading, -z
    EXPECT_LT(f.y, 0.0f);    // a little down

    w->touch_down = true;  // reverse
    run(tree, 60);
    EXPECT_LT(w->car_speed, -0.5);
    EXPECT_EQ(w->cam_rev, 1.0);
    EXPECT_GT(w->cam->forward().z, 0.95f);  // looking back along +z
}

// Records what the mouse look asks of the platform's pointer.
struct FakePointer : PointerCaptureBackend {
    std::vector<bool> calls;
    bool set_captured(bool on) override {
        calls.push_back(on);
        return true;
    }
};

TEST_F(DrivingWorld, MouseLookInput) {
    SceneTree tree;
    World* w = make_world(tree);
    FakePointer pointer;
    Input::get().set_pointer_backend(&pointer);

    InputEvent motion;
    motion.type = InputType::PointerMotion;
    motion.relative = Vec2(10.0f, 40.0f);
    tree.dispatch_input(motion);  // mouse look is off: ignored entirely
    EXPECT_EQ(w->mm_events, 0);
    EXPECT_EQ(w->cam_mouse_yaw, 0.0);

    InputEvent press;
    press.type = InputType::PointerButton;
    press.pressed = true;
    press.button = 1;
    tree.dispatch_input(press);
    EXPECT_TRUE(w->mouse_look);
    EXPECT_TRUE(Input::get().pointer_captured());
    EXPECT_FALSE(press.handled);  // not consumed

    InputEvent motion2 = motion;
    tree.dispatch_input(motion2);
    EXPECT_EQ(w->mm_events, 1);
    EXPECT_DOUBLE_EQ(w->mm_px, 10.0);
    EXPECT_NEAR(w->cam_mouse_yaw, -0.022, 1e-7);

    InputEvent esc;
    esc.type = InputType::Key;
    esc.pressed = true;
    esc.keycode = KEY_ESCAPE;
    tree.dispatch_input(esc);
    EXPECT_FALSE(w->mouse_look);
    InputEvent esc2 = esc;
    esc2.echo = true;
    tree.dispatch_input(esc2);  // frees the pointer again although already off
    EXPECT_EQ(pointer.calls, (std::vector<bool>{true, false, false}));
    EXPECT_FALSE(Input::get().pointer_captured());
    EXPECT_NEAR(w->cam_mouse_yaw, -0.022, 1e-7);  // not reset: it decays
    run(tree, 4);
    EXPECT_EQ(w->cam_mouse_yaw, 0.0);
}

}  // namespace
}  // namespace orv
