// Records the World keeps in its lists: one hand-placed library building (LibrarySlot), one
// traffic car (TrafficCar) and one pedestrian (Pedestrian). Each is a plain struct whose
// members carry the record's fixed keys, so test modes and harness programs read them by name.
// The nodes they point at are owned by the World's tree, never by the record.
#pragma once

#include <array>
#include <optional>
#include <string>

#include "engine/scene/spatial_node.h"

namespace orv {

// One library building: which scene file, which side of the street, where along it, and how
// far its street face stands forward of the building line.
struct LibrarySlot {
    std::string file;   // scene file name under assets/buildings4
    double side = 1.0;  // -1: left of the street (x < 0); +1: right
    double z = 0.0;     // centre along the street, metres
    double w = 0.0;     // width along the street
    double d = 0.0;     // depth across the street (not used for placement)
    double off = 0.0;   // street face forward of the building line (negative: set back)
};

struct TrafficCar {
    SpatialNode* node = nullptr;  // the street car holder in the scene
    double dir = 1.0;             // direction of travel along z, -1 or +1
    double speed = 0.0;           // cruising speed, m/s
    double z = 0.0;               // current z of the car's centre
    std::optional<bool> held;     // stopped for the hero car by the last update; absent before it
};

struct Pedestrian {
    SpatialNode* node = nullptr;         // the figure's root
    std::array<SpatialNode*, 2> legs{};  // hip pivots, the figure's -x side first
    std::array<SpatialNode*, 2> arms{};  // shoulder pivots, the figure's -x side first
    double phase = 0.0;                  // gait phase offset, radians in [0, 2 pi]
    double dir = 1.0;                    // walking direction along z, -1 or +1
    double speed = 0.0;                  // walking speed, m/s
    double lane_x = 0.0;                 // the x it walks at when nothing stands in its way
};

}  // namespace orv
