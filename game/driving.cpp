#include "game/driving.h"

#include <algorithm>
#include <cmath>

#include "engine/input/input.h"
#include "game/world.h"

namespace orv {

namespace {

double sign(double v) {
    return v > 0.0 ? 1.0 : (v < 0.0 ? -1.0 : 0.0);
}

}  // namespace

double stick_steer(double x) {
    if (!(std::fabs(x) > STICK_DEAD_ZONE)) return 0.0;  // also drops NaN
    return std::clamp((x - sign(x) * STICK_DEAD_ZONE) / (1.0 - STICK_DEAD_ZONE), -1.0, 1.0);
}

DriveInput merge_driver_input(const DriveControls& c, bool autodrive, int frame_i) {
    DriveInput in;
    if (autodrive) {
        in.gas = 1.0;
        in.steer = frame_i > 60 ? 0.25 : 0.0;
        return in;
    }
    const DriveKeys& k = c.keys;
    if (k.w || k.up || c.touch_up) in.gas = 1.0;
    if (k.s || k.down || c.touch_down) in.brake = 1.0;
    if (k.a || k.left || c.touch_left) in.steer -= 1.0;
    if (k.d || k.right || c.touch_right) in.steer += 1.0;

    const DrivePad& pad = c.pad;
    in.steer += stick_steer(pad.left_x);
    double tg = std::max(pad.trigger_right, 0.0);
    double tb = std::max(pad.trigger_left, 0.0);
    if (tg > TRIGGER_THRESHOLD) in.gas = std::max(in.gas, std::min(tg, 1.0));
    if (tb > TRIGGER_THRESHOLD) in.brake = std::max(in.brake, std::min(tb, 1.0));
    if (pad.dpad_up) in.gas = 1.0;
    if (pad.dpad_down || pad.face_bottom) in.brake = 1.0;
    if (pad.dpad_left) in.steer -= 1.0;
    if (pad.dpad_right) in.steer += 1.0;
    return in;
}

double speed_law(double speed, double gas, double brake, double dt) {
    if (brake > 0.0) {
        if (speed > 0.0) {
            double d = BRAKE * (0.65 + 0.35 * std::clamp(speed / MAX_SPEED, 0.0, 1.0));
            return std::max(speed - d * dt, 0.0);
        }
        if (gas > 0.0) return 0.0;
        return std::max(speed - 0.6 * ACCEL * dt, -0.35 * MAX_SPEED);
    }
    if (gas > 0.0) return std::min(speed + ACCEL * dt, MAX_SPEED);
    double drop = ROLL_DRAG * dt;
    if (std::fabs(speed) <= drop) return 0.0;
    return speed - sign(speed) * drop;
}

void drive_step(MotionState& m, const DriveInput& in, const VehicleModel& veh, double steer_sens,
                double dt) {
    m.car_speed = speed_law(m.car_speed, in.gas, in.brake, dt);
    if (m._steer_hold > 0.0) m.car_speed = m._steer_hold;

    double steer = std::clamp(in.steer * steer_sens, -1.0, 1.0);
    m.steer_smooth += (steer - m.steer_smooth) * smooth_factor(dt, STEER_SMOOTH);

    double v = std::fabs(m.car_speed);
    double lock = deg_to_rad(veh.steer_lock_deg(v));
    double ax = (m.car_speed - m._prev_v) / std::max(dt, 0.0001);

    // Reverse tops out at 6.3 m/s, where a full-lock turn asks the tyres for 6.6 of their
    // 9.2 m/s^2: they roll, and the rolling rule is what a car does. The tyre model measures
    // its slip angles against forward travel and, handed a negative speed, turns the car the
    // forward way and crabs it sideways.
    if (v < DYNAMIC_SPEED || m.car_speed < 0.0) {
        m.car_vy += (0.0 - m.car_vy) * smooth_factor(dt, 0.2);
        double target = 0.0;
        if (v > 0.05 && std::fabs(m.steer_smooth) > 0.01) {
            target = -m.steer_smooth * v * std::tan(lock) / WHEELBASE * sign(m.car_speed);
            target = std::clamp(target, -YAW_MAX, YAW_MAX);
        }
        m.yaw_rate += (target - m.yaw_rate) * smooth_factor(dt, YAW_SMOOTH);
    } else {
        StepResult res =
            veh.step(m.car_speed, m.car_vy, m.yaw_rate, -m.steer_smooth * lock, ax, dt);
        m.yaw_rate = res.r;
        m.car_vy = res.vy;
        m._last_res = res;
    }

    m.car_heading += m.yaw_rate * dt;
    m._prev_v = m.car_speed;
}

Vec3 forward_vector(double heading) {
    return Vec3(float(std::sin(heading)), 0.0f, float(std::cos(heading)));
}

Vec3 side_vector(double heading) {
    return Vec3(float(-std::cos(heading)), 0.0f, float(std::sin(heading)));
}

Vec3 motion_vector(double heading, double speed, double vy, double dt) {
    double fx = std::sin(heading), fz = std::cos(heading);
    // The vehicle model's lateral sense: where a positive yaw rate carries the nose,
    // d(forward)/dh. Along the side vector instead, the tail would slide out of every turn.
    double lx = std::cos(heading), lz = -std::sin(heading);
    return Vec3(float((fx * speed + lx * vy) * dt), 0.0f, float((fz * speed + lz * vy) * dt));
}

int motion_substeps(double dt) {
    if (!(dt > MAX_MOTION_STEP)) return 1;  // also a zero, negative or NaN frame time
    // The guard keeps 0.05 s at three steps although 0.05 * 60 rounds a hair above 3; a
    // frame of minutes (a machine that slept) is capped rather than replayed step by step.
    double n = std::ceil(dt / MAX_MOTION_STEP - 1e-9);
    return int(std::min(n, 3600.0));
}

}  // namespace orv

// ---- the World's driving steps ------------------------------------------------------------

namespace orv {

static_assert(World::MAX_SPEED == MAX_SPEED && World::ACCEL == ACCEL && World::BRAKE == BRAKE &&
              World::ROLL_DRAG == ROLL_DRAG && World::WHEELBASE == WHEELBASE &&
              World::YAW_MAX == YAW_MAX && World::STEER_SMOOTH == STEER_SMOOTH &&
              World::YAW_SMOOTH == YAW_SMOOTH);

DriveControls World::_drive_controls() const {
    const Input& input = Input::get();
    DriveControls c;
    // Letters by the letter they produce, so W is the key marked W on any layout.
    c.keys.w = input.is_letter_pressed('w');
    c.keys.a = input.is_letter_pressed('a');
    c.keys.s = input.is_letter_pressed('s');
    c.keys.d = input.is_letter_pressed('d');
    c.keys.up = input.is_arrow_pressed(Arrow::Up);
    c.keys.down = input.is_arrow_pressed(Arrow::Down);
    c.keys.left = input.is_arrow_pressed(Arrow::Left);
    c.keys.right = input.is_arrow_pressed(Arrow::Right);
    // A pad that is not connected reads all zeros and nothing held.
    c.pad.left_x = input.pad_axis(pad_id, PadAxis::LeftX);
    c.pad.trigger_right = input.pad_axis(pad_id, PadAxis::TriggerRight);
    c.pad.trigger_left = input.pad_axis(pad_id, PadAxis::TriggerLeft);
    c.pad.dpad_up = input.pad_button(pad_id, PadButton::DpadUp);
    c.pad.dpad_down = input.pad_button(pad_id, PadButton::DpadDown);
    c.pad.dpad_left = input.pad_button(pad_id, PadButton::DpadLeft);
    c.pad.dpad_right = input.pad_button(pad_id, PadButton::DpadRight);
    c.pad.face_bottom = input.pad_button(pad_id, PadButton::A);
    c.touch_up = touch_up;
    c.touch_down = touch_down;
    c.touch_left = touch_left;
    c.touch_right = touch_right;
    return c;
}

DriveFrame World::_drive_frame(double dt) {
    bool autodrive = switches.autodrive;
    // With AUTODRIVE nothing else is read, not even the devices.
    DriveFrame f;
    f.in = merge_driver_input(autodrive ? DriveControls{} : _drive_controls(), autodrive, frame_i);
    f.speed_before_move = car_speed;
    // A frame of 1/60 s or less is one step of exactly dt; a longer one is cut into equal
    // steps that each run the whole chain a 60 fps frame runs, so the car goes where it
    // would have gone at 60 fps.
    const int n = motion_substeps(dt);
    const double h = n == 1 ? dt : dt / n;
    bool hit = false;
    for (int i = 0; i < n; ++i) {
        _drive(f.in, h);
        if (!car) continue;
        _fuel_step(f.in.gas, h);
        if (i == 0) f.speed_before_move = car_speed;
        _hit_this_frame = false;
        _move_car(motion_vector(car_heading, car_speed, car_vy, h));
        hit = hit || _hit_this_frame;
    }
    if (car) _hit_this_frame = hit;
    return f;
}

void World::_drive(const DriveInput& in, double dt) {
    drive_step(*this, in, veh, steer_sens, dt);
}

}  // namespace orv
