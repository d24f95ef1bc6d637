// The street-front buildings and the backdrop row, as plans: where each building stands, how
// tall, which kit mesh and wall, and every window, sill, parapet, tank, wall unit and balcony
// as a transform in one of nine instance lists. The plans are pure functions of the kit
// meshes' bounds and a seeded generator, so the layout is the same on every run and can be
// checked without a window or any asset; World::_buildings (stage 6) turns them into nodes.
//
//   StreetFrontPlan plan = plan_street_front(kit_bounds, [&](double s, double z) {
//       return world._lib_reserved(s, z); }, /*noao=*/false);
//   for (const StreetBuilding& b : plan.buildings) ...
#pragma once

#include <array>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "engine/core/transform.h"
#include "game/footprint.h"

namespace orv {

// The kit meshes, in the order the street cycles over them ("building_N00" ... "N04").
inline constexpr std::array<const char*, 5> KIT_NAMES{
    "building_N00", "building_N01", "building_N02", "building_N03", "building_N04"};
inline constexpr std::array<const char*, 7> STREET_WALL_KINDS{
    "brick", "plaster", "brick_b", "concrete", "brick_c", "stone", "brick_d"};
inline constexpr std::array<const char*, 3> BACKDROP_WALL_KINDS{"brick", "concrete", "plaster"};

// The nine instance lists; each becomes one batch.
enum class DetailList {
    StreetFrames,
    StreetGlass,
    EndFrames,
    EndGlass,
    StreetSills,
    EndSills,
    ConcreteDetails,  // parapets and balcony slabs
    MetalDetails,     // wall units and balcony rails
    Tanks,
    Count
};
inline constexpr size_t DETAIL_LIST_COUNT = size_t(DetailList::Count);

// One street-front building as placed.
struct StreetBuilding {
    int k = 0;         // running count of buildings placed before this one
    double side = 1;   // -1 left (x < 0), +1 right
    double z = 0;      // row position along the street
    int mesh = 0;      // index into the loaded kit meshes
    std::string kind;  // wall kind
    double tint = 1;
    bool ao = false;    // ambient-occlusion wall
    double height = 0;  // H: target height, where the roof details sit
    double scale = 1;   // sigma
    double half_x = 0, half_z = 0;
    Vec3 centre{0.0f};   // sigma times the kit mesh's own box centre
    double setback = 0;  // b
    double xc = 0;       // body centre across the street
    double x_f = 0;      // plane of the street face
    double z_end = 0;    // plane of the +z end face
    Vec3 origin{0.0f};   // where the mesh's origin goes
    int tanks = 0, units = 0;
    bool balcony = false;
    int street_windows = 0, end_windows = 0;

    // What the car stops against: the body's ground rectangle, widened on the street side to
    // the ground-floor band's outer face, which stands out of the wall at the car's height.
    Footprint ground() const;
};

struct StreetFrontPlan {
    std::vector<StreetBuilding> buildings;
    std::array<std::vector<Transform>, DETAIL_LIST_COUNT> lists;
    std::vector<double> rows;  // every row position walked, skipped or not

    const std::vector<Transform>& list(DetailList l) const { return lists[size_t(l)]; }
};

// Window rows of a building of height H: 4.4, 7.5, 10.6 ... while y < H - 1.6.
std::vector<double> window_rows(double height);
// Window columns from `first`, every 2.4, while below `limit`.
std::vector<double> window_columns(double first, double limit);

// The walk of stage 6 over the kit meshes that loaded (their bounds, in load order; at least
// one), with `reserved(side, z)` keeping the library slots clear. `noao` is NOAO == "1".
StreetFrontPlan plan_street_front(const std::vector<Aabb>& kit_bounds,
                                  const std::function<bool(double, double)>& reserved, bool noao);

// One backdrop building.
struct BackdropBuilding {
    int k = 0;
    int mesh = 0;  // index into KIT_NAMES
    std::string kind;
    double tint = 1;
    double height = 0;
    double scale = 1;
    Vec3 origin{0.0f};
    // What the car stops against: the body's ground rectangle, less any part over the
    // street's own end (|x| < STREET_EDGE_X), which stays open so the car reaches the wrap.
    std::vector<Footprint> ground;
};

// The backdrop row at z = -104 from x = -48 toward +48; `kit_bounds` holds the five names'
// bounds in KIT_NAMES order, empty for a mesh that did not load: the row ends there.
std::vector<BackdropBuilding> plan_backdrop(const std::array<std::optional<Aabb>, 5>& kit_bounds);

}  // namespace orv
