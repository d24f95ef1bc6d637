#include "game/movement.h"

#include <algorithm>
#include <cmath>

namespace orv {

Footprint car_footprint(double x, double z, double heading) {
    double c = std::fabs(std::cos(heading));
    double s = std::fabs(std::sin(heading));
    double hx = c * CAR_HALF_X + s * CAR_HALF_Z;
    double hz = s * CAR_HALF_X + c * CAR_HALF_Z;
    return footprint_around(x, z, hx, hz);
}

bool footprint_free(const Footprint& me, const Footprint& here,
                    const std::vector<Footprint>& blockers,
                    const std::vector<Footprint>& dyn_blockers) {
    for (const Footprint& b : blockers)
        if (intersects(me, b)) return false;
    for (const Footprint& d : dyn_blockers)
        if (intersects(me, d) && !intersects(here, d)) return false;
    return true;
}

MoveResult move_with_collision(double x, double z, double heading, double step_x,
                               double step_z, const std::vector<Footprint>& blockers,
                               const std::vector<Footprint>& dyn_blockers) {
    MoveResult res;
    const double x0 = x, z0 = z;
    // "here" is where the car stands when the move starts; the z test runs after the x
    // step, so its "here" is the footprint at the position after that step.
    Footprint here = car_footprint(x, z, heading);
    double nx = x + step_x;
    if (footprint_free(car_footprint(nx, z, heading), here, blockers, dyn_blockers))
        x = nx;
    else if (std::fabs(step_x) > HIT_MIN_STEP)
        res.hit = true;

    here = car_footprint(x, z, heading);
    double nz = z + step_z;
    if (footprint_free(car_footprint(x, nz, heading), here, blockers, dyn_blockers))
        z = nz;
    else if (std::fabs(step_z) > HIT_MIN_STEP)
        res.hit = true;

    res.x = x;
    res.z = z;
    double want = std::hypot(step_x, step_z);
    double got = std::hypot(x - x0, z - z0);
    res.ratio = want <= 0.00001 ? 0.0 : got / want;
    return res;
}

void apply_hit_response(double ratio, double& car_speed, double& car_vy) {
    if (ratio < 0.25) {
        car_speed = 0.0;
        car_vy = 0.0;
    } else if (ratio < 0.9) {
        car_speed *= 0.985;
    }
}

void wrap_step(WrapState& w, double& z, double dt) {
    if (w.wrap_state == 0 && (z < -STREET_END || z > STREET_END)) {
        w.wrap_state = 1;
        z = std::clamp(z, -STREET_END, STREET_END);
    }
    if (w.wrap_state == 1) {
        z = std::clamp(z, -STREET_END, STREET_END);
        w.fade = std::min(w.fade + dt / FADE_TIME, 1.0);
        if (w.fade >= 1.0) {
            z = z < 0.0 ? REENTRY_Z : -REENTRY_Z;
            w.wrap_state = 2;
        }
    } else if (w.wrap_state == 2) {
        w.fade = std::max(w.fade - dt / FADE_TIME, 0.0);
        if (w.fade <= 0.0) w.wrap_state = 0;
    }
}

}  // namespace orv
