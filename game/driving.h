// Driver input and motion: the controls become gas, brake and steer; the speed law moves the
// car's signed forward speed; the steering is smoothed; the yaw rate and lateral velocity
// come from a kinematic rule at walking pace and from the vehicle model above 1.5 m/s; the
// heading integrates the yaw rate. Everything here is a pure function over plain values so
// the World hands them its own motion fields:
//
//   DriveControls c = ...;                     // keys, touch flags, pad, filled by the World
//   DriveInput in = merge_driver_input(c, switches.autodrive, frame_i);
//   for (int i = 0, n = motion_substeps(dt); i < n; ++i) {   // steps of at most 1/60 s
//       drive_step(motion, in, veh, steer_sens, dt / n);
//       Vec3 step = motion_vector(...);        // handed to the move with collision
//   }
#pragma once

#include "engine/core/math.h"
#include "game/vehicle_model.h"

namespace orv {

constexpr double MAX_SPEED = 18.0;     // m/s, top forward speed under gas
constexpr double ACCEL = 7.0;          // m/s^2 under gas
constexpr double BRAKE = 8.0;          // m/s^2 at MAX_SPEED and above
constexpr double ROLL_DRAG = 2.2;      // m/s^2 while coasting, either direction
constexpr double WHEELBASE = 2.6;      // m, for the kinematic rule only
constexpr double YAW_MAX = 1.05;       // rad/s, limit of the kinematic yaw rate
constexpr double STEER_SMOOTH = 0.18;  // s
constexpr double YAW_SMOOTH = 0.12;    // s

constexpr double STICK_DEAD_ZONE = 0.18;
constexpr double TRIGGER_THRESHOLD = 0.12;
constexpr double DYNAMIC_SPEED = 1.5;  // m/s: at and above, the vehicle model steers forward
// The motion is advanced in steps no longer than this, whatever the frame time, so a slow
// machine drives the car like a 60 fps one.
constexpr double MAX_MOTION_STEP = 1.0 / 60.0;

// Keys by what they mean to the driver: letters by the letter they produce in the current
// layout (so W is W on any layout), arrows by key.
struct DriveKeys {
    bool w = false, a = false, s = false, d = false;
    bool up = false, down = false, left = false, right = false;
};

// One gamepad as the merge reads it; a pad that is not connected is all zeros.
struct DrivePad {
    double left_x = 0.0;         // left stick, horizontal, -1..1
    double trigger_right = 0.0;  // 0..1
    double trigger_left = 0.0;   // 0..1
    bool dpad_up = false, dpad_down = false, dpad_left = false, dpad_right = false;
    bool face_bottom = false;
};

struct DriveControls {
    DriveKeys keys;
    bool touch_up = false, touch_down = false, touch_left = false, touch_right = false;
    DrivePad pad;  // the pad `pad_id` of the World
};

struct DriveInput {
    double gas = 0.0;    // 0..1
    double brake = 0.0;  // 0..1
    double steer = 0.0;  // sum of the sources, -3..3 before the sensitivity
};

// What one frame's driving hands on to the throttle log.
struct DriveFrame {
    DriveInput in;                   // the frame's merged gas, brake and steer
    double speed_before_move = 0.0;  // car_speed just before the frame's first move
};

// The motion fields that drive_step advances; the World is one (it derives from this), so
// they keep their names on the World.
struct MotionState {
    double car_speed = 0.0;   // m/s, negative when reversing
    double car_heading = PI;  // radians, never reduced to one turn
    double steer_smooth = 0.0;
    double yaw_rate = 0.0;  // rad/s
    double car_vy = 0.0;    // lateral velocity, m/s
    double _prev_v = 0.0;
    double _steer_hold = 0.0;  // forced speed of the steering test, m/s
    StepResult _last_res;      // empty until the first vehicle-model step
};

// Stick value past the dead zone, rescaled so the rest of the travel spans 0..1.
double stick_steer(double x);

// Merges keys, touch flags and the pad; with autodrive, full gas and a fixed steer from
// update 61 on replace every other input.
DriveInput merge_driver_input(const DriveControls& c, bool autodrive, int frame_i);

// The longitudinal law: new signed speed after dt. Any gas accelerates fully and any brake
// brakes fully; the sizes of gas and brake matter only to the fuel burn.
double speed_law(double speed, double gas, double brake, double dt);

// Speed law, speed hold, steering smoothing, yaw rate and lateral velocity, heading and
// _prev_v, in that order. Reversing always steers by the rolling rule of walking pace: the
// tyre model assumes forward travel.
void drive_step(MotionState& m, const DriveInput& in, const VehicleModel& veh, double steer_sens,
                double dt);

// How many equal motion steps a frame of dt takes: 1 up to MAX_MOTION_STEP (that step is dt
// itself), otherwise just enough that none is longer than MAX_MOTION_STEP.
int motion_substeps(double dt);

Vec3 forward_vector(double heading);  // (sin h, 0, cos h)
Vec3 side_vector(double heading);     // (-cos h, 0, sin h)
// (forward * speed - side * vy) * dt; the height is always 0. A positive lateral velocity
// points where a positive yaw rate turns the nose, (cos h, 0, -sin h), which is minus the
// side vector.
Vec3 motion_vector(double heading, double speed, double vy, double dt);

}  // namespace orv
