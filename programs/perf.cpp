// perf: the mean frame time over frames 7 to 40 (34 frames, after the first frames' warm-up)
// and the renderer's counters at frame 40; with SHOT_OUT a screenshot there.
//
//   [perf] frames=34 avg_ms=16.67 fps=60.0 draw_calls=... objects=... primitives=...
//          peds=0 traffic=3
#include <algorithm>

#include "engine/core/env.h"
#include "engine/core/format.h"
#include "engine/core/log.h"
#include "game/world.h"
#include "programs/harness.h"
#include "programs/registry.h"

namespace orv {
namespace {

class Perf : public Harness {
  public:
    Perf() : Harness("Perf", 0) {}

  private:
    void hook(double dt) override {
        if (f >= 7) {
            sum_ += dt;
            ++count_;
        }
        if (f != 40) return;
        const std::string line = "[perf] frames=" + std::to_string(count_) +
                                 " avg_ms=" + fmt_step(1000.0 * sum_ / std::max(count_, 1), 0.01) +
                                 " fps=" + fmt_step(count_ / std::max(sum_, 0.0001), 0.1) + " " +
                                 counters() + " peds=" + std::to_string(world->peds.size()) +
                                 " traffic=" + std::to_string(world->traffic.size());
        const std::string out = env_get("SHOT_OUT");
        if (out.empty()) {
            log_err(line);
        } else {
            // The picture is saved once this frame is drawn; "saved" only when a file was
            // written (the engine's warning says why not), and the figures after it.
            screenshot(out, [out, line](bool ok, IVec2) {
                if (ok) log_err("[perf] saved " + out);
                log_err(line);
            });
        }
        quit();
    }

    double sum_ = 0.0;
    int count_ = 0;
};

}  // namespace
}  // namespace orv

ORV_PROGRAM(perf, "mean frame time of frames 7 to 40 and the renderer counters (SHOT_OUT)") {
    return std::make_unique<orv::Perf>();
}
