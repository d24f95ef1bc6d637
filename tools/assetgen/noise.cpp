/*
 * Makes repeating noise from a table of random numbers that the constructor fills once from the
 * seed; after that the methods just read it. Value noise and its octave sums blend the four
 * lattice corners around a point, and cellular noise measures distances to scattered points. Each
 * wraps its lattice indices to the cell count before hashing, which is what makes opposite tile
 * edges meet.
 */
#include "tools/assetgen/noise.h"

#include <cmath>

#include "engine/core/rng.h"

namespace orv::assetgen {

TileNoise::TileNoise(uint64_t seed) : table_(size_t(N) * N) {
    Rng rng(seed);
    for (uint32_t& t : table_) t = rng.randi();
}

// The remainder in C++ keeps the sign of x, so -1 % 8 is -1 and needs p added to become 7.
static int wrap_i(int x, int p) {
    x %= p;
    return x < 0 ? x + p : x;
}

uint32_t TileNoise::hash_u32(int x, int y, int salt) const {
    // Salt shifts the look-up so different layers of one texture do not line up.
    int sx = (x + salt * 71) & (N - 1);
    // The x >> 8 term moves to another row each time x passes the table width: x = 256, y = 0,
    // salt 0 reads column 0 of row 13, not the first entry again. Masking with N - 1 relies on N
    // being a power of two.
    int sy = (y + salt * 37 + (x >> 8) * 13) & (N - 1);
    return table_[size_t(sy) * N + sx];
}

float TileNoise::hash(int x, int y, int salt) const {
    // The top 24 bits fit a float exactly, and dividing by their largest value scales them to [0,
    // 1].
    return float(hash_u32(x, y, salt) >> 8) * (1.0f / 16777215.0f);
}

float TileNoise::lattice(int x, int y, int px, int py, int salt) const {
    return hash(wrap_i(x, px), wrap_i(y, py), salt);
}

static float fade(float t) {
    // Runs from 0 to 1 with zero slope and curvature at both ends, so neighbouring cells join
    // without visible creases; the middle stays at 0.5.
    return t * t * t * (t * (t * 6.0f - 15.0f) + 10.0f);
}

float TileNoise::value(float u, float v, int cells, int salt) const {
    float x = u * float(cells), y = v * float(cells);
    float fx = std::floor(x), fy = std::floor(y);
    int ix = int(fx), iy = int(fy);
    float tx = fade(x - fx), ty = fade(y - fy);
    float a = lattice(ix, iy, cells, cells, salt), b = lattice(ix + 1, iy, cells, cells, salt);
    float c = lattice(ix, iy + 1, cells, cells, salt),
          d = lattice(ix + 1, iy + 1, cells, cells, salt);
    float top = a + (b - a) * tx, bot = c + (d - c) * tx;
    return top + (bot - top) * ty;
}

float TileNoise::fbm(float u, float v, int cells, int octaves, float gain, int salt) const {
    return fbm2(u, v, cells, cells, octaves, gain, salt);
}

float TileNoise::fbm2(float u, float v, int cu, int cv, int octaves, float gain, int salt) const {
    float sum = 0.0f, amp = 1.0f, norm = 0.0f;
    for (int o = 0; o < octaves; ++o) {
        float x = u * float(cu), y = v * float(cv);
        float fx = std::floor(x), fy = std::floor(y);
        int ix = int(fx), iy = int(fy);
        float tx = fade(x - fx), ty = fade(y - fy);
        // A new salt per octave keeps the layers from lining up at shared lattice points.
        int s = salt + o * 5;
        float a = lattice(ix, iy, cu, cv, s), b = lattice(ix + 1, iy, cu, cv, s);
        float c = lattice(ix, iy + 1, cu, cv, s), d = lattice(ix + 1, iy + 1, cu, cv, s);
        float top = a + (b - a) * tx, bot = c + (d - c) * tx;
        sum += amp * (top + (bot - top) * ty);
        norm += amp;
        amp *= gain;
        cu *= 2;
        cv *= 2;
    }
    // Dividing by the summed amplitudes keeps the range: three octaves at gain 0.5 weigh 1, 0.5
    // and 0.25 and are divided by 1.75. At least one octave is required, or this is 0 / 0.
    return sum / norm;
}

TileNoise::Cell TileNoise::cellular(float u, float v, int cells, float jitter, int salt) const {
    float x = u * float(cells), y = v * float(cells);
    int ix = int(std::floor(x)), iy = int(std::floor(y));
    Cell out{1e9f, 1e9f, 0, 0.0f, 0.0f};
    for (int j = -1; j <= 1; ++j)
        for (int i = -1; i <= 1; ++i) {
            int cx = ix + i, cy = iy + j;
            int wx = wrap_i(cx, cells), wy = wrap_i(cy, cells);
            // The position uses the unwrapped cell, so distances stay right across the tile edge,
            // while the hash uses the wrapped one. A jitter of 0.9 moves the point at most 0.45
            // from the cell's centre.
            float px = float(cx) + 0.5f + jitter * (hash(wx, wy, salt) - 0.5f);
            float py = float(cy) + 0.5f + jitter * (hash(wx, wy, salt + 1) - 0.5f);
            float dx = x - px, dy = y - py;
            float d = std::sqrt(dx * dx + dy * dy);
            if (d < out.f1) {
                // The former nearest point becomes the second nearest before it is replaced.
                out.f2 = out.f1;
                out.f1 = d;
                out.id = hash_u32(wx, wy, salt + 2);
                out.dx = dx;
                out.dy = dy;
            } else if (d < out.f2) {
                out.f2 = d;
            }
        }
    return out;
}

}  // namespace orv::assetgen
