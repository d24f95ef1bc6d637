// The footprints that close the gaps in the building lines.
#include "game/street_edge.h"

#include <gtest/gtest.h>

#include <vector>

namespace orv {
namespace {

// Feeds building footprints to street_gap_closers and compares the strips it returns with those
// expected, one table row per situation along the street. A footprint starts at its smallest x and
// z and extends by width and depth, so a row can be checked by hand: a building at z -20 with
// depth 40 ends at 20, leaving E - 20 to close on either side.
bool same(const Footprint& a, const Footprint& b) {
    auto near = [](double p, double q) { return std::abs(p - q) < 1e-9; };
    return near(a.x, b.x) && near(a.z, b.z) && near(a.width, b.width) && near(a.depth, b.depth);
}

TEST(StreetEdge, ClosesEveryGapFlushWithTheNearerFacade) {
    const double E = STREET_EDGE_Z, D = STREET_EDGE_DEPTH;
    struct Case {
        const char* what;
        std::vector<Footprint> buildings;
        std::vector<Footprint> closers;
    } cases[] = {
        {"no buildings: nothing to close", {}, {}},
        {"one +x building: both ends of its side",
         {{10.0, -20.0, 8.0, 40.0}},
         {{10.0, -E, D, E - 20.0}, {10.0, 20.0, D, E - 20.0}}},
        {"a gap between two, at the nearer face",
         {{10.0, -E, 8.0, E + 10.0}, {9.5, 15.0, 8.0, E - 15.0}},
         {{9.5, 10.0, D, 5.0}}},
        {"overlapping and touching buildings leave no gap",
         {{10.0, -E, 8.0, E + 5.0}, {11.0, 0.0, 8.0, 10.0}, {10.5, 10.0, 8.0, E - 10.0}},
         {}},
        {"the -x side mirrors",
         {{-18.0, -E, 8.0, E}, {-19.0, 3.0, 8.5, E - 3.0}},
         {{-10.0 - D, 0.0, D, 3.0}}},
        {"faces closer than the street's edge count from the edge",
         {{8.0, -E, 8.0, E}, {10.0, 2.0, 8.0, E - 2.0}},
         {{9.0, 0.0, D, 2.0}}},
        {"backdrop far out and cars on the road do not line the street",
         {{10.0, -E, 8.0, 2.0 * E}, {30.0, -5.0, 8.0, 10.0}, {3.45, 0.0, 4.8, 2.2}},
         {}},
        {"a gap under 5 cm stays", {{10.0, -E, 8.0, E}, {10.0, 0.04, 8.0, E}}, {}},
    };
    // On the -x side the street face is x plus width: -18 + 8 = -10 is nearer than -19 + 8.5 =
    // -10.5, so that closer starts at -10 - D.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<Footprint> got = street_gap_closers(c.buildings);
        // Must stop on a mismatch, since the loop indexes both lists by i; closers are also
        // compared in order.
        ASSERT_EQ(got.size(), c.closers.size());
        for (size_t i = 0; i < got.size(); ++i)
            EXPECT_TRUE(same(got[i], c.closers[i]))
                << i << ": x " << got[i].x << " z " << got[i].z << " w " << got[i].width << " d "
                << got[i].depth;
    }
}

}  // namespace
}  // namespace orv
