// Kit masses for the street-front buildings. They are plain on purpose: the game wraps them
// in its own wall textures and adds windows, bands, parapets and roof clutter, so the mass
// only gives the proportions. All stand on y = 0, centred on x and z.
//
// What the game puts on a mass fixes its shape. The parapet and the roof tanks stand at the
// top of the mass's bounds and the window rows climb the +-x and +z faces up to below it, so
// every mass has one flat roof at its bounds' top over its whole footprint and its walls are
// its bounds (no cornice or plinth standing proud of them: the game's band, plinth and
// windows sit on the bounds' faces). And the street gives a mass room along z for its depth:
// rows are at least 15 m apart, and the backdrop row stands 9 m beyond the road's end; scaled
// to the tallest heights the game draws (17 m in the street, 21 m in the backdrop) a depth of
// at most 0.8 of the height keeps a mass inside that room.
#include <algorithm>

#include "engine/core/format.h"
#include "tools/assetgen/models.h"

namespace orv::assetgen {

namespace {

MaterialDef wall_material() {
    MaterialDef m;
    m.name = "wall";
    m.base = Vec4(0.72f, 0.68f, 0.62f, 1.0f);
    m.roughness = 0.9f;
    return m;
}

// Width (x), height (y) and depth (z) of each mass.
const Vec3 KIT_SIZES[5] = {
    {11.0f, 12.0f, 9.4f},   // a plain block
    {10.0f, 13.0f, 10.0f},  // narrower and a storey taller
    {12.0f, 11.5f, 9.2f},   // wide and low
    {12.5f, 12.5f, 9.8f},   // a square-fronted corner block
    {9.0f, 17.0f, 11.5f},   // a tall narrow tower
};

}  // namespace

Model make_kit_building(int index) {
    Model m;
    m.name = strprintf("building_N%02d", index);
    int wall = m.add_material(wall_material());
    const Vec3 size = KIT_SIZES[std::clamp(index, 0, 4)];
    // No floor: the mass stands on the ground.
    m.box(wall, {-size.x / 2, 0.0f, -size.z / 2}, {size.x / 2, size.y, size.z / 2}, 63 & ~8);
    return m;
}

}  // namespace orv::assetgen
