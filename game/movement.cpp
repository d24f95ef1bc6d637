#include "game/movement.h"

#include <algorithm>
#include <cmath>

#include "engine/core/format.h"
#include "engine/core/log.h"
#include "engine/ui/layer.h"
#include "game/world.h"

namespace orv {

Footprint car_footprint(double x, double z, double heading) {
    double c = std::fabs(std::cos(heading));
    double s = std::fabs(std::sin(heading));
    double hx = c * CAR_HALF_X + s * CAR_HALF_Z;
    double hz = s * CAR_HALF_X + c * CAR_HALF_Z;
    return footprint_around(x, z, hx, hz);
}

namespace {

// The area two footprints share, 0 when they do not intersect.
double overlap_area(const Footprint& a, const Footprint& b) {
    double w = std::min(a.x + a.width, b.x + b.width) - std::max(a.x, b.x);
    double d = std::min(a.z + a.depth, b.z + b.depth) - std::max(a.z, b.z);
    return w > 0.0 && d > 0.0 ? w * d : 0.0;
}

}  // namespace

bool footprint_free(const Footprint& me, const Footprint& here,
                    const std::vector<Footprint>& blockers,
                    const std::vector<Footprint>& dyn_blockers) {
    // A wall the car already overlaps (it turned into it: turning is never refused) may not
    // be driven into any deeper, but the car may slide along it or back out; held on every
    // such axis, a car that steered along a facade could never get off it again.
    for (const Footprint& b : blockers)
        if (intersects(me, b) && overlap_area(me, b) > overlap_area(here, b) + 1e-9) return false;
    for (const Footprint& d : dyn_blockers)
        if (intersects(me, d) && !intersects(here, d)) return false;
    return true;
}

MoveResult move_with_collision(double x, double z, double heading, double step_x, double step_z,
                               const std::vector<Footprint>& blockers,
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

// ---- the World's movement steps ------------------------------------------------------------

namespace orv {

static_assert(World::FADE_TIME == FADE_TIME);

void World::_add_blocker(const Vec3& centre, double half_x, double half_z) {
    blockers.push_back(footprint_around(centre.x, centre.z, half_x, half_z));
}

bool World::_free(double x, double z) const {
    double cx = car ? car->position().x : x;
    double cz = car ? car->position().z : z;
    return footprint_free(car_footprint(x, z, car_heading), car_footprint(cx, cz, car_heading),
                          blockers, dyn_blockers);
}

void World::_move_car(const Vec3& step) {
    if (!car) return;
    Vec3 before = car->position();
    MoveResult r = move_with_collision(before.x, before.z, car_heading, step.x, step.z, blockers,
                                       dyn_blockers);
    car->set_position(Vec3(float(r.x), before.y, float(r.z)));
    _hit_this_frame = r.hit;
    if (!r.hit) return;
    apply_hit_response(r.ratio, car_speed, car_vy);
    if (!switches.tests.empty())
        log_err("[test] HIT at " + fmt_vec3(car->position()) + " ratio=" + fmt_step(r.ratio, 0.01) +
                " speed=" + fmt_step(car_speed, 0.01));
}

void World::_wrap_and_fade(double dt) {
    if (!car) return;
    Vec3 pos = car->position();
    double z = pos.z;
    WrapState w{wrap_state, fade};
    wrap_step(w, z, dt);
    wrap_state = w.wrap_state;
    fade = w.fade;
    if (z != double(pos.z)) car->set_position(Vec3(pos.x, pos.y, float(z)));
    if (veil) veil->color.a = float(fade);
    car->set_rotation_y(float(car_heading));
}

void World::_veil() {
    // Above the 3D view and the touch buttons (1), beneath the HUD (20) and the settings
    // panel (30): the fade darkens the street and the buttons but never the HUD.
    auto* layer = emplace_child<UiLayer>(10, "Veil");
    auto rect = std::make_unique<ColorRect>(Vec4(0.0f, 0.0f, 0.0f, 0.0f), "VeilRect");
    rect->set_full_rect();
    rect->mouse_filter = MouseFilter::Ignore;  // every press reaches what lies beneath
    veil = layer->add(std::move(rect));
}

}  // namespace orv
