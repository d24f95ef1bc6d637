// wall_test: gas held at a heading of 0.3 rad from (0, 40), into the +x side of the street;
// every 20th frame where the car is and whether the hit left it more than 1 m/s.
//
//   [wt] f=20 x=2.61 z=48.53 speed=14.33 hit_speed_kept=true
#include "engine/core/format.h"
#include "engine/core/log.h"
#include "game/world.h"
#include "programs/harness.h"
#include "programs/registry.h"

namespace orv {
namespace {

class WallTest : public Harness {
  public:
    WallTest() : Harness("WallTest", 1) {}

  private:
    void resume() override {
        if (!world->car) {
            log_err("[wt] no hero car, nothing to drive");
            quit();
            return;
        }
        const Vec3 p = world->car->position();
        world->car->set_position(Vec3(0.0f, p.y, 40.0f));
        world->car_heading = 0.3;
        world->car_speed = 12.0;
        world->touch_up = true;
    }

    void hook(double) override {
        if (!world->car) return;
        if (f % 20 == 0) {
            const Vec3 p = world->car->position();
            log_err("[wt] f=" + std::to_string(f) + " x=" + fmt_step(p.x, 0.01) +
                    " z=" + fmt_step(p.z, 0.01) + " speed=" + fmt_step(world->car_speed, 0.01) +
                    " hit_speed_kept=" + fmt_bool(world->car_speed > 1.0));
        }
        if (f == 160) quit();
    }
};

}  // namespace
}  // namespace orv

ORV_PROGRAM(wall_test, "gas held at an angle into the +x side of the street for 160 frames") {
    return std::make_unique<orv::WallTest>();
}
