// perf2: how long the start takes: the clock at the first and the fourth frame, the
// renderer counters, and a screenshot to /downloads/renders/perf_v11.png.
#include "engine/core/format.h"
#include "engine/core/log.h"
#include "programs/harness.h"
#include "programs/registry.h"

namespace orv {
namespace {

class Perf2 : public Harness {
  public:
    Perf2() : Harness("Perf2", 0) {}

  private:
    void hook(double) override {
        if (f == 1) log_err("[perf2] frame1 at " + fmt_real(clock_ms()) + " ms");
        if (f != 4) return;
        log_err("[perf2] frame4 at " + fmt_real(clock_ms()) + " ms");
        log_err("[perf2] " + counters());
        screenshot("/downloads/renders/perf_v11.png");  // said nothing either way
        quit();
    }
};

}  // namespace
}  // namespace orv

ORV_PROGRAM(perf2, "start-up timing to frame 4, the renderer counters and a screenshot") {
    return std::make_unique<orv::Perf2>();
}
