// The street's other cars: the rules that move the traffic and place what stands or walks on
// the street, as pure functions over plain values, so they can be checked without a scene.
// The World's stages 11 to 13 and its traffic and pedestrian updates (street_cars.cpp,
// pedestrians.cpp) call them.
//
//   if (traffic_holds(hero.x, hero.z, car_heading, t_x, t.z, t.dir)) spd = 0.0;
//   t.z = wrap_traffic_z(t.z);
#pragma once

#include <array>
#include <memory>
#include <vector>

#include "game/footprint.h"

namespace orv {

constexpr double PARKED_X = 5.85;         // |x| of a parked car's centre, by the kerb
constexpr double TRAFFIC_LANE = 2.3;      // |x| of the traffic lanes
constexpr double TRAFFIC_HALF_X = 0.95;   // half width of a traffic car's footprint
constexpr double TRAFFIC_HALF_Z = 2.36;   // half length when the drawn car is not known
constexpr double HOLD_GAP = 7.5;          // a hero car closer ahead than this holds traffic
constexpr double TRAFFIC_END = 96.0;      // passing z = +-96 ...
constexpr double TRAFFIC_REENTRY = 94.0;  // ... brings a traffic car back at -+94
constexpr double PED_END = 92.0;          // people wrap from +-92 to -+92
constexpr double TRAFFIC_LOOP = TRAFFIC_END + TRAFFIC_REENTRY;  // one round of the street
constexpr double PED_LOOP = 2.0 * PED_END;
constexpr double TRAFFIC_FADE = 6.0;  // m driven to fade out before the wrap, in after it
constexpr double PED_FADE = 2.0;      // m walked to fade out before the wrap, in after it
// A person's half width (hand to hand swings inside it) with a little air, how far a
// stride reaches ahead, how far it walks to step aside, and the band of the sidewalk its
// centre keeps to (the kerb on one side; on the other a toe's width short of the slab's back
// edge, enough to pass behind a lamp or a bin, and clear of the buildings' faces).
constexpr double PED_HALF_W = 0.3;
constexpr double PED_HALF_D = 0.4;
constexpr double PED_RAMP = 2.5;
constexpr double PED_LANE_MIN = 6.8;
constexpr double PED_LANE_MAX = 8.9;
constexpr double SIDEWALK_THING_MAX = 6.0;  // m: anything longer is slab, kerb or building
constexpr double ROAD_TOP_Y = 0.06;         // top of the road surface
constexpr double SIDEWALK_TOP_Y = 0.15;     // top of the sidewalks

// Whether the hero car at (hero_x, hero_z) turned by `heading` stops a traffic car at
// (car_x, car_z) going along `dir`: it is less than HOLD_GAP ahead, centre to centre, and
// closer across the street than its turned half width plus the traffic car's. All strict.
bool traffic_holds(double hero_x, double hero_z, double heading, double car_x, double car_z,
                   double dir);

// Past -96 a traffic car comes back at 94, past 96 at -94; otherwise z is kept.
double wrap_traffic_z(double z);
// Past -92 a person comes back at exactly 92, past 92 at -92.
double wrap_pedestrian_z(double z);

// How far `ahead_z` lies ahead of `z` going along `dir` on a street that wraps every `loop`
// metres: 0 up to loop, so a car just past the wrap is still seen ahead of one before it.
double loop_gap(double z, double ahead_z, double dir, double loop);

// Opacity of something going along `dir` at z: 0 at the wrap where it leaves the street and
// where it comes back in, rising to 1 over `fade` metres of its way.
double wrap_fade(double z, double dir, double end, double reentry, double fade);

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
// `things` are sorted by z, none longer than SIDEWALK_THING_MAX (as _sidewalk_things gives).
double pedestrian_x(double lane_x, double z, const std::vector<Footprint>& things);

class Material;
class MeshInstance;
class SurfaceMaterial;

// A traffic car's see-through copies of its five materials, in use only while it fades at
// the wrap; the shared materials stay as they are.
struct StreetCarFade {
    std::shared_ptr<Material> paint;  // its own paint, put back when the fade is over
    std::array<std::shared_ptr<SurfaceMaterial>, 5> see_through;
    std::array<float, 5> glow{};  // the lamps' own emission energy, faded with the rest
    bool on = false;
};

// Draws the car body at opacity `alpha` (1: its own shared materials again).
void fade_street_car(MeshInstance& body, StreetCarFade& f, double alpha);

}  // namespace orv
