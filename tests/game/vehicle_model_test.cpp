/*
 * Checks the car model in two halves: reading its parameters from a JSON reference, and the
 * steering, grip and motion results computed from them. The reference tests load a document from a
 * temporary root or the fixture, then compare the printed summary, the stored parameters and,
 * where it matters, the warning count. The formula tests mostly load from a root that does not
 * exist, so their expected numbers rest on the built-in defaults, such as mass 1619 and grip 0.94;
 * changing a default shifts those expectations too. Models are built afresh in each test, while
 * the warning count keeps running and is compared before and after a load.
 */
#include "game/vehicle_model.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <cmath>
#include <fstream>
#include <string>

#include "engine/core/log.h"
#include "engine/core/math.h"

namespace orv {
namespace {

// The loader appends data/vehicle_reference.json to its root, so the trailing ".." makes this
// resolve to tests/game/data/vehicle_reference.json.
const std::string FIXTURE_ROOT = std::string(ORV_SOURCE_DIR) + "/tests/game/data/..";

// A resource root holding only data/vehicle_reference.json with the given text.
std::string root_with_reference(const std::string& text) {
    // mkdtemp overwrites the X's in place, so this has to be a writable array and not a pointer to
    // a literal.
    char tmpl[] = "/tmp/orv_veh_XXXXXX";
    std::string root = mkdtemp(tmpl);
    std::string data = root + "/data";
    mkdir(data.c_str(), 0755);
    // The temporary stream closes at the end of this statement, so the text is on disk before any
    // caller loads it.
    std::ofstream(data + "/vehicle_reference.json") << text;
    return root;
}

// Loads from a missing root, which leaves every parameter at its default; the capture only keeps
// the summary line out of the test output.
VehicleModel defaults_model() {
    VehicleModel veh;
    testing::internal::CaptureStdout();
    veh.load_reference("/nonexistent-root");
    testing::internal::GetCapturedStdout();
    return veh;
}

// GoogleTest allows one stdout capture at a time, so callers must not have their own open.
std::string load_and_capture(VehicleModel& veh, const std::string& root) {
    testing::internal::CaptureStdout();
    veh.load_reference(root);
    return testing::internal::GetCapturedStdout();
}

TEST(VehicleReference, FixtureSelectsItsActiveClass) {
    VehicleModel veh;
    std::string out = load_and_capture(veh, FIXTURE_ROOT);
    EXPECT_EQ(out,
              "[veh] reference=test fixture car=Fixture hatch mass=1200.0 wb=2.5 mu=1.0 "
              "ratio=12.0 lat_g_max=1.0\n");
    EXPECT_EQ(veh.ref_source, "test fixture");
    EXPECT_DOUBLE_EQ(veh.p.get("cg_height_m"), 0.55);  // null keeps the default
    EXPECT_FALSE(veh.p.has("spoiler"));
    EXPECT_EQ(veh.p.values.size(), 15u);
    ASSERT_TRUE(veh.p.assumed.has_value());
    EXPECT_EQ(veh.p.assumed->size(), 2u);
    EXPECT_DOUBLE_EQ(veh._mu_nom, 1.0);
    // Full lock is 360 / steering ratio: 360 / 12 = 30 here, against 360 / 15 = 24 with the
    // defaults.
    EXPECT_DOUBLE_EQ(veh.full_lock_deg(), 30.0);
}

TEST(VehicleReference, MissingOrNonObjectFileKeepsDefaultsQuietly) {
    // The cut-off object already names a source, yet none of it may be used: a document counts as
    // a whole or not at all.
    const char* bad[] = {
        "",    "[1, 2, 3]", "42", "{\"source\": \"x\", \"classes\": {", "\x89PNG\r\n\x1a\n\xff\xfe",
        "null"};
    // "car=?" is how a model without a class name prints; a class missing from a readable file
    // prints its key instead.
    std::string expected =
        "[veh] reference=defaults car=? mass=1619.0 wb=2.851 mu=0.94 ratio=15.0 "
        "lat_g_max=0.94\n";
    VehicleModel veh;
    EXPECT_EQ(load_and_capture(veh, "/nonexistent-root"), expected);
    for (const char* text : bad) {
        VehicleModel v;
        int warnings = warning_count();
        EXPECT_EQ(load_and_capture(v, root_with_reference(text)), expected) << text;
        EXPECT_EQ(warning_count(), warnings) << text;
        EXPECT_EQ(v.p.values, VehicleModel::defaults());
        EXPECT_FALSE(v.p.class_name.has_value());
    }
}

TEST(VehicleReference, RowCases) {
    struct Case {
        const char* doc;
        const char* line_tail;  // from " car=" on, up to " wb="
        double mass;
        // Null values and unknown classes are silent; wrong types and values out of range warn.
        bool warns;
    } cases[] = {
        // No such class: all defaults, the key stands in for the name.
        {R"({"source": "s", "active_class": "truck", "classes": {"sedan": {"mass_kg": 1}}})",
         " car=truck mass=1619.0", 1619.0, false},
        // A null mass keeps the default; the text name is logged.
        {R"({"source": "s", "classes": {"sedan": {"mass_kg": null, "name": "Saloon"}}})",
         " car=Saloon mass=1619.0", 1619.0, false},
        // No active class: "sedan"; no source: "unknown".
        {R"({"classes": {"sedan": {"mass_kg": 1500}}})", " car=sedan mass=1500.0", 1500.0, false},
        // A value that is not a number, or one the model would divide by zero with.
        {R"({"source": "s", "classes": {"sedan": {"mass_kg": "heavy"}}})", " car=sedan mass=1619.0",
         1619.0, true},
        {R"({"source": "s", "classes": {"sedan": {"mass_kg": 0}}})", " car=sedan mass=1619.0",
         1619.0, true},
        {R"({"source": "s", "classes": {"sedan": {"mass_kg": -5}}})", " car=sedan mass=1619.0",
         1619.0, true},
        // Classes or the row not an object.
        {R"({"source": "s", "classes": [1, 2]})", " car=sedan mass=1619.0", 1619.0, true},
        {R"({"source": "s", "classes": {"sedan": 7}})", " car=sedan mass=1619.0", 1619.0, true},
    };
    for (const Case& c : cases) {
        VehicleModel veh;
        int warnings = warning_count();
        std::string out = load_and_capture(veh, root_with_reference(c.doc));
        // Only the part from " car=" on is searched for, so the rows need not agree on the source.
        EXPECT_NE(out.find(c.line_tail), std::string::npos) << c.doc << "\n" << out;
        EXPECT_DOUBLE_EQ(veh.p.get("mass_kg"), c.mass) << c.doc;
        EXPECT_EQ(warning_count() > warnings, c.warns) << c.doc;
    }
}

TEST(VehicleReference, SourceOfAnyTypeIsShownAsText) {
    VehicleModel veh;
    std::string out = load_and_capture(veh, root_with_reference(R"({"source": 2024})"));
    // rfind with position 0 can match only at the start, which makes this a prefix test.
    EXPECT_EQ(out.rfind("[veh] reference=2024 car=sedan ", 0), 0u) << out;
}

TEST(VehicleReference, ReloadResetsToDefaultsFirst) {
    VehicleModel veh;
    load_and_capture(veh, FIXTURE_ROOT);
    // The sedan row is empty, so any fixture value still present, such as its mass of 1200, would
    // show that the second load was laid over the first.
    load_and_capture(veh, root_with_reference(R"({"classes": {"sedan": {}}})"));
    EXPECT_EQ(veh.p.values, VehicleModel::defaults());
    EXPECT_EQ(veh.p.class_name.value_or(""), "sedan");
    // A later missing file leaves the source of the last read, as the model's own record.
    load_and_capture(veh, "/nonexistent-root");
    EXPECT_FALSE(veh.p.class_name.has_value());
    EXPECT_EQ(veh.p.values, VehicleModel::defaults());
}

// Above about 7.7 m/s the lock is the angle whose turn needs all the grip, atan(wheelbase *
// max_lat_accel / v^2); below that it is held at full lock. At 10 m/s: atan(2.851 * 9.2214 / 100)
// = 14.7 degrees. The sign of the speed makes no difference.
TEST(VehicleModel, SteeringLockTable) {
    VehicleModel veh = defaults_model();
    struct Case {
        double v, lock;
    } cases[] = {{0.0, 24.0},  {0.99, 24.0},  {-0.99, 24.0}, {5.0, 24.0}, {7.6, 24.0}, {8.0, 22.3},
                 {10.0, 14.7}, {-10.0, 14.7}, {12.0, 10.3},  {15.0, 6.7}, {18.0, 4.6}};
    for (const Case& c : cases) EXPECT_NEAR(veh.steer_lock_deg(c.v), c.lock, 0.05) << c.v;
    EXPECT_DOUBLE_EQ(veh.full_lock_deg(), 24.0);
    // Grip times gravity: 0.94 * 9.81 = 9.2214.
    EXPECT_NEAR(veh.max_lat_accel(), 9.2214, 1e-4);
}

TEST(VehicleModel, SteeringRatioBelowOneCountsAsOne) {
    VehicleModel veh;
    load_and_capture(veh,
                     root_with_reference(R"({"classes": {"sedan": {"steering_ratio": 0.5}}})"));
    // 360 / 0.5 would give 720 degrees; with the ratio raised to 1 it is 360.
    EXPECT_DOUBLE_EQ(veh.full_lock_deg(), 360.0);
}

// The expected values fit a factor of 1 + s * (1 - load / nominal) on the nominal grip, with s =
// 0.15 by default. Four times the load gives 1 - 0.15 * 3 = 0.55, exactly the lower clamp, and
// forty times stays there. Almost no load gives 1.15, below the upper clamp of 1.2.
TEST(VehicleModel, GripClamps) {
    VehicleModel veh = defaults_model();
    double n = veh.nominal_wheel_load();
    EXPECT_NEAR(n, 1619.0 * 9.81 / 4.0, 1e-9);
    EXPECT_DOUBLE_EQ(veh.mu_at(n), veh._mu_nom);
    EXPECT_NEAR(veh.mu_at(4.0 * n), 0.55 * veh._mu_nom, 1e-12);
    EXPECT_NEAR(veh.mu_at(40.0 * n), 0.55 * veh._mu_nom, 1e-12);
    // The wider tolerance allows for the load being 1 N and not zero.
    EXPECT_NEAR(veh.mu_at(1.0), 1.15 * veh._mu_nom, 1e-3);

    // Only a load sensitivity above 0.2 reaches the upper clamp.
    load_and_capture(
        veh, root_with_reference(R"({"classes": {"sedan": {"tyre_load_sensitivity": 0.3}}})"));
    // Here 1 + 0.3 would be 1.3, so the clamp decides.
    EXPECT_NEAR(veh.mu_at(1.0), 1.2 * veh._mu_nom, 1e-12);
}

// The curve is odd, reaches 1 at the peak slip and falls off beyond it, towards sin(0.7 * PI),
// about 0.81, for a tyre that slides fully.
TEST(VehicleModel, TyreCurve) {
    VehicleModel veh = defaults_model();
    EXPECT_NEAR(veh.curve(veh._peak), 1.0, 1e-12);
    EXPECT_NEAR(veh.curve(-veh._peak), -1.0, 1e-12);
    EXPECT_DOUBLE_EQ(veh.curve(0.0), 0.0);
    EXPECT_LT(veh.curve(2.0 * veh._peak), 1.0);
    EXPECT_NEAR(veh.curve(1e6), std::sin(0.7 * PI), 1e-4);

    load_and_capture(veh,
                     root_with_reference(R"({"classes": {"sedan": {"tyre_peak_slip_deg": 0}}})"));
    // A peak slip of 0 is accepted from the file, so the curve must return 0 for it; the step
    // below then has no side force to turn the car, even with the wheels at an angle.
    EXPECT_DOUBLE_EQ(veh.curve(0.1), 0.0);
    StepResult res = veh.step(10.0, 0.0, 0.0, 0.2, 0.0, 0.1);
    EXPECT_DOUBLE_EQ(res.r, 0.0);
    EXPECT_DOUBLE_EQ(res.fy_f, 0.0);
}

TEST(VehicleModel, StepWithZeroTimeChangesNothing) {
    VehicleModel veh = defaults_model();
    // The arguments are forward speed, lateral velocity, yaw rate, wheel angle, forward
    // acceleration and time step.
    StepResult res = veh.step(12.0, 0.7, -0.3, 0.1, 2.0, 0.0);
    EXPECT_TRUE(res.filled);
    EXPECT_DOUBLE_EQ(res.r, -0.3);
    EXPECT_DOUBLE_EQ(res.vy, 0.7);
}

TEST(VehicleModel, PositiveWheelAngleGivesPositiveYaw) {
    VehicleModel veh = defaults_model();
    StepResult res = veh.step(10.0, 0.0, 0.0, 0.05, 0.0, 1.0 / 60.0);
    EXPECT_GT(res.r, 0.0);
    EXPECT_GT(res.alpha_f, 0.0);
    EXPECT_GT(res.fy_f, 0.0);
    StepResult neg = veh.step(10.0, 0.0, 0.0, -0.05, 0.0, 1.0 / 60.0);
    // Both steps start from straight running, so mirrored steering must give a mirrored yaw rate.
    EXPECT_NEAR(neg.r, -res.r, 1e-12);
}

// The cap is max_lat_accel / max(|vx|, 1): 9.2214 / 18 = 0.5123 and 9.2214 / 6 = 1.5369. The floor
// of 1 keeps it finite near standstill, hence the same cap at 0.5 and -0.9.
TEST(VehicleModel, YawRateCapAndLateralVelocityLimit) {
    VehicleModel veh = defaults_model();
    struct Case {
        double vx, cap;
    } cases[] = {{0.5, 9.2214}, {-0.9, 9.2214}, {18.0, 0.5123}, {-6.0, 1.5369}};
    for (const Case& c : cases) {
        // A starting yaw rate of 100 lies far above every cap in the table, so the limit has to
        // act.
        StepResult res = veh.step(c.vx, 0.0, 100.0, 0.0, 0.0, 1.0 / 60.0);
        EXPECT_NEAR(res.r_cap, c.cap, 1e-4) << c.vx;
        EXPECT_LE(std::fabs(res.r), res.r_cap) << c.vx;
    }
    for (double vy : {1000.0, -1000.0}) {
        StepResult res = veh.step(18.0, vy, 0.0, 0.0, 0.0, 1.0);
        EXPECT_LE(std::fabs(res.vy), 25.0);
    }
}

TEST(VehicleModel, LoadTransferAndFloors) {
    VehicleModel veh = defaults_model();
    StepResult coast = veh.step(10.0, 0.0, 0.0, 0.0, 0.0, 0.01);
    StepResult accel = veh.step(10.0, 0.0, 0.0, 0.0, 5.0, 0.01);
    // Speeding up moves load to the rear axle, weight is conserved.
    EXPECT_LT(accel.fz_f, coast.fz_f);
    EXPECT_GT(accel.fz_r, coast.fz_r);
    EXPECT_NEAR(accel.fz_f + accel.fz_r, 1619.0 * 9.81, 1e-6);
    // A huge deceleration would lift the rear axle off: its load stays at 1 N.
    StepResult lift = veh.step(10.0, 0.0, 0.0, 0.0, -1000.0, 0.01);
    // Compared exactly because the value comes from the floor and not from the load sum.
    EXPECT_DOUBLE_EQ(lift.fz_r, 1.0);
}

TEST(VehicleModel, StepResultByName) {
    StepResult empty;
    EXPECT_TRUE(empty.empty());
    EXPECT_FALSE(empty.get("r").has_value());
    VehicleModel veh = defaults_model();
    StepResult res = veh.step(10.0, 0.0, 0.0, 0.05, 0.0, 0.02);
    // The yaw rate is not zero with the wheels turned, so a name that was not found would give 0.0
    // and fail here.
    EXPECT_EQ(res.get("r").value_or(0.0), res.r);
    EXPECT_EQ(res.get("mu_r").value_or(0.0), res.mu_r);
    EXPECT_FALSE(res.get("speed").has_value());
}

TEST(VehicleModel, WheelAngleForLateralAcceleration) {
    VehicleModel veh = defaults_model();
    // Below walking pace the answer is 0, as the v^2 in the divisor would otherwise blow the angle
    // up.
    EXPECT_DOUBLE_EQ(veh.wheel_deg_for_lat(0.5, 5.0), 0.0);
    // The road wheel angle is atan(14.255 / 100), about 8.1 degrees; the ratio of 15 makes that
    // about 122 degrees at the steering wheel.
    EXPECT_NEAR(veh.wheel_deg_for_lat(10.0, 5.0), rad_to_deg(std::atan(5.0 * 2.851 / 100.0)) * 15.0,
                1e-9);
}

}  // namespace
}  // namespace orv
