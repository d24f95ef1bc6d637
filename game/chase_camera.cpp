#include "game/chase_camera.h"

#include <algorithm>
#include <cmath>

#include "engine/app/platform.h"
#include "engine/input/input.h"
#include "engine/scene/camera.h"
#include "engine/ui/layer.h"
#include "game/world.h"

namespace orv {

namespace {

double move_toward(double from, double to, double max_step) {
    if (std::fabs(to - from) <= max_step) return to;
    return from + (to > from ? max_step : -max_step);
}

}  // namespace

CameraPose place_camera(CameraState& s, const Vec3& car_pos, double car_heading, double car_speed,
                        double delta) {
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

Vec3 clear_of_walls(const Vec3& car_pos, const Vec3& cam_pos, const std::vector<Footprint>& walls) {
    const double dx = double(cam_pos.x) - car_pos.x;
    const double dz = double(cam_pos.z) - car_pos.z;
    const double len = std::hypot(dx, dz);
    if (len < 1e-6) return cam_pos;
    double t_hit = 1.0;  // share of the line that stays clear
    for (const Footprint& f : walls) {
        if (!is_camera_wall(f)) continue;
        const double g = CAM_WALL_GAP;
        // The line from the car, entering the grown box (slabs on x, then z).
        double t0 = 0.0, t1 = 1.0;
        const double lo[2] = {f.x - g, f.z - g};
        const double hi[2] = {f.x + f.width + g, f.z + f.depth + g};
        const double from[2] = {car_pos.x, car_pos.z};
        const double d[2] = {dx, dz};
        bool misses = false;
        for (int a = 0; a < 2 && !misses; ++a) {
            if (std::fabs(d[a]) < 1e-12) {
                misses = from[a] <= lo[a] || from[a] >= hi[a];
                continue;
            }
            double ta = (lo[a] - from[a]) / d[a], tb = (hi[a] - from[a]) / d[a];
            if (ta > tb) std::swap(ta, tb);
            t0 = std::max(t0, ta);
            t1 = std::min(t1, tb);
            misses = t0 >= t1;
        }
        // A car already touching the grown box (t0 = 0) keeps the camera right over it.
        if (!misses) t_hit = std::min(t_hit, t0);
    }
    if (t_hit >= 1.0) return cam_pos;
    return Vec3(float(car_pos.x + dx * t_hit), cam_pos.y, float(car_pos.z + dz * t_hit));
}

void mouse_look_motion(MouseLook& m, double& cam_mouse_yaw, double motion_x, double mouse_sens) {
    if (!m.mouse_look) return;
    m.mm_events += 1;
    m.mm_px += motion_x;
    cam_mouse_yaw = std::clamp(cam_mouse_yaw - motion_x * CAM_MOUSE_RAD_PER_PX * mouse_sens,
                               -CAM_MOUSE_LIMIT, CAM_MOUSE_LIMIT);
}

}  // namespace orv

// ---- the World's camera and mouse look ----------------------------------------------------

namespace orv {

namespace {
constexpr int POINTER_LEFT = 1;
}  // namespace

void World::_camera() {
    auto c = std::make_unique<Camera>("Camera");
    c->fov_deg = float(CAM_FOV_DEG);
    c->far = float(CAM_FAR);
    cam = add(std::move(c));
    cam->make_current();
    _place_camera(0.0);
}

void World::_place_camera(double delta) {
    if (!car || !cam) return;
    CameraState s{cam_yaw, cam_rev, cam_ready, cam_mouse_yaw};
    CameraPose pose = place_camera(s, car->position(), car_heading, car_speed, delta);
    cam_yaw = s.cam_yaw;
    cam_rev = s.cam_rev;
    cam_ready = s.cam_ready;
    cam_mouse_yaw = s.cam_mouse_yaw;
    cam->set_position(clear_of_walls(car->position(), pose.position, blockers));
    cam->look_at(pose.target, Vec3(0.0f, 1.0f, 0.0f));
}

void World::_mouse_look_input(InputEvent& ev) {
    switch (ev.type) {
        case InputType::PointerMotion: {
            MouseLook m{mouse_look, mm_events, mm_px};
            mouse_look_motion(m, cam_mouse_yaw, ev.relative.x, mouse_sens);
            mm_events = m.mm_events;
            mm_px = m.mm_px;
            break;
        }
        case InputType::Key:
            // Repeats count too; the offset is left to decay by itself.
            if (ev.pressed && ev.keycode == KEY_ESCAPE) {
                Input::get().release_pointer();
                mouse_look = false;
            }
            break;
        case InputType::PointerButton:
            // A press on a touch control drives instead. A press on an overlay button (the
            // HUD's, the settings page's) is meant for that button: a hidden, captured
            // pointer would leave the page unusable. Nothing is consumed either way.
            if (ev.pressed && ev.button == POINTER_LEFT && !is_mobile_platform() &&
                _prop_at(ev.position).empty() && !UiServer::get().control_at(ev.position)) {
                Input::get().capture_pointer();
                mouse_look = true;
            }
            break;
        default:
            break;
    }
}

}  // namespace orv
