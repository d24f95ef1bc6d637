#include "game/chase_camera.h"

#include <algorithm>
#include <cmath>

namespace orv {

namespace {

double move_toward(double from, double to, double max_step) {
    if (std::fabs(to - from) <= max_step) return to;
    return from + (to > from ? max_step : -max_step);
}

}  // namespace

CameraPose place_camera(CameraState& s, const Vec3& car_pos, double car_heading,
                        double car_speed, double delta) {
    double target = car_speed < -0.5 ? 1.0 : 0.0;
    s.cam_rev = move_toward(s.cam_rev, target, CAM_REV_RATE * delta);
    if (!s.cam_ready) {
        // The first placement snaps to the view the car needs instead of swinging.
        s.cam_rev = target;
        s.cam_ready = true;
    }
    s.cam_yaw = car_heading + PI * s.cam_rev;
    s.cam_yaw += s.cam_mouse_yaw;
    s.cam_mouse_yaw = move_toward(s.cam_mouse_yaw, 0.0, CAM_MOUSE_DECAY * delta);

    Vec3 f(float(std::sin(s.cam_yaw)), 0.0f, float(std::cos(s.cam_yaw)));
    CameraPose pose;
    pose.position = car_pos - float(CAM_BACK) * f + Vec3(0.0f, float(CAM_UP), 0.0f);
    pose.target = car_pos + float(CAM_AHEAD) * f + Vec3(0.0f, float(CAM_AIM_UP), 0.0f);
    return pose;
}

void mouse_look_motion(MouseLook& m, double& cam_mouse_yaw, double motion_x,
                       double mouse_sens) {
    if (!m.mouse_look) return;
    m.mm_events += 1;
    m.mm_px += motion_x;
    cam_mouse_yaw = std::clamp(cam_mouse_yaw - motion_x * CAM_MOUSE_RAD_PER_PX * mouse_sens,
                               -CAM_MOUSE_LIMIT, CAM_MOUSE_LIMIT);
}

}  // namespace orv
