#include <gtest/gtest.h>

#include <cmath>
#include <iterator>

#include "engine/core/math.h"
#include "game/driving.h"

namespace orv {
namespace {

constexpr double DT = 1.0 / 60.0;

VehicleModel quiet_model() {
    VehicleModel veh;
    testing::internal::CaptureStdout();
    veh.load_reference("/nonexistent-root");
    testing::internal::GetCapturedStdout();
    return veh;
}

TEST(DrivingSpeedLaw, GasFromRestReachesTopSpeedAndStays) {
    double v = 0.0;
    int frames = 0;
    while (v < MAX_SPEED && frames < 1000) {
        double before = v;
        v = speed_law(v, 1.0, 0.0, DT);
        if (v < MAX_SPEED) {
            EXPECT_NEAR(v - before, ACCEL * DT, 1e-12);
        }
        ++frames;
    }
    EXPECT_DOUBLE_EQ(v, MAX_SPEED);
    EXPECT_NEAR(frames * DT, 18.0 / 7.0, 2 * DT);
    EXPECT_DOUBLE_EQ(speed_law(v, 1.0, 0.0, DT), MAX_SPEED);
}

TEST(DrivingSpeedLaw, CoastingStopsAtZeroWithoutChangingSign) {
    for (double start : {18.0, -6.3, 0.01, -0.01}) {
        double v = start;
        for (int i = 0; i < 600; ++i) {
            double next = speed_law(v, 0.0, 0.0, DT);
            EXPECT_GE(next * start, 0.0) << start;
            if (std::fabs(v) > ROLL_DRAG * DT) {
                EXPECT_NEAR(std::fabs(v) - std::fabs(next), ROLL_DRAG * DT, 1e-12);
            }
            v = next;
        }
        EXPECT_EQ(v, 0.0) << start;
    }
}

TEST(DrivingSpeedLaw, BrakeToExactlyZeroThenReverse) {
    double v = 18.0;
    // Full braking at top speed, the crawl rate near 0.
    EXPECT_NEAR(18.0 - speed_law(18.0, 0.0, 1.0, DT), 8.0 * DT, 1e-12);
    EXPECT_NEAR(0.1 - speed_law(0.1, 0.0, 1.0, 0.001), 8.0 * (0.65 + 0.35 * 0.1 / 18.0) * 0.001,
                1e-12);
    int frames = 0;
    while (v > 0.0) {
        v = speed_law(v, 0.0, 1.0, DT);
        ++frames;
        ASSERT_LT(frames, 1000);
    }
    EXPECT_EQ(v, 0.0);  // lands on 0, not below
    v = speed_law(v, 0.0, 1.0, DT);
    EXPECT_NEAR(v, -4.2 * DT, 1e-12);
    for (int i = 0; i < 200; ++i) v = speed_law(v, 0.0, 1.0, DT);
    EXPECT_DOUBLE_EQ(v, -6.3);
}

TEST(DrivingSpeedLaw, GasAndBrakeTogether) {
    struct Case {
        double v, expected;
    } cases[] = {
        {10.0, speed_law(10.0, 0.0, 1.0, DT)},  // forward: brakes as with brake alone
        {0.0, 0.0},                             // at rest: held at 0
        {-3.0, 0.0},                            // reversing: 0 at once
    };
    for (const Case& c : cases) EXPECT_DOUBLE_EQ(speed_law(c.v, 1.0, 1.0, DT), c.expected);
    // The size of gas and brake does not matter to the law.
    EXPECT_DOUBLE_EQ(speed_law(5.0, 0.13, 0.0, DT), speed_law(5.0, 1.0, 0.0, DT));
    EXPECT_DOUBLE_EQ(speed_law(5.0, 0.0, 0.13, DT), speed_law(5.0, 0.0, 1.0, DT));
}

TEST(DrivingSpeedLaw, GasWhileReversingRisesThroughZero) {
    double v = -1.0;
    for (int i = 0; i < 30; ++i) v = speed_law(v, 1.0, 0.0, DT);
    EXPECT_NEAR(v, -1.0 + 30 * ACCEL * DT, 1e-9);
    EXPECT_GT(v, 0.0);
}

TEST(DrivingInput, KeysTouchAndPadSources) {
    struct Case {
        const char* name;
        DriveControls c;
        double gas, brake, steer;
    };
    auto with = [](auto f) {
        DriveControls c;
        f(c);
        return c;
    };
    Case cases[] = {
        {"nothing", {}, 0, 0, 0},
        {"W", with([](auto& c) { c.keys.w = true; }), 1, 0, 0},
        {"Up", with([](auto& c) { c.keys.up = true; }), 1, 0, 0},
        {"S", with([](auto& c) { c.keys.s = true; }), 0, 1, 0},
        {"Down+touch_down", with([](auto& c) { c.keys.down = c.touch_down = true; }), 0, 1, 0},
        {"A", with([](auto& c) { c.keys.a = true; }), 0, 0, -1},
        {"D and Right count once", with([](auto& c) { c.keys.d = c.keys.right = true; }), 0, 0, 1},
        {"left and right cancel", with([](auto& c) { c.keys.a = c.touch_right = true; }), 0, 0, 0},
        {"touch_up", with([](auto& c) { c.touch_up = true; }), 1, 0, 0},
        {"D + stick + dpad", with([](auto& c) {
             c.keys.d = true;
             c.pad.left_x = 1.0;
             c.pad.dpad_right = true;
         }),
         0, 0, 3},
        {"trigger 0.12 ignored", with([](auto& c) { c.pad.trigger_right = 0.12; }), 0, 0, 0},
        {"trigger 0.13 counts", with([](auto& c) { c.pad.trigger_right = 0.13; }), 0.13, 0, 0},
        {"left trigger 0.12 ignored", with([](auto& c) { c.pad.trigger_left = 0.12; }), 0, 0, 0},
        {"left trigger 0.5", with([](auto& c) { c.pad.trigger_left = 0.5; }), 0, 0.5, 0},
        {"negative trigger", with([](auto& c) { c.pad.trigger_right = -1.0; }), 0, 0, 0},
        {"key beats trigger", with([](auto& c) {
             c.keys.w = true;
             c.pad.trigger_right = 0.5;
         }),
         1, 0, 0},
        {"dpad up", with([](auto& c) { c.pad.dpad_up = true; }), 1, 0, 0},
        {"dpad down", with([](auto& c) { c.pad.dpad_down = true; }), 0, 1, 0},
        {"face button", with([](auto& c) { c.pad.face_bottom = true; }), 0, 1, 0},
        {"dpad left", with([](auto& c) { c.pad.dpad_left = true; }), 0, 0, -1},
    };
    for (const Case& k : cases) {
        DriveInput in = merge_driver_input(k.c, false, 100);
        EXPECT_DOUBLE_EQ(in.gas, k.gas) << k.name;
        EXPECT_DOUBLE_EQ(in.brake, k.brake) << k.name;
        EXPECT_DOUBLE_EQ(in.steer, k.steer) << k.name;
    }
}

TEST(DrivingInput, StickDeadZone) {
    struct Case {
        double x, steer;
    } cases[] = {{0.0, 0.0},    {0.18, 0.0}, {-0.18, 0.0}, {0.59, 0.5},
                 {-0.59, -0.5}, {1.0, 1.0},  {-1.0, -1.0}, {1.5, 1.0}};
    for (const Case& c : cases) EXPECT_NEAR(stick_steer(c.x), c.steer, 1e-12) << c.x;
    EXPECT_EQ(stick_steer(std::nan("")), 0.0);
}

TEST(DrivingInput, AutodriveReplacesEveryInput) {
    DriveControls c;
    c.keys.s = c.keys.a = c.touch_down = true;
    c.pad.trigger_left = 1.0;
    DriveInput early = merge_driver_input(c, true, 60);
    EXPECT_EQ(early.gas, 1.0);
    EXPECT_EQ(early.brake, 0.0);
    EXPECT_EQ(early.steer, 0.0);
    DriveInput late = merge_driver_input(c, true, 61);
    EXPECT_EQ(late.steer, 0.25);
    EXPECT_EQ(late.brake, 0.0);
}

TEST(DrivingSteer, SensitivityClampsAfterScaling) {
    VehicleModel veh = quiet_model();
    struct Case {
        double steer, sens, target;
    } cases[] = {{2.0, 1.0, 1.0}, {1.0, 0.4, 0.4}, {0.5, 2.0, 1.0}, {-3.0, 1.0, -1.0}};
    for (const Case& c : cases) {
        MotionState m;
        // A huge dt makes the smoothing land on its target.
        DriveInput in{0.0, 0.0, c.steer};
        drive_step(m, in, veh, c.sens, 100.0);
        EXPECT_NEAR(m.steer_smooth, c.target, 1e-9) << c.steer << " " << c.sens;
    }
}

TEST(DrivingSteer, SmoothingTimeConstant) {
    VehicleModel veh = quiet_model();
    MotionState m;
    const double dt = 0.18 / 100.0;
    for (int i = 0; i < 100; ++i) drive_step(m, {0.0, 0.0, 1.0}, veh, 1.0, dt);
    EXPECT_NEAR(m.steer_smooth, 1.0 - std::exp(-1.0), 1e-9);
}

// Runs n updates at a held speed with full right steer.
MotionState hold_and_steer(const VehicleModel& veh, double hold, int n, double dt = DT) {
    MotionState m;
    m._steer_hold = hold;
    for (int i = 0; i < n; ++i) drive_step(m, {0.0, 0.0, 1.0}, veh, 1.0, dt);
    return m;
}

TEST(DrivingYaw, KinematicBranchSettles) {
    VehicleModel veh = quiet_model();
    MotionState m = hold_and_steer(veh, 1.4, 300);
    EXPECT_NEAR(m.yaw_rate, -1.4 * std::tan(deg_to_rad(24.0)) / 2.6, 1e-4);
    EXPECT_TRUE(m._last_res.empty());
    EXPECT_LT(m.car_heading, PI);  // positive steer lowers the heading

    // Reversing at walking pace turns the other way.
    MotionState r;
    r.car_speed = -1.0;
    for (int i = 0; i < 120; ++i) {
        r.car_speed = -1.0;  // held against the coasting drag
        drive_step(r, {0.0, 0.0, 1.0}, veh, 1.0, DT);
    }
    EXPECT_GT(r.yaw_rate, 0.0);
}

TEST(DrivingYaw, KinematicYawDecaysWithoutSpeedOrSteer) {
    VehicleModel veh = quiet_model();
    for (double speed : {0.04, 1.0}) {
        MotionState m;
        m.yaw_rate = 0.5;
        m.car_vy = 2.0;
        m._steer_hold = speed;
        double steer = speed < 0.05 ? 1.0 : 0.0;
        drive_step(m, {0.0, 0.0, steer}, veh, 1.0, 0.12);
        // steer 0 keeps |steer_smooth| at 0; at 0.04 m/s any steer leaves a zero target.
        EXPECT_NEAR(m.yaw_rate, 0.5 * std::exp(-1.0), 1e-9) << speed;
        EXPECT_NEAR(m.car_vy, 2.0 * std::exp(-0.12 / 0.2), 1e-9) << speed;
    }
}

TEST(DrivingYaw, DynamicBranchFromExactlyOnePointFive) {
    VehicleModel veh = quiet_model();
    MotionState m = hold_and_steer(veh, 1.5, 1);
    EXPECT_FALSE(m._last_res.empty());
    EXPECT_EQ(m.yaw_rate, m._last_res.r);
    EXPECT_EQ(m.car_vy, m._last_res.vy);
}

TEST(DrivingYaw, FullLockAtTopSpeedSettlesNearMinusHalf) {
    VehicleModel veh = quiet_model();
    MotionState m = hold_and_steer(veh, 18.0, 120);
    EXPECT_NEAR(m.yaw_rate, -0.50, 0.01);
    double lat = std::fabs(m.yaw_rate) * 18.0;
    EXPECT_NEAR(lat, 9.1, 0.15);
    EXPECT_LT(lat, veh.max_lat_accel());
    // Settled: another second changes it little.
    MotionState later = hold_and_steer(veh, 18.0, 180);
    EXPECT_NEAR(later.yaw_rate, m.yaw_rate, 0.005);
}

TEST(DrivingYaw, ReverseAboveWalkingPaceTurnsLikeAtWalkingPace) {
    VehicleModel veh = quiet_model();
    MotionState m;
    for (int i = 0; i < 60; ++i) {
        m.car_speed = -5.0;
        m._prev_v = -5.0;
        drive_step(m, {0.0, 1.0, 1.0}, veh, 1.0, DT);  // brake held keeps reversing
    }
    // The other way from forward, as below 1.5 m/s; the tyre model is not asked.
    EXPECT_GT(m.yaw_rate, 0.0);
    EXPECT_TRUE(m._last_res.empty());
}

TEST(DrivingYaw, HeadingIntegratesAndPrevSpeedFollows) {
    VehicleModel veh = quiet_model();
    MotionState m;
    m.car_heading = 10.0 * PI;  // never reduced to one turn
    m.yaw_rate = 0.0;
    drive_step(m, {1.0, 0.0, 0.0}, veh, 1.0, DT);
    EXPECT_DOUBLE_EQ(m._prev_v, m.car_speed);
    EXPECT_DOUBLE_EQ(m.car_heading, 10.0 * PI + m.yaw_rate * DT);
}

TEST(DrivingVectors, AtHeadingPi) {
    Vec3 f = forward_vector(PI), s = side_vector(PI);
    EXPECT_NEAR(f.x, 0.0, 1e-6);
    EXPECT_NEAR(f.z, -1.0, 1e-6);
    EXPECT_NEAR(s.x, 1.0, 1e-6);
    EXPECT_NEAR(s.z, 0.0, 1e-6);
    // The lateral velocity runs where a positive yaw rate turns the nose: at heading pi that
    // is -x, against the side vector.
    Vec3 mv = motion_vector(PI, 10.0, 2.0, 0.1);
    EXPECT_NEAR(mv.x, -0.2, 1e-6);
    EXPECT_NEAR(mv.z, -1.0, 1e-6);
    EXPECT_EQ(mv.y, 0.0f);
}

double deg(double rad) {
    return rad * 180.0 / PI;
}

// The angle, in degrees within (-180, 180], from direction a to direction b on the ground.
double angle_between(double ax, double az, double bx, double bz) {
    return deg(std::atan2(ax * bz - az * bx, ax * bx + az * bz));
}

// --- a slow turn rolls ---------------------------------------------------------------------

// At a few metres per second a full-lock turn asks the tyres for little more than 1 m/s^2, so
// they hardly slip: the unsteered rear wheels run along their own heading, and the centre of
// mass, ahead of them, is carried toward the inside of the turn by the rolling geometry,
// atan(b * r / v) with b the distance back to the rear axle.
TEST(DrivingFeel, SlowFullLockTurnRollsOnItsRearWheels) {
    const VehicleModel veh = quiet_model();
    const double b = veh.p.get("wheelbase_m") * veh.p.get("front_weight_fraction");
    for (double v : {2.0, 3.0, 4.0}) {
        MotionState m;
        m._steer_hold = v;
        for (int i = 0; i < 300; ++i) drive_step(m, {0.0, 0.0, 1.0}, veh, 1.0, DT);
        const double h0 = m.car_heading;
        drive_step(m, {0.0, 0.0, 1.0}, veh, 1.0, DT);
        const double h1 = m.car_heading;
        ASSERT_GE(v, DYNAMIC_SPEED);
        ASSERT_LT(m.yaw_rate, 0.0) << v;  // a right steer lowers the heading

        const Vec3 step = motion_vector(h1, m.car_speed, m.car_vy, DT);
        const Vec3 f0 = forward_vector(h0), f1 = forward_vector(h1);
        const double mid = 0.5 * (h0 + h1);
        const Vec3 f = forward_vector(mid);
        // The rear axle sits b behind the centre, so it moves by the centre's step less the
        // swing of that lever.
        const double rx = step.x - b * (f1.x - f0.x), rz = step.z - b * (f1.z - f0.z);
        EXPECT_LT(std::fabs(angle_between(f.x, f.z, rx, rz)), 1.0) << v << " m/s";

        // The centre's path lies on the inside of the turn: the way the nose is turning.
        const double centre = angle_between(f.x, f.z, step.x, step.z);
        const double turning = angle_between(f0.x, f0.z, f1.x, f1.z);
        EXPECT_GT(centre * turning, 0.0) << v << " m/s";
        EXPECT_NEAR(std::fabs(centre), deg(std::atan(b * std::fabs(m.yaw_rate) / v)), 1.0) << v;
    }
}

// --- reverse steers like a car ---------------------------------------------------------------

// Rolling backward with the wheels turned, a car yaws at r = vx * tan(delta) / L: with vx < 0
// a right steer raises the heading, the other way from driving forward, at every speed, and the
// car moves along its heading instead of crabbing across it.
TEST(DrivingFeel, ReverseSteersTheSameWayAtEverySpeed) {
    const VehicleModel veh = quiet_model();
    struct Case {
        double v;
        double yaw = 0.0;
    } cases[] = {{0.5}, {1.4}, {1.6}, {3.0}, {6.3}};
    for (Case& c : cases) {
        MotionState m;
        double h0 = 0.0, h1 = 0.0;
        for (int i = 0; i < 240; ++i) {
            // Held at the speed against the rolling drag, nothing pressed but the steer.
            m.car_speed = m._prev_v = -c.v;
            h0 = m.car_heading;
            drive_step(m, {0.0, 0.0, 1.0}, veh, 1.0, DT);
            h1 = m.car_heading;
        }
        c.yaw = m.yaw_rate;
        EXPECT_GT(m.yaw_rate, 0.0) << c.v << " m/s";
        EXPECT_GT(h1, h0) << c.v << " m/s";
        const Vec3 step = motion_vector(h1, m.car_speed, m.car_vy, DT);
        const Vec3 back = forward_vector(0.5 * (h0 + h1));
        EXPECT_LT(std::fabs(angle_between(-back.x, -back.z, step.x, step.z)), 2.0) << c.v << " m/s";
        // Lateral acceleration within the tyres' grip.
        EXPECT_LT(std::fabs(m.yaw_rate) * c.v, veh.max_lat_accel()) << c.v;
    }
    // No jump across 1.5 m/s: the yaw rate grows with the speed as rolling says, r / v fixed
    // by the full lock.
    EXPECT_NEAR(cases[2].yaw / 1.6, cases[1].yaw / 1.4, 0.02 * cases[1].yaw / 1.4);
    for (size_t i = 1; i < std::size(cases); ++i) EXPECT_GT(cases[i].yaw, cases[i - 1].yaw);

    // Forward at the same speeds the same steer turns the other way.
    for (double v : {1.4, 3.0, 6.3}) {
        MotionState m;
        m._steer_hold = v;
        for (int i = 0; i < 240; ++i) drive_step(m, {0.0, 0.0, 1.0}, veh, 1.0, DT);
        EXPECT_LT(m.yaw_rate, 0.0) << v;
    }
}

}  // namespace
}  // namespace orv
