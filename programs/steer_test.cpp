// steer_test: yaw rate and turn radius at full right steer, the speed held, at 5, 20, 40 and
// 64.8 km/h in turn: 30 frames to settle, 60 measured, then the next speed.
//
//   [st] --- hold 20.2 km/h, full right
//   [st] v=20.2 km/h | yaw=... deg/s | turn radius=... m | lock=...
#include <cmath>

#include "engine/core/format.h"
#include "engine/core/log.h"
#include "game/world.h"
#include "programs/harness.h"
#include "programs/registry.h"

namespace orv {
namespace {

class SteerTest : public Harness {
  public:
    SteerTest() : Harness("SteerTest", 1) {}

  private:
    static constexpr double SPEEDS[4] = {1.4, 5.6, 11.1, 18.0};
    static constexpr double START_X = -3.0, START_Z = 25.0;

    void resume() override {
        // Traffic parked far up the street, out of the turning car's way.
        for (TrafficCar& t : world->traffic) {
            t.z = 88.0;
            if (t.node) {
                const Vec3 p = t.node->position();
                t.node->set_position(Vec3(p.x, p.y, 88.0f));
            }
        }
        start(0);
    }

    void start(int i) {
        index_ = i;
        held_ = SPEEDS[i];
        // Each speed starts on the -x half of the road facing -z, clear of the parked cars
        // (which reach x = -3.45) and the traffic, so that the right turn
        // (toward +x) stays on the open road for all 90 frames even at 64.8 km/h. Carried
        // on from the last speed, the car ends up against the +x kerbside and a blocked
        // car measures no turn at all.
        if (world->car) {
            const Vec3 p = world->car->position();
            world->car->set_position(Vec3(float(START_X), p.y, float(START_Z)));
        }
        world->car_heading = PI;
        world->yaw_rate = 0.0;
        world->car_vy = 0.0;
        world->car_speed = held_;
        world->touch_up = false;
        world->touch_down = false;
        world->touch_right = true;
        h0_ = world->car_heading;
        t_ = 0.0;
        log_err("[st] --- hold " + fmt_step(held_ * 3.6, 0.1) + " km/h, full right");
    }

    void hook(double dt) override {
        world->car_speed = held_;  // before the World's own update of this frame
        if (f == 30) {
            h0_ = world->car_heading;
            t_ = 0.0;
        }
        if (f > 30) t_ += dt;
        if (f != 90) return;
        const double dh = std::fabs(world->car_heading - h0_);
        const double yaw = t_ > 0.0 ? rad_to_deg(dh) / t_ : 0.0;
        const double radius = dh > 0.0 && t_ > 0.0 ? held_ / (dh / t_) : 0.0;
        log_err("[st] v=" + fmt_step(held_ * 3.6, 0.1) + " km/h | yaw=" + fmt_step(yaw, 0.1) +
                " deg/s | turn radius=" + fmt_step(radius, 0.1) +
                " m | lock=" + fmt_step(world->yaw_rate, 0.001));
        if (index_ + 1 < 4) {
            start(index_ + 1);
            f = 0;
        } else {
            quit();
        }
    }

    int index_ = 0;
    double held_ = 0.0, h0_ = 0.0, t_ = 0.0;
};

}  // namespace
}  // namespace orv

ORV_PROGRAM(steer_test, "yaw rate and turn radius at full right steer at four held speeds") {
    return std::make_unique<orv::SteerTest>();
}
