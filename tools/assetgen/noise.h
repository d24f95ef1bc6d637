// Periodic noise for tileable textures. All functions take coordinates in tile units
// (u, v in [0, 1) cover one tile) and repeat exactly with period 1, so any field sampled on a
// regular grid over one tile wraps without a seam. The lattice comes from the engine's Rng,
// so a seed gives the same pattern on every platform.
#pragma once

#include <cstdint>
#include <vector>

namespace orv::assetgen {

class TileNoise {
  public:
    explicit TileNoise(uint64_t seed);

    // Smooth value noise in [0, 1] on a lattice of `cells` x `cells` per tile.
    float value(float u, float v, int cells, int salt = 0) const;
    // Sum of octaves with doubling lattice, normalised to about [0, 1].
    float fbm(float u, float v, int cells, int octaves, float gain = 0.5f, int salt = 0) const;
    // Same, but the lattice along u is `cells_u` and along v is `cells_v` (streaks).
    float fbm2(float u, float v, int cells_u, int cells_v, int octaves, float gain = 0.5f,
               int salt = 0) const;
    // Cellular noise over `cells` x `cells` jittered points per tile: distance to the nearest
    // point (f1) and to the second nearest (f2), in cell units, and the nearest cell's hash.
    struct Cell {
        float f1, f2;
        uint32_t id;
        float dx, dy;  // offset from the nearest point, in cell units
    };
    Cell cellular(float u, float v, int cells, float jitter = 0.9f, int salt = 0) const;
    // A hash of a lattice point in [0, 1].
    float hash(int x, int y, int salt = 0) const;
    uint32_t hash_u32(int x, int y, int salt = 0) const;

  private:
    static constexpr int N = 256;
    std::vector<uint32_t> table_;  // N * N raw draws
    float lattice(int x, int y, int period_x, int period_y, int salt) const;
};

}  // namespace orv::assetgen
