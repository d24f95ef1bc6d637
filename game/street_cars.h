// The street's other cars: the rules that move the traffic and place what stands or walks on
// the street, as pure functions over plain values, so they can be checked without a scene.
// The World's stages 11 to 13 and its traffic and pedestrian updates (street_cars.cpp,
// pedestrians.cpp) call them.
//
//   if (traffic_holds(hero.x, hero.z, car_heading, t_x, t.z, t.dir)) spd = 0.0;
//   t.z = wrap_traffic_z(t.z);
#pragma once

#include <vector>

#include "game/footprint.h"

namespace orv {

constexpr double PARKED_X = 5.85;        // |x| of a parked car's centre, by the kerb
constexpr double TRAFFIC_LANE = 2.3;     // |x| of the traffic lanes
constexpr double TRAFFIC_HALF_X = 0.95;  // half width of a traffic car's footprint
constexpr double TRAFFIC_HALF_Z = 2.36;  // half length when the drawn car is not known
constexpr double HOLD_GAP = 7.5;         // a hero car closer ahead than this holds traffic
constexpr double TRAFFIC_END = 96.0;     // passing z = +-96 ...
constexpr double TRAFFIC_REENTRY = 94.0;  // ... brings a traffic car back at -+94
constexpr double PED_END = 92.0;         // people wrap from +-92 to -+92
constexpr double ROAD_TOP_Y = 0.06;      // top of the road surface
constexpr double SIDEWALK_TOP_Y = 0.15;  // top of the sidewalks

// Whether the hero car at (hero_x, hero_z) turned by `heading` stops a traffic car at
// (car_x, car_z) going along `dir`: it is less than HOLD_GAP ahead, centre to centre, and
// closer across the street than its turned half width plus the traffic car's. All strict.
bool traffic_holds(double hero_x, double hero_z, double heading, double car_x, double car_z,
                   double dir);

// Past -96 a traffic car comes back at 94, past 96 at -94; otherwise z is kept.
double wrap_traffic_z(double z);
// Past -92 a person comes back at exactly 92, past 92 at -92.
double wrap_pedestrian_z(double z);

// A traffic car's footprint: 1.9 m across, its drawn length along the street.
Footprint traffic_footprint(double x, double z, double half_len);

// The z nearest to `z`, within `reach` either way in 5 cm steps, at which the rectangle of
// half extents (hx, hz) centred on (x, z) keeps 5 cm clear of every one of `things`; z
// itself when nothing within reach is clear.
double clear_z(double x, double z, double hx, double hz, const std::vector<Footprint>& things,
               double reach = 2.0);

// Where a person whose own lane is `lane_x` walks at `z`: on the lane, except near something
// standing in it (a parked car's tail, a lamp, a bin, a bollard), which it steps round on the
// side that stays on the sidewalk and needs the smaller step, easing aside over the metres
// before and back over the metres after. A function of z alone, so it does not depend on
// the frame time or the walking direction.
double pedestrian_x(double lane_x, double z, const std::vector<Footprint>& things);

}  // namespace orv
