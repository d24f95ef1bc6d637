// perf3: the time of each of the first twelve frames after the world is built, then the
// renderer counters.
//
//   [perf3] frame 1 dt=35.0 ms (total 35.0)
#include "engine/core/format.h"
#include "engine/core/log.h"
#include "programs/harness.h"
#include "programs/registry.h"

namespace orv {
namespace {

class Perf3 : public Harness {
  public:
    Perf3() : Harness("Perf3", 0) {}

  private:
    void after_world() override { start_ = last_ = clock_ms(); }  // the build is not counted

    void hook(double) override {
        const double now = clock_ms();
        log_err("[perf3] frame " + std::to_string(f) + " dt=" + fmt_real(now - last_) +
                " ms (total " + fmt_real(now - start_) + ")");
        last_ = now;
        if (f != 12) return;
        log_err("[perf3] " + counters());
        quit();
    }

    double start_ = 0.0, last_ = 0.0;
};

}  // namespace
}  // namespace orv

ORV_PROGRAM(perf3, "the times of the first twelve frames after the build, then the counters") {
    return std::make_unique<orv::Perf3>();
}
