#include "tools/assetgen/textures.h"

#include <algorithm>
#include <cmath>

#include "engine/core/rng.h"
#include "tools/assetgen/noise.h"

namespace orv::assetgen {

namespace {

struct Rgb {
    float r, g, b;
};

Rgb mix(Rgb a, Rgb b, float t) {
    return {a.r + (b.r - a.r) * t, a.g + (b.g - a.g) * t, a.b + (b.b - a.b) * t};
}
Rgb scale(Rgb a, float s) {
    return {a.r * s, a.g * s, a.b * s};
}
float clamp01(float x) {
    return std::clamp(x, 0.0f, 1.0f);
}
float smoothstep(float e0, float e1, float x) {
    float t = clamp01((x - e0) / (e1 - e0));
    return t * t * (3.0f - 2.0f * t);
}

SurfaceMaps blank(int n, float depth_m, float tile_m) {
    SurfaceMaps m;
    m.height = Field(n, n);
    m.albedo = Image(n, n, 3);
    m.rough = Field(n, n);
    m.depth_m = depth_m;
    m.tile_m = tile_m;
    return m;
}

void put(SurfaceMaps& m, int x, int y, float h, Rgb c, float r) {
    m.height.at(x, y) = h;
    float* p = m.albedo.px(x, y);
    p[0] = clamp01(c.r);
    p[1] = clamp01(c.g);
    p[2] = clamp01(c.b);
    m.rough.at(x, y) = clamp01(r);
}

// Texel centre in tile units, shifted by `phase` and wrapped into [0, 1). Patterns with joints
// use a phase of half a joint spacing so that no joint runs along the tile's edge, where
// it would straddle the wrap.
float tc(int i, int n, float phase = 0.0f) {
    float u = (float(i) + 0.5f) / float(n) + phase;
    return u - std::floor(u);
}

// Bricks in running bond: `cols` bricks per tile across, `rows` courses (even, so the half
// offset of alternate courses tiles). Gives the brick's indices and the distance from the
// point to the brick's nearest edge in metres.
struct BrickHit {
    int col, row;
    float edge_m;
    float fx, fy;  // position inside the brick, 0..1
};

BrickHit brick_at(float u, float v, int cols, int rows, float tile_m, float bond_offset = 0.5f) {
    float y = v * float(rows);
    int row = int(std::floor(y));
    float x = u * float(cols) + ((row & 1) ? bond_offset : 0.0f);
    float fxf = std::floor(x);
    int col = int(fxf) % cols;
    float fx = x - fxf, fy = y - float(row);
    float bw = tile_m / float(cols), bh = tile_m / float(rows);
    float e = std::min(std::min(fx, 1.0f - fx) * bw, std::min(fy, 1.0f - fy) * bh);
    return {col, row, e, fx, fy};
}

struct BrickStyle {
    int cols, rows;
    float mortar_m;          // half width of a joint
    Rgb brick_lo, brick_hi;  // range of brick colours
    Rgb mortar;
    float dark_brick_share;  // share of over-fired dark bricks
    uint64_t seed;
    float paint = 0.0f;  // > 0: painted over, with this much flaking
    Rgb paint_col{0.9f, 0.9f, 0.88f};
};

SurfaceMaps bricks(int n, const BrickStyle& s, float tile_m) {
    SurfaceMaps m = blank(n, 0.012f, tile_m);
    TileNoise nz(s.seed);
    for (int y = 0; y < n; ++y)
        for (int x = 0; x < n; ++x) {
            float u = tc(x, n, 0.25f / float(s.cols)), v = tc(y, n, 0.5f / float(s.rows));
            // Wobble the joints a little so the edges look chipped, not ruled.
            float wob = (nz.fbm(u, v, 64, 3, 0.5f, 3) - 0.5f) * 0.006f;
            BrickHit b = brick_at(u, v, s.cols, s.rows, tile_m);
            float e = b.edge_m + wob;
            float face = smoothstep(s.mortar_m - 0.0015f, s.mortar_m + 0.003f, e);
            float brick_id = nz.hash(b.col, b.row, 9);
            float grain = nz.fbm(u, v, 96, 3, 0.55f, 11);
            float mortar_grain = nz.fbm(u, v, 160, 2, 0.5f, 13);
            float h = face * (0.75f + 0.2f * grain + 0.05f * brick_id) +
                      (1.0f - face) * 0.2f * mortar_grain;
            Rgb bc = mix(s.brick_lo, s.brick_hi, brick_id);
            if (nz.hash(b.col, b.row, 17) < s.dark_brick_share) bc = scale(bc, 0.7f);
            bc = scale(bc, 0.88f + 0.24f * grain);
            Rgb mc = scale(s.mortar, 0.9f + 0.2f * mortar_grain);
            Rgb c = mix(mc, bc, face);
            float r = 0.92f - 0.1f * face * grain;
            if (s.paint > 0.0f) {
                float flake = smoothstep(0.68f, 0.71f, nz.fbm(u, v, 12, 5, 0.55f, 21)) * s.paint;
                // Paint follows the wall: the joints stay as shaded lines under it.
                Rgb pc = scale(s.paint_col, (0.94f + 0.08f * grain) * (0.72f + 0.28f * face));
                c = mix(pc, c, flake);
                r = mix({r, 0, 0}, {0.7f, 0, 0}, 1.0f - flake).r;
                h = h * 0.8f + 0.2f * (1.0f - flake) * face;
            }
            // Soot and rain streaks run down the wall: stretched along v.
            float streak = nz.fbm2(u, v, 24, 3, 3, 0.5f, 31);
            c = scale(c, 0.93f + 0.1f * streak);
            put(m, x, y, h, c, r);
        }
    return m;
}

}  // namespace

// Dense asphalt: dark binder with a packed aggregate of small stones, worn a little lighter
// on top. The street repeats this tile every 8.3 m, so nothing in it may stand out on its
// own (a patch or blot would repeat down the road as a row of copies): the aggregate is
// fine and close in tone to the binder, the wear is broad and faint, and the surface is
// evenly matt.
SurfaceMaps make_asphalt(int n) {
    SurfaceMaps m = blank(n, 0.004f, 4.0f);
    TileNoise nz(1001);
    for (int y = 0; y < n; ++y)
        for (int x = 0; x < n; ++x) {
            float u = tc(x, n), v = tc(y, n);
            float base = nz.fbm(u, v, 16, 5, 0.5f, 0);
            TileNoise::Cell c1 = nz.cellular(u, v, 192, 0.9f, 1);
            float rad = 0.3f + 0.2f * float(c1.id & 255) / 255.0f;
            float stone = std::sqrt(std::max(0.0f, 1.0f - (c1.f1 / rad) * (c1.f1 / rad)));
            float fine = nz.fbm(u, v, 256, 1, 0.5f, 4);
            float h = 0.35f * base + 0.45f * stone + 0.2f * fine;
            float shade = float((c1.id >> 8) & 255) / 255.0f;
            Rgb binder{0.19f, 0.19f, 0.195f};
            Rgb rock = mix(Rgb{0.27f, 0.265f, 0.26f}, Rgb{0.36f, 0.35f, 0.33f}, shade);
            Rgb col = mix(binder, rock, smoothstep(0.0f, 0.5f, stone) * 0.55f);
            col = scale(col, 0.94f + 0.1f * base + 0.04f * fine);
            float r = 0.9f - 0.05f * stone;
            put(m, x, y, h, col, r);
        }
    return m;
}

// Square concrete paving slabs, 4 x 4 per 2 m tile (0.5 m slabs), with sunken joints, small
// bevels, a slab-to-slab difference in shade and the odd stain.
SurfaceMaps make_paving_tiles(int n) {
    SurfaceMaps m = blank(n, 0.01f, 2.0f);
    TileNoise nz(1002);
    const int slabs = 4;
    const float slab_m = m.tile_m / slabs;
    for (int y = 0; y < n; ++y)
        for (int x = 0; x < n; ++x) {
            float u = tc(x, n, 0.125f), v = tc(y, n, 0.125f);
            float sx = u * slabs, sy = v * slabs;
            int ix = int(sx), iy = int(sy);
            float fx = sx - float(ix), fy = sy - float(iy);
            float wob = (nz.fbm(u, v, 48, 2, 0.5f, 2) - 0.5f) * 0.003f;
            float e = std::min(std::min(fx, 1 - fx), std::min(fy, 1 - fy)) * slab_m + wob;
            float face = smoothstep(0.003f, 0.009f, e);
            float id = nz.hash(ix, iy, 5);
            float grain = nz.fbm(u, v, 128, 3, 0.5f, 6);
            float h =
                face * (0.8f + 0.12f * grain + 0.08f * (id - 0.5f)) + (1 - face) * 0.15f * grain;
            Rgb slab = scale(Rgb{0.60f, 0.58f, 0.55f}, 0.88f + 0.18f * id);
            slab = scale(slab, 0.9f + 0.18f * grain);
            Rgb joint = scale(Rgb{0.36f, 0.34f, 0.31f}, 0.9f + 0.2f * grain);
            Rgb col = mix(joint, slab, face);
            float stain = smoothstep(0.55f, 0.8f, nz.fbm(u, v, 8, 4, 0.5f, 9));
            col = mix(col, scale(col, 0.9f), stain);
            float r = 0.9f - 0.08f * face * grain + 0.05f * (1 - face);
            put(m, x, y, h, col, r);
        }
    return m;
}

// Beige lime plaster: broad trowel undulation, sand grain, faint blotches of weathering.
SurfaceMaps make_plaster(int n) {
    SurfaceMaps m = blank(n, 0.004f, 3.0f);
    TileNoise nz(1003);
    for (int y = 0; y < n; ++y)
        for (int x = 0; x < n; ++x) {
            float u = tc(x, n), v = tc(y, n);
            float trowel = nz.fbm(u, v, 10, 6, 0.55f, 0);
            float grain = nz.fbm(u, v, 256, 1, 0.5f, 1);
            float h = 0.65f * trowel + 0.35f * grain;
            float blot = nz.fbm(u, v, 4, 5, 0.55f, 2);
            Rgb col = scale(Rgb{0.80f, 0.71f, 0.57f}, 0.9f + 0.16f * blot);
            col = scale(col, 0.96f + 0.06f * grain);
            float r = 0.86f + 0.08f * grain - 0.05f * trowel;
            put(m, x, y, h, col, r);
        }
    return m;
}

// Red brick in running bond with recessed mortar: 8 bricks across and 28 courses per 2 m.
SurfaceMaps make_red_brick(int n) {
    BrickStyle s{
        8,     28,  0.0055f, {0.50f, 0.20f, 0.14f}, {0.66f, 0.32f, 0.22f}, {0.62f, 0.60f, 0.55f},
        0.12f, 1004};
    return bricks(n, s, 2.0f);
}

// Board-formed concrete: horizontal board imprints with wood grain, seams between boards,
// and the plugged holes of the form ties.
SurfaceMaps make_board_concrete(int n) {
    SurfaceMaps m = blank(n, 0.006f, 2.0f);
    TileNoise nz(1005);
    const int boards = 12;
    for (int y = 0; y < n; ++y)
        for (int x = 0; x < n; ++x) {
            float u = tc(x, n), v = tc(y, n, 0.5f / boards);
            float by = v * boards;
            int b = int(by);
            float fy = by - float(b);
            float bid = nz.hash(b, 0, 3);
            // Grain streaks along the board (along u), different for each board.
            float grain = nz.fbm2(u, v, 4, 96, 4, 0.55f, 10 + b);
            float seam = 1.0f - smoothstep(0.0f, 0.04f, std::min(fy, 1.0f - fy));
            float pores = nz.fbm(u, v, 200, 2, 0.5f, 5);
            float h = 0.5f + 0.2f * (bid - 0.5f) + 0.25f * grain + 0.35f * seam - 0.1f * pores;
            Rgb col = scale(Rgb{0.57f, 0.56f, 0.54f}, 0.9f + 0.12f * bid + 0.08f * grain);
            col = scale(col, 1.0f - 0.12f * seam);
            float r = 0.86f + 0.08f * pores;
            // Tie holes: on every third board, four per tile.
            if (b % 3 == 1) {
                for (int k = 0; k < 4; ++k) {
                    float cu = (float(k) + 0.5f) / 4.0f;
                    float du = (u - cu) * m.tile_m, dv = (fy - 0.5f) / boards * m.tile_m;
                    float d = std::sqrt(du * du + dv * dv);
                    float hole = 1.0f - smoothstep(0.008f, 0.013f, d);
                    h -= 0.6f * hole;
                    col = mix(col, scale(col, 0.6f), hole);
                }
            }
            put(m, x, y, clamp01(h), col, r);
        }
    return m;
}

// Dry, cracked soil with scattered pebbles. The ground repeats this tile every 16.7 m, so
// the pebbles' cells are 1/160 of it (about 10 cm there) and about a third hold one.
SurfaceMaps make_dry_soil(int n) {
    SurfaceMaps m = blank(n, 0.02f, 4.0f);
    TileNoise nz(1006);
    for (int y = 0; y < n; ++y)
        for (int x = 0; x < n; ++x) {
            float u = tc(x, n), v = tc(y, n);
            float base = nz.fbm(u, v, 8, 6, 0.55f, 0);
            TileNoise::Cell cr = nz.cellular(u, v, 14, 0.9f, 1);
            // Cracks only where the ground has dried out, and fading along their length.
            float dry = smoothstep(0.5f, 0.62f, nz.fbm(u, v, 4, 4, 0.5f, 2));
            float crack = (1.0f - smoothstep(0.0f, 0.03f, cr.f2 - cr.f1)) * dry *
                          (0.5f + 0.5f * nz.fbm(u, v, 32, 2, 0.5f, 3));
            TileNoise::Cell pb = nz.cellular(u, v, 160, 0.8f, 4);
            bool has = (pb.id & 1023) < 360;
            float rad = 0.22f + 0.2f * float((pb.id >> 10) & 255) / 255.0f;
            // Pebbles are elongated: squash the distance along one random axis.
            float ang = float((pb.id >> 18) & 255) / 255.0f * 3.14159f;
            float ca = std::cos(ang), sa = std::sin(ang);
            float ax = pb.dx * ca + pb.dy * sa, ay = (-pb.dx * sa + pb.dy * ca) * 1.5f;
            float d = std::sqrt(ax * ax + ay * ay) / rad;
            float peb = has ? std::sqrt(std::max(0.0f, 1.0f - d * d)) : 0.0f;
            float clod = nz.fbm(u, v, 96, 3, 0.5f, 7);
            float h = 0.35f * base + 0.2f * clod - 0.25f * crack + 0.6f * peb;
            Rgb soil = mix(Rgb{0.40f, 0.32f, 0.23f}, Rgb{0.56f, 0.46f, 0.34f}, base);
            soil = scale(soil, 0.9f + 0.2f * clod);
            soil = mix(soil, scale(soil, 0.55f), crack);
            float shade = float((pb.id >> 4) & 255) / 255.0f;
            Rgb stone = mix(Rgb{0.48f, 0.46f, 0.43f}, Rgb{0.68f, 0.64f, 0.58f}, shade);
            float pm = smoothstep(0.0f, 0.25f, peb);
            Rgb col = mix(soil, scale(stone, 0.85f + 0.2f * peb), pm);
            float r = 0.96f - 0.2f * pm;
            put(m, x, y, clamp01(h), col, r);
        }
    return m;
}

// Steel plate: a smooth rolled sheet, painted and weathered, with faint rolling marks, fine
// scratches and a little dirt: what poles, bins and rails are made of (no tread pattern).
SurfaceMaps make_tread_plate(int n) {
    SurfaceMaps m = blank(n, 0.001f, 1.0f);
    TileNoise nz(1007);
    for (int y = 0; y < n; ++y)
        for (int x = 0; x < n; ++x) {
            float u = tc(x, n), v = tc(y, n);
            float rolled = nz.fbm2(u, v, 2, 64, 4, 0.5f, 1);
            float scratch = nz.fbm2(u, v, 128, 8, 2, 0.5f, 2);
            float mottle = nz.fbm(u, v, 8, 4, 0.5f, 4);
            float h = 0.5f + 0.15f * rolled + 0.1f * scratch;
            Rgb col = scale(Rgb{0.55f, 0.56f, 0.57f},
                            0.92f + 0.06f * rolled + 0.04f * scratch + 0.06f * mottle);
            float dirt = smoothstep(0.55f, 0.85f, nz.fbm(u, v, 6, 4, 0.5f, 3));
            col = mix(col, Rgb{0.44f, 0.42f, 0.39f}, dirt * 0.3f);
            float r = 0.5f + 0.1f * scratch + 0.1f * dirt + 0.05f * mottle;
            put(m, x, y, h, col, r);
        }
    return m;
}

// ---- facade textures ------------------------------------------------------------------

SurfaceMaps make_wall_brick(int n) {
    BrickStyle s{
        8,     28,  0.005f, {0.56f, 0.25f, 0.17f}, {0.72f, 0.38f, 0.27f}, {0.70f, 0.68f, 0.63f},
        0.08f, 2001};
    return bricks(n, s, 2.0f);
}

SurfaceMaps make_wall_plaster(int n) {
    SurfaceMaps m = blank(n, 0.004f, 2.0f);
    TileNoise nz(2002);
    for (int y = 0; y < n; ++y)
        for (int x = 0; x < n; ++x) {
            float u = tc(x, n), v = tc(y, n, 0.25f);
            float trowel = nz.fbm(u, v, 8, 6, 0.55f, 0);
            float grain = nz.fbm(u, v, 256, 1, 0.5f, 1);
            // A rusticated band joint every 1 m of height.
            float fy = v * 2.0f - std::floor(v * 2.0f);
            float joint = 1.0f - smoothstep(0.004f, 0.012f, std::min(fy, 1.0f - fy) * 1.0f);
            float streak = nz.fbm2(u, v, 32, 2, 3, 0.5f, 2);
            float h = 0.6f * trowel + 0.3f * grain - 0.6f * joint + 0.3f;
            Rgb col = scale(Rgb{0.86f, 0.82f, 0.74f}, 0.9f + 0.1f * trowel + 0.06f * grain);
            col = scale(col, 0.92f + 0.1f * streak - 0.25f * joint);
            put(m, x, y, clamp01(h), col, 0.88f);
        }
    return m;
}

SurfaceMaps make_wall_brick_b(int n) {
    BrickStyle s{
        7,     26,  0.005f, {0.72f, 0.60f, 0.40f}, {0.84f, 0.72f, 0.50f}, {0.60f, 0.57f, 0.52f},
        0.06f, 2003};
    return bricks(n, s, 2.0f);
}

// Cast concrete with fine exposed aggregate and a lift line where each pour ended.
SurfaceMaps make_wall_concrete(int n) {
    SurfaceMaps m = blank(n, 0.008f, 2.0f);
    TileNoise nz(2004);
    for (int y = 0; y < n; ++y)
        for (int x = 0; x < n; ++x) {
            float u = tc(x, n, 0.25f), v = tc(y, n, 0.25f);
            // Cast in place: one horizontal line per tile where one pour met the next (a 1 m
            // grid of panel joints would read as tiles, not as a wall).
            float e = std::min(v, 1.0f - v) * m.tile_m;
            float face = smoothstep(0.006f, 0.014f, e);
            const float id = 0.5f;
            TileNoise::Cell ag = nz.cellular(u, v, 180, 0.9f, 4);
            float stone = std::max(0.0f, 1.0f - ag.f1 / 0.35f);
            float blot = nz.fbm(u, v, 6, 5, 0.55f, 5);
            float h = face * (0.7f + 0.2f * stone) + (1 - face) * 0.1f;
            Rgb col = scale(Rgb{0.70f, 0.69f, 0.66f}, 0.9f + 0.1f * id + 0.1f * blot);
            col = mix(col, scale(col, 0.85f + 0.3f * float(ag.id & 255) / 255.0f), stone * 0.5f);
            col = mix(scale(col, 0.55f), col, face);
            // Rain runs down the wall.
            float streak = nz.fbm2(u, v, 40, 2, 3, 0.5f, 6);
            col = scale(col, 0.9f + 0.12f * streak);
            put(m, x, y, h, col, 0.9f);
        }
    return m;
}

SurfaceMaps make_wall_brick_c(int n) {
    BrickStyle s{
        8,     30,  0.004f, {0.30f, 0.17f, 0.12f}, {0.44f, 0.26f, 0.18f}, {0.34f, 0.32f, 0.30f},
        0.15f, 2005};
    return bricks(n, s, 2.0f);
}

// Ashlar stone: four courses of different heights per tile, blocks of random lengths that
// add up to the tile width in each course.
SurfaceMaps make_wall_stone(int n) {
    SurfaceMaps m = blank(n, 0.02f, 2.0f);
    TileNoise nz(2006);
    Rng rng(2006);
    const int courses = 4;
    float course_h[courses];
    float sum = 0;
    for (float& c : course_h) sum += (c = float(rng.randf_range(0.8, 1.2)));
    std::vector<float> course_y(courses + 1, 0.0f);
    for (int i = 0; i < courses; ++i) course_y[i + 1] = course_y[i] + course_h[i] / sum;
    std::vector<std::vector<float>> joints(courses);
    for (int i = 0; i < courses; ++i) {
        int blocks = int(rng.randi_range(2, 4));
        std::vector<float> len(blocks);
        float s = 0;
        for (float& l : len) s += (l = float(rng.randf_range(0.7, 1.3)));
        float start = float(rng.randf());  // stagger the joints course to course
        float at = start;
        for (float l : len) {
            joints[i].push_back(at - std::floor(at));
            at += l / s;
        }
        std::sort(joints[i].begin(), joints[i].end());
    }
    for (int y = 0; y < n; ++y)
        for (int x = 0; x < n; ++x) {
            float u = tc(x, n, 0.05f), v = tc(y, n, 0.5f * course_h[0] / sum);
            int c = 0;
            while (c < courses - 1 && v >= course_y[c + 1]) ++c;
            float ey = std::min(v - course_y[c], course_y[c + 1] - v) * m.tile_m;
            const std::vector<float>& j = joints[c];
            float ex = 1.0f;
            int block = 0;
            for (size_t k = 0; k < j.size(); ++k) {
                float d = std::fabs(u - j[k]);
                d = std::min(d, 1.0f - d);
                ex = std::min(ex, d);
                if (u >= j[k]) block = int(k) + 1;
            }
            if (block == int(j.size())) block = 0;  // the block that wraps past u = 1
            float e = std::min(ex * m.tile_m, ey);
            float wob = (nz.fbm(u, v, 40, 3, 0.5f, 1) - 0.5f) * 0.01f;
            float face = smoothstep(0.006f, 0.02f, e + wob);
            float id = nz.hash(block, c, 2);
            float tool = nz.fbm(u, v, 64, 4, 0.6f, 3);
            // Pitched faces bulge toward the middle of the block.
            float bulge = smoothstep(0.0f, 0.12f, e);
            float h = face * (0.55f + 0.25f * bulge + 0.2f * tool) + (1 - face) * 0.1f;
            Rgb col = mix(Rgb{0.66f, 0.62f, 0.54f}, Rgb{0.80f, 0.76f, 0.67f}, id);
            col = scale(col, 0.88f + 0.2f * tool);
            col = mix(Rgb{0.52f, 0.50f, 0.46f}, col, face);
            put(m, x, y, h, col, 0.9f - 0.1f * tool);
        }
    return m;
}

SurfaceMaps make_wall_brick_d(int n) {
    BrickStyle s{
        8,    28,  0.005f, {0.55f, 0.27f, 0.20f}, {0.66f, 0.36f, 0.26f}, {0.62f, 0.60f, 0.56f},
        0.1f, 2007};
    s.paint = 1.0f;
    s.paint_col = {0.90f, 0.89f, 0.85f};
    return bricks(n, s, 2.0f);
}

// ---- library building extras ----------------------------------------------------------

SurfaceMaps make_awning(int n) {
    SurfaceMaps m = blank(n, 0.002f, 1.0f);
    TileNoise nz(3001);
    for (int y = 0; y < n; ++y)
        for (int x = 0; x < n; ++x) {
            float u = tc(x, n, 1.0f / 16.0f), v = tc(y, n);
            int stripe = int(u * 8.0f) & 1;
            float weave = nz.fbm(u, v, 256, 1, 0.5f, 0);
            float fade = nz.fbm(u, v, 3, 3, 0.5f, 1);
            Rgb c = stripe ? Rgb{0.80f, 0.20f, 0.16f} : Rgb{0.90f, 0.87f, 0.80f};
            c = scale(c, 0.88f + 0.1f * weave + 0.08f * fade);
            put(m, x, y, weave, c, 0.85f);
        }
    return m;
}

SurfaceMaps make_roof_gravel(int n) {
    SurfaceMaps m = blank(n, 0.01f, 2.0f);
    TileNoise nz(3002);
    for (int y = 0; y < n; ++y)
        for (int x = 0; x < n; ++x) {
            float u = tc(x, n), v = tc(y, n);
            TileNoise::Cell c = nz.cellular(u, v, 120, 0.9f, 0);
            float rad = 0.35f + 0.15f * float(c.id & 255) / 255.0f;
            float stone = std::sqrt(std::max(0.0f, 1.0f - (c.f1 / rad) * (c.f1 / rad)));
            float shade = float((c.id >> 8) & 255) / 255.0f;
            Rgb col = mix(Rgb{0.30f, 0.30f, 0.30f}, Rgb{0.62f, 0.60f, 0.57f}, shade);
            col = mix(Rgb{0.14f, 0.14f, 0.14f}, col, smoothstep(0.0f, 0.3f, stone));
            put(m, x, y, stone, col, 0.95f);
        }
    return m;
}

const std::vector<PbrSetDef>& pbr_sets() {
    static const std::vector<PbrSetDef> sets = {
        {"polyhaven/asphalt_01", make_asphalt},
        {"polyhaven/concrete_tiles_02", make_paving_tiles},
        {"polyhaven/beige_wall_001", make_plaster},
        {"polyhaven/red_brick", make_red_brick},
        {"polyhaven/concrete_wall_008", make_board_concrete},
        {"ambientcg/Ground054", make_dry_soil},
        {"polyhaven/metal_plate", make_tread_plate},
    };
    return sets;
}

const std::vector<WallDef>& wall_kinds() {
    static const std::vector<WallDef> kinds = {
        {"brick", make_wall_brick},     {"plaster", make_wall_plaster},
        {"brick_b", make_wall_brick_b}, {"concrete", make_wall_concrete},
        {"brick_c", make_wall_brick_c}, {"stone", make_wall_stone},
        {"brick_d", make_wall_brick_d},
    };
    return kinds;
}

}  // namespace orv::assetgen
