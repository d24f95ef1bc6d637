// The four library buildings: detailed street buildings whose fronts face +z, each made to
// the width (x) and depth (z) of its street slot. A building is a wall body with a textured
// facade and separately modelled parts on it: shop fronts with awnings and sign bands, an
// entrance with steps, framed windows with sills and lintels, balconies with rails, a cornice
// and parapet, and clutter on the roof. Protruding parts are kept within the slot's depth:
// the body stops short of the front by the depth of the deepest part.
#include <algorithm>
#include <cmath>

#include "engine/core/format.h"
#include "engine/core/rng.h"
#include "tools/assetgen/models.h"
#include "tools/assetgen/noise.h"
#include "tools/assetgen/textures.h"

namespace orv::assetgen {

LibraryFootprint library_footprint(int index) {
    static const LibraryFootprint fp[LIBRARY_COUNT] = {
        {16.58f, 13.63f}, {11.53f, 13.39f}, {10.83f, 11.6f}, {15.7f, 11.02f}};
    return fp[std::clamp(index, 0, LIBRARY_COUNT - 1)];
}

namespace {

constexpr float FRONT_REACH = 1.1f;  // deepest part in front of the facade (awning, balcony, steps)
constexpr float SIDE_REACH = 0.22f;  // cornice overhang at the sides

// A wall plane: s runs along it (to the right seen from outside), y up, t out of the wall.
struct Facade {
    Vec3 o, r, n;
    Vec3 at(float s, float y, float t) const { return o + r * s + Vec3(0, y, 0) + n * t; }
};

struct Mats {
    int wall, trim, glass, frame, metal, awning, sign, roof, door, unit, dark;
};

struct Builder {
    Model& m;
    Mats k;
    Rng rng;

    void fbox(int mat, const Facade& f, float s0, float s1, float y0, float y1, float t0,
              float t1) {
        Vec3 a = f.at(s0, y0, t0), b = f.at(s1, y1, t1);
        m.box(mat, glm::min(a, b), glm::max(a, b));
    }
    void fquad(int mat, const Facade& f, float s0, float s1, float y0, float y1, float t) {
        m.quad(mat, f.at(s0, y0, t), f.at(s1, y0, t), f.at(s1, y1, t), f.at(s0, y1, t));
    }

    // A window: glass just proud of the wall, a frame around it with a mullion and a
    // transom, a projecting sill and a lintel.
    void window(const Facade& f, float s, float y0, float w, float h, bool shutters = false) {
        const float ft = 0.07f;
        float s0 = s - w / 2, s1 = s + w / 2, y1 = y0 + h;
        fbox(k.dark, f, s0, s1, y0, y1, -0.02f, 0.005f);  // shadowed reveal behind the glass
        fquad(k.glass, f, s0, s1, y0, y1, 0.02f);
        fbox(k.frame, f, s0 - ft, s0, y0, y1, 0.0f, 0.09f);
        fbox(k.frame, f, s1, s1 + ft, y0, y1, 0.0f, 0.09f);
        fbox(k.frame, f, s0 - ft, s1 + ft, y1, y1 + ft, 0.0f, 0.09f);
        fbox(k.frame, f, s0 - ft, s1 + ft, y0 - ft, y0, 0.0f, 0.09f);
        if (w > 1.0f) fbox(k.frame, f, s - 0.03f, s + 0.03f, y0, y1, 0.0f, 0.06f);
        fbox(k.frame, f, s0, s1, y0 + h * 0.7f, y0 + h * 0.7f + 0.05f, 0.0f, 0.06f);
        fbox(k.trim, f, s0 - 0.14f, s1 + 0.14f, y0 - ft - 0.08f, y0 - ft, 0.0f, 0.2f);
        fbox(k.trim, f, s0 - 0.16f, s1 + 0.16f, y1 + ft, y1 + ft + 0.22f, 0.0f, 0.06f);
        if (shutters) {
            fbox(k.frame, f, s0 - ft - w * 0.5f, s0 - ft - 0.02f, y0, y1, 0.0f, 0.04f);
            fbox(k.frame, f, s1 + ft + 0.02f, s1 + ft + w * 0.5f, y0, y1, 0.0f, 0.04f);
        }
    }

    // A balcony slab with posts and a top rail along the front and both ends.
    void balcony(const Facade& f, float s0, float s1, float y, float depth) {
        fbox(k.trim, f, s0, s1, y - 0.16f, y, 0.0f, depth);
        const float rail_h = 1.0f;
        fbox(k.metal, f, s0, s1, y + rail_h - 0.05f, y + rail_h, depth - 0.06f, depth);
        fbox(k.metal, f, s0, s1, y + 0.12f, y + 0.16f, depth - 0.05f, depth - 0.01f);
        for (float t : {0.0f, 1.0f}) {
            float se = t == 0.0f ? s0 : s1 - 0.05f;
            fbox(k.metal, f, se, se + 0.05f, y + rail_h - 0.05f, y + rail_h, 0.0f, depth);
        }
        int posts = std::max(2, int((s1 - s0) / 0.14f));
        for (int i = 0; i <= posts; ++i) {
            float s = s0 + (s1 - s0 - 0.03f) * float(i) / float(posts);
            fbox(k.metal, f, s, s + 0.025f, y, y + rail_h, depth - 0.045f, depth - 0.02f);
        }
        for (float se : {s0, s1 - 0.025f})
            for (int i = 1; i < 5; ++i) {
                float t = depth * float(i) / 5.0f;
                fbox(k.metal, f, se, se + 0.025f, y, y + rail_h, t, t + 0.025f);
            }
    }

    // A shop front between s0 and s1: stall riser, big panes between posts, a glazed door,
    // a sign band above and, if wanted, a striped awning over it.
    void shop_front(const Facade& f, float s0, float s1, float door_s, bool awning,
                    float top = 3.3f) {
        fbox(k.frame, f, s0 - 0.12f, s0, 0.0f, top, 0.0f, 0.14f);
        fbox(k.frame, f, s1, s1 + 0.12f, 0.0f, top, 0.0f, 0.14f);
        fbox(k.trim, f, s0, s1, 0.0f, 0.5f, 0.0f, 0.12f);
        fbox(k.dark, f, s0, s1, 0.5f, top - 0.1f, -0.2f, 0.0f);
        fquad(k.glass, f, s0, s1, 0.5f, top - 0.1f, 0.03f);
        int panes = std::max(1, int((s1 - s0) / 1.9f));
        for (int i = 1; i < panes; ++i) {
            float s = s0 + (s1 - s0) * float(i) / float(panes);
            if (std::fabs(s - door_s) < 0.9f) continue;
            fbox(k.frame, f, s - 0.05f, s + 0.05f, 0.5f, top - 0.1f, 0.0f, 0.1f);
        }
        fbox(k.frame, f, s0, s1, top - 0.8f, top - 0.72f, 0.0f, 0.08f);
        fbox(k.frame, f, s0, s1, top - 0.1f, top, 0.0f, 0.12f);
        // Door: a solid panel with a glass light, in its own frame, level with the pavement.
        float d0 = door_s - 0.55f, d1 = door_s + 0.55f;
        // The frame is two jambs and a head around the door, which would hide inside one box.
        fbox(k.frame, f, d0 - 0.08f, d0, 0.0f, 2.35f, 0.0f, 0.13f);
        fbox(k.frame, f, d1, d1 + 0.08f, 0.0f, 2.35f, 0.0f, 0.13f);
        fbox(k.frame, f, d0, d1, 2.25f, 2.35f, 0.0f, 0.13f);
        fbox(k.door, f, d0, d1, 0.0f, 2.25f, 0.0f, 0.1f);
        fquad(k.glass, f, d0 + 0.12f, d1 - 0.12f, 1.0f, 2.1f, 0.105f);
        fbox(k.metal, f, d1 - 0.2f, d1 - 0.16f, 0.9f, 1.3f, 0.1f, 0.16f);
        sign_band(f, s0, s1, top + 0.05f, top + 0.75f);
        if (awning) awning_over(f, s0 + 0.1f, s1 - 0.1f, top - 0.05f);
    }

    void sign_band(const Facade& f, float s0, float s1, float y0, float y1) {
        fbox(k.trim, f, s0 - 0.1f, s1 + 0.1f, y0 - 0.04f, y1 + 0.04f, 0.0f, 0.1f);
        Vec3 a = f.at(s0, y0, 0.16f), b = f.at(s1, y0, 0.16f), c = f.at(s1, y1, 0.16f),
             d = f.at(s0, y1, 0.16f);
        m.quad_uv(k.sign, a, b, c, d, {0, 1}, {1, 1}, {1, 0}, {0, 0});
        fbox(k.sign, f, s0, s1, y0, y1, 0.1f, 0.15f);
    }

    // Canvas sloping down and out from y_top, with a valance along its front edge; drawn
    // from both sides.
    void awning_over(const Facade& f, float s0, float s1, float y_top) {
        const float out = FRONT_REACH - 0.05f, drop = 0.75f, val = 0.28f;
        Vec3 a = f.at(s0, y_top - drop, out), b = f.at(s1, y_top - drop, out);
        Vec3 c = f.at(s1, y_top, 0.0f), d = f.at(s0, y_top, 0.0f);
        m.quad(k.awning, a, b, c, d);
        m.quad(k.awning, f.at(s0, y_top - drop - val, out), f.at(s1, y_top - drop - val, out), b,
               a);
        m.tri(k.awning, f.at(s1, y_top - drop, out), f.at(s1, y_top, 0.0f),
              f.at(s1, y_top - drop, 0.0f));
        m.tri(k.awning, f.at(s0, y_top - drop, out), f.at(s0, y_top - drop, 0.0f),
              f.at(s0, y_top, 0.0f));
        // Arms that hold it.
        for (float s : {s0 + 0.2f, s1 - 0.25f})
            fbox(k.metal, f, s, s + 0.04f, y_top - drop - 0.02f, y_top - drop + 0.02f, 0.0f, out);
    }

    // Entrance: raised door in a stone surround, reached by steps in front.
    void entrance(const Facade& f, float s, float floor_y, int steps) {
        const float w = 1.5f;
        fbox(k.trim, f, s - w / 2 - 0.35f, s + w / 2 + 0.35f, 0.0f, floor_y + 3.0f, 0.0f, 0.16f);
        fbox(k.dark, f, s - w / 2, s + w / 2, floor_y, floor_y + 2.6f, 0.0f, 0.165f);
        fbox(k.door, f, s - w / 2 + 0.05f, s - 0.01f, floor_y, floor_y + 2.5f, 0.0f, 0.2f);
        fbox(k.door, f, s + 0.01f, s + w / 2 - 0.05f, floor_y, floor_y + 2.5f, 0.0f, 0.2f);
        fquad(k.glass, f, s - w / 2 + 0.1f, s + w / 2 - 0.1f, floor_y + 2.62f, floor_y + 2.95f,
              0.17f);
        fbox(k.trim, f, s - w / 2 - 0.5f, s + w / 2 + 0.5f, floor_y + 3.0f, floor_y + 3.2f, 0.0f,
             0.4f);
        float step_h = floor_y / float(steps),
              tread = std::min(0.3f, (FRONT_REACH - 0.05f) / float(steps));
        for (int i = 0; i < steps; ++i) {
            float t = tread * float(steps - i);
            fbox(k.trim, f, s - w / 2 - 0.3f, s + w / 2 + 0.3f, step_h * float(i),
                 step_h * float(i + 1), 0.0f, t);
        }
        for (float sr : {s - w / 2 - 0.35f, s + w / 2 + 0.3f})
            fbox(k.metal, f, sr, sr + 0.05f, floor_y + 0.9f, floor_y + 0.95f, 0.0f,
                 tread * float(steps));
    }

    // Cornice on the front and the sides, then a parapet all round the roof with a coping.
    void cornice_and_parapet(float x0, float x1, float z0, float z1, float top, float depth) {
        m.box(k.trim, {x0 - depth, top - 0.55f, z0}, {x1 + depth, top - 0.25f, z1 + depth});
        m.box(k.trim, {x0 - depth * 0.5f, top - 0.8f, z0},
              {x1 + depth * 0.5f, top - 0.55f, z1 + depth * 0.5f});
        const float th = 0.25f, ph = 0.9f;
        m.box(k.wall, {x0, top, z1 - th}, {x1, top + ph, z1});
        m.box(k.wall, {x0, top, z0}, {x1, top + ph, z0 + th});
        m.box(k.wall, {x0, top, z0 + th}, {x0 + th, top + ph, z1 - th});
        m.box(k.wall, {x1 - th, top, z0 + th}, {x1, top + ph, z1 - th});
        m.box(k.trim, {x0 - 0.05f, top + ph, z1 - th - 0.05f},
              {x1 + 0.05f, top + ph + 0.08f, z1 + 0.05f});
        m.box(k.trim, {x0 - 0.05f, top + ph, z0 - 0.05f},
              {x1 + 0.05f, top + ph + 0.08f, z0 + th + 0.05f});
        m.box(k.trim, {x0 - 0.05f, top + ph, z0 + th},
              {x0 + th + 0.05f, top + ph + 0.08f, z1 - th});
        m.box(k.trim, {x1 - th - 0.05f, top + ph, z0 + th},
              {x1 + 0.05f, top + ph + 0.08f, z1 - th});
    }

    // Roof clutter: air-conditioning units, vent pipes, a stair hut, a water tank on legs
    // and an aerial, scattered by the building's own generator.
    void roof_clutter(float x0, float x1, float z0, float z1, float top, int units, bool tank,
                      bool hut) {
        float cx = (x0 + x1) / 2, cz = (z0 + z1) / 2, hw = (x1 - x0) / 2 - 1.2f,
              hd = (z1 - z0) / 2 - 1.2f;
        if (hut) {
            float hx = cx - hw * 0.5f, hz = cz - hd * 0.4f;
            m.box(k.wall, {hx - 1.3f, top, hz - 1.1f}, {hx + 1.3f, top + 2.5f, hz + 1.1f});
            m.box(k.trim, {hx - 1.4f, top + 2.5f, hz - 1.2f}, {hx + 1.4f, top + 2.65f, hz + 1.2f});
            m.box(k.door, {hx - 0.45f, top, hz + 1.1f}, {hx + 0.45f, top + 2.0f, hz + 1.15f});
        }
        for (int i = 0; i < units; ++i) {
            float ux = cx + float(rng.randf_range(-hw, hw)) * 0.8f,
                  uz = cz + float(rng.randf_range(-hd, hd)) * 0.8f;
            float yaw = rng.randf() < 0.5 ? 0.0f : float(PI / 2);
            m.box_yaw(k.unit, {ux, top + 0.45f, uz}, {1.0f, 0.7f, 0.8f}, yaw);
            m.cylinder(k.dark, 1, {ux, top + 0.81f, uz}, 0.3f, 0.02f, 12);
            m.box_yaw(k.metal, {ux, top + 0.05f, uz}, {1.1f, 0.1f, 0.9f}, yaw);
        }
        for (int i = 0; i < 3; ++i) {
            float px = cx + float(rng.randf_range(-hw, hw)),
                  pz = cz + float(rng.randf_range(-hd, hd));
            float ph = float(rng.randf_range(0.6, 1.4));
            m.cylinder(k.metal, 1, {px, top + ph / 2, pz}, 0.08f, ph, 8);
            m.cylinder(k.metal, 1, {px, top + ph + 0.05f, pz}, 0.14f, 0.1f, 8);
        }
        if (tank) {
            float tx = cx + hw * 0.45f, tz = cz - hd * 0.3f;
            for (float dx : {-0.6f, 0.6f})
                for (float dz : {-0.6f, 0.6f})
                    m.box(k.metal, {tx + dx - 0.05f, top, tz + dz - 0.05f},
                          {tx + dx + 0.05f, top + 1.2f, tz + dz + 0.05f});
            m.cylinder(k.unit, 1, {tx, top + 2.1f, tz}, 0.95f, 1.8f, 16);
            m.cylinder(k.metal, 1, {tx, top + 3.05f, tz}, 0.3f, 0.1f, 10);
        }
        float ax = cx + hw * 0.8f, az = cz + hd * 0.6f;
        m.cylinder(k.metal, 1, {ax, top + 1.5f, az}, 0.03f, 3.0f, 6);
        for (int i = 0; i < 4; ++i)
            m.cylinder(k.metal, 0, {ax, top + 2.2f + 0.22f * float(i), az}, 0.015f,
                       1.2f - 0.2f * float(i), 5);
    }
};

struct Style {
    SurfaceMaps (*wall_maps)(int);
    Vec3 wall_tint, trim_col, frame_col, door_col, sign_col;
    int floors;
    float ground_h, floor_h;
};

// Base colour, normal and occlusion-roughness-metal textures of one surface recipe.
void add_textured(Model& m, MaterialDef& md, SurfaceMaps maps, bool normal_map) {
    md.base_tex = m.add_texture(md.name + "_base", encode_png(maps.albedo));
    if (normal_map) {
        md.normal_tex =
            m.add_texture(md.name + "_normal",
                          encode_png(normal_from_height(maps.height, maps.depth_m, maps.tile_m)));
        Field ao = ao_from_height(maps.height, maps.depth_m, maps.tile_m);
        Image orm(maps.height.w, maps.height.h, 3);
        for (size_t i = 0; i < ao.v.size(); ++i) {
            orm.v[i * 3] = ao.v[i];
            orm.v[i * 3 + 1] = maps.rough.v[i];
            orm.v[i * 3 + 2] = 0.0f;
        }
        md.mr_tex = md.ao_tex = m.add_texture(md.name + "_orm", encode_png(orm));
    }
    md.uv_per_m = 1.0f / maps.tile_m;
}

// Block capitals, 5 x 7, one row per byte with the leftmost column in bit 4.
const uint8_t FONT_5X7[26][7] = {
    {14, 17, 17, 31, 17, 17, 17}, {30, 17, 17, 30, 17, 17, 30}, {14, 17, 16, 16, 16, 17, 14},
    {30, 17, 17, 17, 17, 17, 30}, {31, 16, 16, 30, 16, 16, 31}, {31, 16, 16, 30, 16, 16, 16},
    {14, 17, 16, 23, 17, 17, 15}, {17, 17, 17, 31, 17, 17, 17}, {14, 4, 4, 4, 4, 4, 14},
    {7, 2, 2, 2, 2, 18, 12},      {17, 18, 20, 24, 20, 18, 17}, {16, 16, 16, 16, 16, 16, 31},
    {17, 27, 21, 21, 17, 17, 17}, {17, 17, 25, 21, 19, 17, 17}, {14, 17, 17, 17, 17, 17, 14},
    {30, 17, 17, 30, 16, 16, 16}, {14, 17, 17, 17, 21, 18, 13}, {30, 17, 17, 30, 20, 18, 17},
    {15, 16, 16, 14, 1, 1, 30},   {31, 4, 4, 4, 4, 4, 4},       {17, 17, 17, 17, 17, 17, 14},
    {17, 17, 17, 17, 17, 10, 4},  {17, 17, 17, 21, 21, 21, 10}, {17, 17, 10, 4, 10, 17, 17},
    {17, 17, 10, 4, 4, 4, 4},     {31, 1, 2, 4, 8, 16, 31},
};

// What the shops are called: one word each, at most nine letters so it fits the board.
const char* const SHOP_NAMES[] = {"BAKERY",  "MARKET", "TAILOR",  "PHARMACY", "BOOKSHOP",
                                  "FLOWERS", "BARBER", "GROCER",  "KEBAB",    "JEWELLER",
                                  "CAFE",    "SHOES",  "BUTCHER", "OPTICIAN", "LAUNDRY"};

// A shop sign: a coloured board with the shop's name in pale block capitals and a thin border.
Image sign_picture(uint64_t seed, Vec3 board) {
    const int w = 256, h = 48;
    Image im(w, h, 3);
    Rng rng(seed);
    const int names = int(sizeof SHOP_NAMES / sizeof SHOP_NAMES[0]);
    const std::string text = SHOP_NAMES[rng.randi_range(0, names - 1)];
    const int count = int(text.size());
    // Letters of 5 x 7 cells of 4 pixels, a gap of 5 pixels, the word centred on the board.
    const int cell = 4, lw = 5 * cell, gap = 5, top = 10;
    const int total = count * lw + (count - 1) * gap;
    const int x0 = (w - total) / 2;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            Vec3 c = board * (0.92f + 0.08f * float(y) / float(h));
            bool border = x < 3 || x >= w - 3 || y < 3 || y >= h - 3;
            const int lx = x - x0, ly = y - top;
            const int li = lx >= 0 ? lx / (lw + gap) : -1, fx = lx - li * (lw + gap);
            if (li >= 0 && li < count && fx < lw && ly >= 0 && ly < 7 * cell) {
                const char ch = text[size_t(li)];
                if (ch >= 'A' && ch <= 'Z' &&
                    (FONT_5X7[ch - 'A'][ly / cell] >> (4 - fx / cell) & 1))
                    c = Vec3(0.95f, 0.93f, 0.86f);
            }
            if (border) c = Vec3(0.85f, 0.8f, 0.6f);
            float* p = im.px(x, y);
            for (int k = 0; k < 3; ++k) p[k] = c[k];
        }
    return im;
}

MaterialDef plain(const std::string& name, Vec3 c, float rough, float metal = 0.0f) {
    MaterialDef md;
    md.name = name;
    md.base = Vec4(c, 1.0f);
    md.roughness = rough;
    md.metallic = metal;
    return md;
}

}  // namespace

Model make_library_building(int index, int tex) {
    static const Style styles[LIBRARY_COUNT] = {
        {make_red_brick,
         {1.0f, 1.0f, 1.0f},
         {0.78f, 0.75f, 0.68f},
         {0.92f, 0.91f, 0.87f},
         {0.20f, 0.30f, 0.22f},
         {0.10f, 0.22f, 0.35f},
         4,
         4.2f,
         3.2f},
        {make_plaster,
         {1.0f, 0.97f, 0.92f},
         {0.90f, 0.88f, 0.82f},
         {0.30f, 0.24f, 0.18f},
         {0.36f, 0.20f, 0.12f},
         {0.40f, 0.10f, 0.10f},
         3,
         4.0f,
         3.4f},
        {make_board_concrete,
         {0.95f, 0.95f, 0.95f},
         {0.55f, 0.56f, 0.58f},
         {0.18f, 0.19f, 0.20f},
         {0.15f, 0.16f, 0.18f},
         {0.80f, 0.45f, 0.05f},
         5,
         4.0f,
         3.0f},
        {make_wall_brick_b,
         {1.0f, 1.0f, 1.0f},
         {0.82f, 0.80f, 0.74f},
         {0.16f, 0.28f, 0.26f},
         {0.45f, 0.28f, 0.14f},
         {0.12f, 0.30f, 0.16f},
         3,
         4.4f,
         3.3f},
    };
    const Style& st = styles[std::clamp(index, 0, LIBRARY_COUNT - 1)];
    LibraryFootprint fp = library_footprint(index);
    Model m;
    m.name = strprintf("building_%d", index);

    Mats k{};
    MaterialDef wall = plain("wall", st.wall_tint, 1.0f);
    add_textured(m, wall, st.wall_maps(tex), true);
    k.wall = m.add_material(wall);
    MaterialDef trim = plain("trim", st.trim_col, 1.0f);
    add_textured(m, trim, make_plaster(tex / 2), true);
    trim.uv_per_m = 1.0f;
    k.trim = m.add_material(trim);
    k.glass = m.add_material(plain("glass", {0.18f, 0.24f, 0.30f}, 0.06f, 0.6f));
    k.frame = m.add_material(plain("frame", st.frame_col, 0.6f));
    k.metal = m.add_material(plain("metal", {0.16f, 0.17f, 0.18f}, 0.45f, 0.85f));
    MaterialDef aw = plain("awning", {1, 1, 1}, 0.85f);
    add_textured(m, aw, make_awning(tex / 2), false);
    aw.uv_per_m = 1.0f;
    aw.double_sided = true;
    k.awning = m.add_material(aw);
    MaterialDef sign = plain("sign", {1, 1, 1}, 0.5f);
    sign.base_tex =
        m.add_texture("sign_base", encode_png(sign_picture(900 + uint64_t(index), st.sign_col)));
    sign.emissive = Vec3(0.12f);
    k.sign = m.add_material(sign);
    MaterialDef roof = plain("roof", {1, 1, 1}, 1.0f);
    add_textured(m, roof, make_roof_gravel(tex / 2), false);
    k.roof = m.add_material(roof);
    k.door = m.add_material(plain("door", st.door_col, 0.55f));
    k.unit = m.add_material(plain("roof_units", {0.70f, 0.71f, 0.70f}, 0.5f, 0.3f));
    k.dark = m.add_material(plain("interior", {0.04f, 0.04f, 0.045f}, 0.9f));

    Builder b{m, k, Rng(4000 + uint64_t(index))};
    // The body: sides leave room for the cornice, the front for awnings, steps and balconies.
    const float x0 = -fp.w / 2 + SIDE_REACH, x1 = fp.w / 2 - SIDE_REACH;
    const float z0 = -fp.d / 2, z1 = fp.d / 2 - FRONT_REACH;
    const float top = st.ground_h + st.floor_h * float(st.floors - 1);
    m.box(k.wall, {x0, 0, z0}, {x1, top, z1}, 63 & ~4 & ~8);
    m.quad(k.roof, {x0, top, z1}, {x1, top, z1}, {x1, top, z0}, {x0, top, z0});
    // Plinth course along the front and the sides.
    m.box(k.trim, {x0 - 0.05f, 0, z0}, {x1 + 0.05f, 0.45f, z1 + 0.05f}, 63 & ~4 & ~8);
    // String course between the ground floor and the upper floors.
    m.box(k.trim, {x0 - 0.06f, st.ground_h - 0.2f, z0}, {x1 + 0.06f, st.ground_h, z1 + 0.08f},
          63 & ~8);

    Facade front{{0, 0, z1}, {1, 0, 0}, {0, 0, 1}};
    const float zc = (z0 + z1) / 2;
    Facade east{{x1, 0, zc}, {0, 0, -1}, {1, 0, 0}};
    Facade west{{x0, 0, zc}, {0, 0, 1}, {-1, 0, 0}};
    const float fw = x1 - x0;

    // Ground floor.
    switch (index) {
        case 0:  // a shop across most of the front, with an awning and a sign band
            b.shop_front(front, -fw / 2 + 0.6f, fw / 2 - 3.2f, -1.0f, true);
            b.entrance(front, fw / 2 - 1.6f, 0.48f, 3);
            break;
        case 1:  // a raised entrance in the middle, small windows either side
            b.entrance(front, 0.0f, 0.64f, 4);
            for (float s : {-fw / 2 + 1.6f, fw / 2 - 1.6f})
                b.window(front, s, 1.0f, 1.3f, 2.2f, true);
            break;
        case 2:  // a café front with a sign band, no awning; side door
            b.shop_front(front, -fw / 2 + 0.5f, fw / 2 - 0.5f, fw / 2 - 1.8f, false);
            break;
        default:  // two shops with their own awnings and the building entrance between them
            b.shop_front(front, -fw / 2 + 0.5f, -1.4f, -fw / 4, true, 3.5f);
            b.shop_front(front, 1.4f, fw / 2 - 0.5f, fw / 4, true, 3.5f);
            b.entrance(front, 0.0f, 0.32f, 2);
            break;
    }

    // Upper floors: a grid of windows, some with balconies, bays on the concrete building.
    int cols = std::max(2, int(fw / 2.8f));
    float pitch = fw / float(cols);
    for (int f = 1; f < st.floors; ++f) {
        float y = st.ground_h + st.floor_h * float(f - 1);
        for (int c = 0; c < cols; ++c) {
            float s = -fw / 2 + pitch * (float(c) + 0.5f);
            float ww = index == 1 ? 1.2f : 1.5f, wh = index == 1 ? 2.2f : 1.7f;
            if (index == 2 && (c == 1 || c == cols - 2) && f < st.floors - 1) {
                // A bay window: a glazed box standing out from the wall.
                float s0 = s - 0.9f, s1 = s + 0.9f, out = 0.7f, yb = y + 0.55f;
                b.fbox(k.trim, front, s0 - 0.05f, s1 + 0.05f, yb - 0.25f, yb, 0.0f, out + 0.05f);
                b.fbox(k.trim, front, s0 - 0.05f, s1 + 0.05f, yb + 1.9f, yb + 2.1f, 0.0f,
                       out + 0.05f);
                Facade bay{front.at(0, 0, out), front.r, front.n};
                b.window(bay, s, yb + 0.1f, 1.6f, 1.7f);
                Facade bl{front.at(s0, 0, out / 2), {0, 0, 1}, {-1, 0, 0}};
                Facade br{front.at(s1, 0, out / 2), {0, 0, -1}, {1, 0, 0}};
                b.fquad(k.glass, bl, -out / 2, out / 2, yb, yb + 1.9f, 0.0f);
                b.fquad(k.glass, br, -out / 2, out / 2, yb, yb + 1.9f, 0.0f);
                continue;
            }
            b.window(front, s, y + 0.9f, ww, wh, index == 1);
            bool bal = (index == 1 && c % 2 == 0 && f >= 1) || (index == 3 && f == 1) ||
                       (index == 0 && f == 2 && (c == 1 || c == cols - 2));
            if (bal && index != 3)
                b.balcony(front, s - 1.0f, s + 1.0f, y + 0.2f, FRONT_REACH - 0.1f);
        }
        if (index == 3 && f == 1)
            b.balcony(front, -fw / 2 + 0.6f, fw / 2 - 0.6f, y + 0.2f, FRONT_REACH - 0.15f);
        // A few windows on the sides, toward the front, where the street sees them.
        const float depth = z1 - z0;
        for (const Facade* side : {&east, &west}) {
            int n = index == 2 ? 2 : 3;
            for (int i = 0; i < n; ++i) {
                float s = (side == &east ? -1.0f : 1.0f) * (depth / 2 - 1.6f - 2.6f * float(i));
                b.window(*side, s, y + 0.9f, 1.2f, 1.6f);
            }
        }
    }
    b.cornice_and_parapet(x0, x1, z0, z1, top, SIDE_REACH);
    b.roof_clutter(x0, x1, z0, z1, top, 2 + index % 3, index != 1, index != 0);

    // Centre the bounds on x and z so the origin sits in the middle of the footprint.
    Vec3 lo, hi;
    m.bounds(lo, hi);
    Vec3 shift(-(lo.x + hi.x) / 2, 0, -(lo.z + hi.z) / 2);
    m.translate(shift);
    m.compute_tangents();
    return m;
}

}  // namespace orv::assetgen
