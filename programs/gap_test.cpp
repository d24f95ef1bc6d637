// gap_test: the gaps wider than 0.3 m between the static footprints along each side of the
// street, where a car could slip between two obstacles.
//
//   [gap] total blockers=N
//   [gap] side -1.0 blockers=N gaps>0.3m: [1.25, 4.0]
#include <algorithm>
#include <utility>
#include <vector>

#include "engine/core/format.h"
#include "engine/core/log.h"
#include "game/world.h"
#include "programs/harness.h"
#include "programs/registry.h"

namespace orv {

// The kept gaps of one side, each to 0.01: footprints whose centre x has the side's sign
// (one centred on x = 0 belongs to neither), sorted by their z extents.
std::vector<double> side_gaps(const std::vector<Footprint>& blockers, double side, size_t* taken) {
    std::vector<std::pair<double, double>> spans;
    for (const Footprint& b : blockers) {
        const double cx = b.x + b.width / 2.0;
        if ((side < 0.0 && cx < 0.0) || (side > 0.0 && cx > 0.0))
            spans.emplace_back(b.z, b.z + b.depth);
    }
    if (taken) *taken = spans.size();
    std::sort(spans.begin(), spans.end());
    // A gap is measured from the furthest end reached so far, not from the end of the
    // footprint just before: a parked car at the kerb sorts inside the building behind it,
    // and the stretch after the car is still covered by that building.
    std::vector<double> gaps;
    for (size_t i = 1, reach = 0; i < spans.size(); ++i) {
        if (spans[i - 1].second > spans[reach].second) reach = i - 1;
        const double g = spans[i].first - spans[reach].second;
        if (g > 0.3) gaps.push_back(round_to_step(g, 0.01));
    }
    return gaps;
}

namespace {

class GapTest : public Harness {
  public:
    GapTest() : Harness("GapTest", 1) {}

  private:
    void resume() override {
        log_err("[gap] total blockers=" + std::to_string(world->blockers.size()));
        for (double side : {-1.0, 1.0}) {
            size_t taken = 0;
            const std::vector<double> gaps = side_gaps(world->blockers, side, &taken);
            std::string list;
            for (size_t i = 0; i < gaps.size(); ++i)
                list += (i ? ", " : "") + fmt_step(gaps[i], 0.01);
            log_err("[gap] side " + fmt_real(side) + " blockers=" + std::to_string(taken) +
                    " gaps>0.3m: [" + list + "]");
        }
        quit();
    }
};

}  // namespace
}  // namespace orv

ORV_PROGRAM(gap_test, "gaps wider than 0.3 m between the static footprints along each side") {
    return std::make_unique<orv::GapTest>();
}
