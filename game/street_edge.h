// The street's edges: the buildings along both sides stand with gaps between them (alleys and
// yards), and behind those gaps lies empty ground the street does not go on to. The edge
// closes every gap in the building line with a footprint of its own, flush with the nearer
// neighbour's facade, so a car that finds a gap stops there as it does at the facades; a low
// concrete wall along each shows where.
//
//   std::vector<Footprint> edge = street_gap_closers(blockers);   // after the buildings
//   for (const Footprint& f : edge) blockers.push_back(f);
#pragma once

#include <vector>

#include "game/footprint.h"

namespace orv {

constexpr double STREET_EDGE_X = 9.0;       // m: the street (road and sidewalks) ends here
constexpr double STREET_EDGE_NEAR = 6.0;    // m: a street-side face from here out lines the street;
constexpr double STREET_EDGE_REACH = 14.0;  // m: up to here (parked cars stand nearer, the
                                            // backdrop further out)
constexpr double STREET_EDGE_Z = 96.5;      // m: the building line is closed up to the wrap
constexpr double STREET_EDGE_DEPTH = 3.0;   // m: a closer's extent away from the street

// Footprints that fill the gaps (along z, within ±STREET_EDGE_Z) between the footprints whose
// street-side face lies between STREET_EDGE_NEAR and STREET_EDGE_REACH from the centre line, on
// each side; a closer never stands nearer than STREET_EDGE_X. Gaps narrower than 5 cm are left, and
// a side without any such footprint (no buildings there) gets none.
std::vector<Footprint> street_gap_closers(const std::vector<Footprint>& buildings);

}  // namespace orv
