// Footprints: axis-aligned rectangles on the ground plane (x across the street, z along it)
// that the hero car collides with. Stored as the smallest corner and the extents, so a
// building or a parked car is one small record. Rectangles that only share an edge or a
// corner do not intersect, which lets the car stand flush against a wall and slide along it.
#pragma once

namespace orv {

struct Footprint {
    double x = 0.0;      // smallest x
    double z = 0.0;      // smallest z
    double width = 0.0;  // extent along x, not negative
    double depth = 0.0;  // extent along z, not negative
};

// Strict overlap on both axes: touching is not intersecting.
inline bool intersects(const Footprint& a, const Footprint& b) {
    return a.x < b.x + b.width && b.x < a.x + a.width && a.z < b.z + b.depth && b.z < a.z + a.depth;
}

// The footprint of half extents (hx, hz) centred on (cx, cz).
inline Footprint footprint_around(double cx, double cz, double hx, double hz) {
    return Footprint{cx - hx, cz - hz, 2.0 * hx, 2.0 * hz};
}

}  // namespace orv
