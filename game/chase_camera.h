// The chase camera: hangs 8 m behind and 3.4 m above the hero car and looks 9 m past it,
// swings round to look backward while the car reverses, and adds a mouse-look offset that
// springs back by itself at 0.35 rad/s. Near a building the camera moves in along its line
// to the car, so it never stands inside a wall or looks at the car through one. Pure
// functions over the World's camera fields; the World's _place_camera applies the pose to
// its camera node.
#pragma once

#include <vector>

#include "engine/core/math.h"
#include "game/footprint.h"

namespace orv {

constexpr double CAM_FOV_DEG = 62.0;  // vertical
constexpr double CAM_FAR = 320.0;     // until the settings set the view distance
constexpr double CAM_BACK = 8.0;
constexpr double CAM_UP = 3.4;
constexpr double CAM_AHEAD = 9.0;
constexpr double CAM_AIM_UP = 1.3;
constexpr double CAM_REV_RATE = 3.0;      // reverse blend per second
constexpr double CAM_MOUSE_DECAY = 0.35;  // rad/s
constexpr double CAM_MOUSE_LIMIT = 0.85 * PI;
constexpr double CAM_MOUSE_RAD_PER_PX = 0.0022;

struct CameraState {
    double cam_yaw = 0.0;
    double cam_rev = 0.0;
    bool cam_ready = false;
    double cam_mouse_yaw = 0.0;
};

struct CameraPose {
    Vec3 position{0.0f};
    Vec3 target{0.0f};  // looked at with +y up
};

// One placement for a car at car_pos with the given heading and speed; delta is the frame
// time (0 neither blends nor decays).
CameraPose place_camera(CameraState& s, const Vec3& car_pos, double car_heading, double car_speed,
                        double delta);

// Footprints that stand taller than the camera: the buildings. A car's is under 3 m across
// one way and lower than the camera, which looks over it.
constexpr double CAM_WALL_MIN = 3.0;  // m, on both axes
constexpr double CAM_WALL_GAP = 0.3;  // m kept between the camera and a wall
inline bool is_camera_wall(const Footprint& f) {
    return f.width >= CAM_WALL_MIN && f.depth >= CAM_WALL_MIN;
}
// The camera's position pulled in along the ground line from car_pos toward cam_pos to short
// of the first wall that line meets (each wall grown by CAM_WALL_GAP); cam_pos itself when
// the line is clear. The height stays as it was.
Vec3 clear_of_walls(const Vec3& car_pos, const Vec3& cam_pos, const std::vector<Footprint>& walls);

struct MouseLook {
    bool mouse_look = false;
    int mm_events = 0;
    double mm_px = 0.0;
};

// One pointer motion of motion_x pixels; ignored entirely while mouse look is off.
void mouse_look_motion(MouseLook& m, double& cam_mouse_yaw, double motion_x, double mouse_sens);

}  // namespace orv
