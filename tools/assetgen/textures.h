// Surface recipes: each builds a height field, an sRGB base colour and a roughness field from
// one seed, all three from the same structures (bricks, joints, stones), so the maps derived
// from them agree. Every recipe tiles: it only uses the periodic noise of noise.h and
// patterns whose counts divide the tile.
#pragma once

#include <string>
#include <vector>

#include "tools/assetgen/image.h"

namespace orv::assetgen {

struct SurfaceMaps {
    Field height;           // 0 deepest .. 1 highest
    Image albedo;           // sRGB
    Field rough;            // 0 .. 1
    float depth_m = 0.01f;  // metres between height 0 and 1
    float tile_m = 2.0f;    // metres one tile covers in the game
};

// The game's material library: folder under assets/tex/cc0 and its recipe.
struct PbrSetDef {
    std::string folder;  // e.g. "polyhaven/asphalt_01"
    SurfaceMaps (*make)(int size);
};
const std::vector<PbrSetDef>& pbr_sets();

// Facade textures of the street-front buildings, by wall kind (assets/tex/wall/<kind>.png).
struct WallDef {
    std::string kind;
    SurfaceMaps (*make)(int size);
};
const std::vector<WallDef>& wall_kinds();

SurfaceMaps make_asphalt(int n);
SurfaceMaps make_paving_tiles(int n);
SurfaceMaps make_plaster(int n);
SurfaceMaps make_red_brick(int n);
SurfaceMaps make_board_concrete(int n);
SurfaceMaps make_dry_soil(int n);
SurfaceMaps make_tread_plate(int n);

SurfaceMaps make_wall_brick(int n);
SurfaceMaps make_wall_plaster(int n);
SurfaceMaps make_wall_brick_b(int n);
SurfaceMaps make_wall_concrete(int n);
SurfaceMaps make_wall_brick_c(int n);
SurfaceMaps make_wall_stone(int n);
SurfaceMaps make_wall_brick_d(int n);

// Striped awning canvas and a roof of bitumen with gravel, for the library buildings.
SurfaceMaps make_awning(int n);
SurfaceMaps make_roof_gravel(int n);

}  // namespace orv::assetgen
