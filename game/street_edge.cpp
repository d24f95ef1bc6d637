#include "game/street_edge.h"

#include <algorithm>

#include "game/world.h"

namespace orv {

namespace {

struct Span {
    double z0, z1;  // along the street
    double face;    // distance of the street-side face from the centre line
};

constexpr double MIN_GAP = 0.05;

}  // namespace

std::vector<Footprint> street_gap_closers(const std::vector<Footprint>& buildings) {
    std::vector<Footprint> out;
    for (double side : {-1.0, 1.0}) {
        std::vector<Span> spans;
        for (const Footprint& f : buildings) {
            double face = side > 0 ? f.x : -(f.x + f.width);
            if (face < STREET_EDGE_NEAR || face > STREET_EDGE_REACH) continue;
            spans.push_back({f.z, f.z + f.depth, face});
        }
        if (spans.empty()) continue;  // no building line on this side to close
        std::sort(spans.begin(), spans.end(),
                  [](const Span& a, const Span& b) { return a.z0 < b.z0; });
        double reached = -STREET_EDGE_Z;
        double last_face = spans.front().face;
        auto close = [&](double z0, double z1, double face) {
            if (z1 - z0 < MIN_GAP) return;
            face = std::max(face, STREET_EDGE_X);
            double x = side > 0 ? face : -(face + STREET_EDGE_DEPTH);
            out.push_back(Footprint{x, z0, STREET_EDGE_DEPTH, z1 - z0});
        };
        for (const Span& s : spans) {
            if (s.z0 > reached)
                close(reached, std::min(s.z0, STREET_EDGE_Z), std::min(last_face, s.face));
            if (s.z1 > reached) {
                reached = s.z1;
                last_face = s.face;
            }
            if (reached >= STREET_EDGE_Z) break;
        }
        if (reached < STREET_EDGE_Z) close(reached, STREET_EDGE_Z, last_face);
    }
    return out;
}

void World::_close_street_edge() {
    for (const Footprint& f : street_gap_closers(blockers)) blockers.push_back(f);
}

}  // namespace orv
