// Kit masses for the street-front buildings. They are plain on purpose: the game wraps them
// in its own wall textures and adds windows, bands, parapets and roof clutter, so the mass
// only gives the proportions and the roof line. All stand on y = 0, centred on x and z.
#include <cmath>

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

// A slab of wall with a thin plinth and a cornice line, so a mass reads as a building
// even before the game dresses it.
void block(Model& m, int mat, float w, float h, float d, float x0 = 0.0f, float z0 = 0.0f,
           float y0 = 0.0f) {
    m.box(mat, {x0 - w / 2, y0, z0 - d / 2}, {x0 + w / 2, y0 + h, z0 + d / 2});
    if (y0 == 0.0f)
        m.box(mat, {x0 - w / 2 - 0.06f, 0, z0 - d / 2 - 0.06f},
              {x0 + w / 2 + 0.06f, 0.5f, z0 + d / 2 + 0.06f}, 63 & ~12);
    m.box(mat, {x0 - w / 2 - 0.12f, y0 + h - 0.45f, z0 - d / 2 - 0.12f},
          {x0 + w / 2 + 0.12f, y0 + h - 0.2f, z0 + d / 2 + 0.12f});
}

// Four sloped faces and a flat top from a rectangle at y0 to a smaller one at y1.
void frustum(Model& m, int mat, Vec2 lo_half, Vec2 hi_half, float y0, float y1) {
    Vec3 a{-lo_half.x, y0, -lo_half.y}, b{lo_half.x, y0, -lo_half.y}, c{lo_half.x, y0, lo_half.y},
        d{-lo_half.x, y0, lo_half.y};
    Vec3 e{-hi_half.x, y1, -hi_half.y}, f{hi_half.x, y1, -hi_half.y}, g{hi_half.x, y1, hi_half.y},
        h{-hi_half.x, y1, hi_half.y};
    m.quad(mat, d, c, g, h);
    m.quad(mat, c, b, f, g);
    m.quad(mat, b, a, e, f);
    m.quad(mat, a, d, h, e);
    m.quad(mat, h, g, f, e);
}

}  // namespace

Model make_kit_building(int index) {
    Model m;
    m.name = strprintf("building_N%02d", index);
    int wall = m.add_material(wall_material());
    switch (index) {
        case 0:  // a plain flat-roofed block, deeper than wide
            block(m, wall, 11.0f, 12.0f, 16.0f);
            break;
        case 1:  // flat roof with a set-back top storey toward the back
            block(m, wall, 10.0f, 11.0f, 18.0f);
            block(m, wall, 7.0f, 3.0f, 12.0f, -1.0f, -2.0f, 11.0f);
            break;
        case 2: {  // pitched roof with its ridge along z, gable ends on +z and -z
            block(m, wall, 11.0f, 10.0f, 14.0f);
            std::vector<Vec2> gable = {{-5.7f, 9.8f}, {5.7f, 9.8f}, {0.0f, 13.0f}};  // (x, y)
            m.prism(wall, 2, gable, -7.2f, 7.2f);
            break;
        }
        case 3:  // mansard: steep slopes all round above a shorter wall, flat on top
            block(m, wall, 12.0f, 9.5f, 15.0f);
            frustum(m, wall, {6.1f, 7.6f}, {5.0f, 6.5f}, 9.5f, 12.2f);
            break;
        default: {  // a tall narrow tower with a low hipped cap, ridge along z
            block(m, wall, 9.0f, 17.0f, 12.0f);
            Vec3 a{-4.6f, 16.8f, -6.1f}, b{4.6f, 16.8f, -6.1f}, c{4.6f, 16.8f, 6.1f},
                d{-4.6f, 16.8f, 6.1f};
            Vec3 r0{0.0f, 18.6f, -2.0f}, r1{0.0f, 18.6f, 2.0f};
            m.tri(wall, d, c, r1);
            m.tri(wall, b, a, r0);
            m.quad(wall, c, b, r0, r1);
            m.quad(wall, a, d, r1, r0);
            break;
        }
    }
    return m;
}

}  // namespace orv::assetgen
