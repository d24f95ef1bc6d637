// brake_test: braking distance at full brake from 60 and then 100 km/h, next to the
// constant-deceleration reference v^2 / 2a with the World's BRAKE.
//
//   [br] start v0=16.667 kmh=60.0
//   [br] STOPPED v0=16.667 kmh=60.0 dist=... m | formula v^2/2a =17.36 m
#include <cmath>

#include "engine/core/format.h"
#include "engine/core/log.h"
#include "game/world.h"
#include "programs/harness.h"
#include "programs/registry.h"

namespace orv {
namespace {

class BrakeTest : public Harness {
  public:
    BrakeTest() : Harness("BrakeTest", 1) {}

  private:
    static constexpr double SPEEDS[2] = {16.6667, 27.7778};  // 60 and 100 km/h

    void resume() override {
        // Traffic parked far up the street, out of the braking lane.
        for (TrafficCar& t : world->traffic) {
            t.z = 88.0;
            if (t.node) {
                Vec3 p = t.node->position();
                t.node->set_position(Vec3(p.x, p.y, 88.0f));
            }
        }
        if (!world->car) {
            // Nothing to brake: the distance would be measured on no car at all.
            log_err("[br] no hero car, nothing to measure");
            quit();
            return;
        }
        start(0);
    }

    void start(int run) {
        run_ = run;
        open_ = true;
        const double u = SPEEDS[run];
        Vec3 p = world->car->position();
        world->car->set_position(Vec3(p.x, p.y, 0.0f));
        world->car_speed = u;
        world->touch_up = false;
        world->touch_down = true;
        log_err("[br] start v0=" + fmt_step(u, 0.001) + " kmh=" + fmt_step(u * 3.6, 0.1));
    }

    void hook(double) override {
        if (!open_ || !world->car || !(world->car_speed <= 0.0001)) return;
        open_ = false;
        const double u = SPEEDS[run_];
        const double dist = std::fabs(double(world->car->position().z) - 0.0);
        log_err("[br] STOPPED v0=" + fmt_step(u, 0.001) + " kmh=" + fmt_step(u * 3.6, 0.1) +
                " dist=" + fmt_step(dist, 0.01) +
                " m | formula v^2/2a =" + fmt_step(u * u / (2.0 * World::BRAKE), 0.01) + " m");
        if (run_ == 0) {
            start(1);
        } else {
            world->touch_down = false;
            quit();
        }
    }

    int run_ = 0;
    bool open_ = false;
};

}  // namespace
}  // namespace orv

ORV_PROGRAM(brake_test, "braking distance from 60 and 100 km/h at full brake, then quits") {
    return std::make_unique<orv::BrakeTest>();
}
