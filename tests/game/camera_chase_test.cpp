/*
 * Checks the chase camera by feeding it poses frame by frame and comparing against worked numbers.
 * A CameraState carries yaw, reverse swing and mouse offset from one placement to the next, so
 * most tests make a first placement before the one they measure. Mouse motion changes the offset,
 * and later placements use it and let it fade. Keeping the camera out of buildings is tested
 * separately, from footprints alone.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "engine/core/math.h"
#include "game/chase_camera.h"

namespace orv {
namespace {

constexpr double DT = 1.0 / 60.0;
const Vec3 CAR(0.0f, 0.06f, 40.0f);

// From the car at y 0.06, z 40 the camera goes 3.4 up and 8 back, and looks at a point 1.3 up and
// 9 ahead.
TEST(CameraChase, PoseBehindAndAboveAtHeadingPi) {
    CameraState s;
    CameraPose pose = place_camera(s, CAR, PI, 0.0, 0.0);
    EXPECT_TRUE(s.cam_ready);
    EXPECT_DOUBLE_EQ(s.cam_yaw, PI);
    EXPECT_NEAR(pose.position.x, 0.0, 1e-5);
    EXPECT_NEAR(pose.position.y, 3.46, 1e-5);
    EXPECT_NEAR(pose.position.z, 48.0, 1e-5);  // behind: the car faces -z
    EXPECT_NEAR(pose.target.y, 1.36, 1e-5);
    EXPECT_NEAR(pose.target.z, 31.0, 1e-5);
}

TEST(CameraChase, ReverseSwingThreshold) {
    struct Case {
        double speed, rev_after_one_frame;
    } cases[] = {{-0.5, 0.0}, {-0.6, 3.0 * DT}, {0.0, 0.0}};
    for (const Case& c : cases) {
        CameraState s;
        place_camera(s, CAR, PI, 0.0, DT);  // first placement, looking forward
        place_camera(s, CAR, PI, c.speed, DT);
        EXPECT_NEAR(s.cam_rev, c.rev_after_one_frame, 1e-12) << c.speed;
    }
}

TEST(CameraChase, SwingTakesAThirdOfASecondBothWays) {
    CameraState s;
    place_camera(s, CAR, PI, 0.0, DT);
    int frames = 0;
    while (s.cam_rev < 1.0 && frames < 100) {
        place_camera(s, CAR, PI, -2.0, DT);
        ++frames;
    }
    // At 0.05 a frame the swing from 0 to 1 takes 20 frames, and it turns the yaw by another PI.
    EXPECT_EQ(frames, 20);
    EXPECT_NEAR(s.cam_yaw, 2.0 * PI, 1e-12);
    frames = 0;
    while (s.cam_rev > 0.0 && frames < 100) {
        place_camera(s, CAR, PI, -0.5, DT);
        ++frames;
    }
    EXPECT_EQ(frames, 20);
}

// A fresh state has no earlier view to blend from, so the swing is complete at once.
TEST(CameraChase, FirstPlacementSnapsToTheBackView) {
    CameraState s;
    CameraPose pose = place_camera(s, CAR, PI, -3.0, DT);
    EXPECT_EQ(s.cam_rev, 1.0);
    EXPECT_NEAR(pose.position.z, 32.0, 1e-5);  // ahead of the nose, looking back at it
}

TEST(CameraChase, ZeroDeltaNeitherBlendsNorDecays) {
    CameraState s;
    place_camera(s, CAR, PI, 0.0, DT);
    s.cam_mouse_yaw = 0.3;
    place_camera(s, CAR, PI, -3.0, 0.0);
    EXPECT_EQ(s.cam_rev, 0.0);
    EXPECT_EQ(s.cam_mouse_yaw, 0.3);
    // The offset still counts toward the yaw, although no time has passed to reduce it.
    EXPECT_DOUBLE_EQ(s.cam_yaw, PI + 0.3);
}

// Car at (0, 40) facing -z, camera 8 m behind at (0, 48), 3.4 m up.
TEST(CameraChase, StaysOutOfBuildingsAndSeesTheCar) {
    // Footprints are x, z, width and depth. When the car touches the wall, the camera stops at the
    // car instead of being pushed past it.
    const Vec3 cam(0.0f, 3.46f, 48.0f);
    struct Case {
        const char* what;
        std::vector<Footprint> walls;
        double z;  // where the camera stands along the street
    } cases[] = {
        {"open road", {}, 48.0},
        {"a building well to the side", {{6.0, 40.0, 10.0, 10.0}}, 48.0},
        {"the camera inside a building", {{-5.0, 45.0, 10.0, 10.0}}, 45.0 - CAM_WALL_GAP},
        {"a building between camera and car", {{-5.0, 43.0, 10.0, 3.0}}, 43.0 - CAM_WALL_GAP},
        {"the nearer of two",
         {{-5.0, 46.0, 10.0, 10.0}, {-5.0, 44.0, 10.0, 1.0 + 3.0}},
         44.0 - CAM_WALL_GAP},
        {"a parked car behind is looked over", {{-1.1, 45.0, 2.2, 4.8}}, 48.0},
        {"the car touching the wall", {{-5.0, 40.1, 10.0, 10.0}}, 40.0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Vec3 p = clear_of_walls(CAR, cam, c.walls);
        EXPECT_NEAR(p.x, 0.0, 1e-5);
        EXPECT_NEAR(p.y, cam.y, 1e-6);
        EXPECT_NEAR(p.z, c.z, 1e-4);
    }
}

TEST(CameraMouseLook, MotionDecayAndLimits) {
    MouseLook m;
    m.mouse_look = true;
    CameraState s;
    mouse_look_motion(m, s.cam_mouse_yaw, 10.0, 1.0);
    // Ten pixels at sensitivity 1 turn the view by 0.0022 each, against the direction of motion.
    EXPECT_NEAR(s.cam_mouse_yaw, -0.022, 1e-12);
    EXPECT_EQ(m.mm_events, 1);
    EXPECT_EQ(m.mm_px, 10.0);

    // The offset used in a frame is the one from before that frame's decay.
    place_camera(s, CAR, PI, 0.0, 0.001);
    EXPECT_NEAR(s.cam_yaw, PI - 0.022, 1e-12);
    double t = 0.001;
    while (s.cam_mouse_yaw != 0.0 && t < 1.0) {
        place_camera(s, CAR, PI, 0.0, 0.001);
        t += 0.001;
    }
    // The offset shrinks at a steady 0.35 per second: 0.022 lasts 0.063 s, and the full 0.85 PI
    // about 7.63 s.
    EXPECT_NEAR(t, 0.063, 0.0015);

    // The largest offset, and how long it takes to spring back.
    mouse_look_motion(m, s.cam_mouse_yaw, -1e6, 3.0);
    EXPECT_DOUBLE_EQ(s.cam_mouse_yaw, 0.85 * PI);
    mouse_look_motion(m, s.cam_mouse_yaw, 1e6, 3.0);
    EXPECT_DOUBLE_EQ(s.cam_mouse_yaw, -0.85 * PI);
    int frames = 0;
    while (s.cam_mouse_yaw != 0.0 && frames < 10000) {
        place_camera(s, CAR, PI, 0.0, DT);
        ++frames;
    }
    EXPECT_NEAR(frames * DT, 7.63, 0.02);
}

// Look is off by default, and then neither the offset nor the counters may change.
TEST(CameraMouseLook, IgnoredWhileOff) {
    MouseLook m;
    double yaw = 0.1;
    mouse_look_motion(m, yaw, 50.0, 1.0);
    EXPECT_EQ(yaw, 0.1);
    EXPECT_EQ(m.mm_events, 0);
    EXPECT_EQ(m.mm_px, 0.0);
}

}  // namespace
}  // namespace orv
