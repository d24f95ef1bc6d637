// shot: a screenshot of the built world at frame 2 to /downloads/renders/demo_slice2.png;
// SHOT_FADE=1 forces the wrap's fade veil to full first.
//
//   [t] SHOT ok (1280, 720)      or      [t] SHOT failed
#include "engine/core/env.h"
#include "engine/core/format.h"
#include "engine/core/log.h"
#include "game/world.h"
#include "programs/harness.h"
#include "programs/registry.h"

namespace orv {
namespace {

class Shot : public Harness {
  public:
    Shot() : Harness("Shot", 0) {}

  private:
    void before_world() override {
        t0_ = clock_ms();
        log_err("[t] ready start");
    }
    void after_world() override {
        log_err("[t] scene built at " + fmt_real(clock_ms() - t0_) + " ms");
    }

    void hook(double) override {
        log_err("[t] frame " + std::to_string(f) + " at " + fmt_real(clock_ms() - t0_) + " ms");
        if (f != 2) return;
        if (env_get("SHOT_FADE") == "1") {
            world->fade = 1.0;
            log_err("[t] fade forced to 1");
        }
        screenshot("/downloads/renders/demo_slice2.png", [](bool ok, IVec2 size) {
            log_err(ok ? "[t] SHOT ok " + fmt_size(size) : std::string("[t] SHOT failed"));
        });
        quit();
    }

    double t0_ = 0.0;
};

}  // namespace
}  // namespace orv

ORV_PROGRAM(shot, "a screenshot of the world at frame 2 (SHOT_FADE=1: through the fade veil)") {
    return std::make_unique<orv::Shot>();
}
