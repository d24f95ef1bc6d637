// Preview pictures for a person to check the generated assets by eye: contact sheets of the
// texture sets (each map shown 2 x 2 tiled, so a seam would show as a line through the
// middle), and flat-shaded orthographic views of every model drawn by a small software
// rasteriser, so the models can be looked at before the game's renderer exists.
#include <stb_image.h>

#include <algorithm>
#include <cmath>
#include <filesystem>

#include "engine/core/format.h"
#include "tools/assetgen/generate.h"
#include "tools/assetgen/models.h"
#include "tools/assetgen/textures.h"

namespace orv::assetgen {

namespace {

// An RGB picture in rows from the top, three bytes per pixel. Width 0 stands for no picture, and
// the drawing code tests for it.
struct Decoded {
    int w = 0, h = 0;
    std::vector<uint8_t> px;  // RGB
};

Decoded load(const std::string& path) {
    Decoded d;
    int c = 0;
    // Asking for 3 channels makes stb_image convert grey or RGBA files, so px has the same layout
    // for each file; c receives the file's own count. A file that cannot be opened leaves the
    // width at 0.
    unsigned char* p = stbi_load(path.c_str(), &d.w, &d.h, &c, 3);
    if (p) {
        d.px.assign(p, p + size_t(d.w) * d.h * 3);
        stbi_image_free(p);
    }
    return d;
}

// Does the same for the encoded bytes that a model carries in its texture list.
Decoded decode(const std::vector<uint8_t>& bytes) {
    Decoded d;
    int c = 0;
    unsigned char* p = stbi_load_from_memory(bytes.data(), int(bytes.size()), &d.w, &d.h, &c, 3);
    if (p) {
        d.px.assign(p, p + size_t(d.w) * d.h * 3);
        // The pixels were copied into px, so stb_image's own buffer can be released here.
        stbi_image_free(p);
    }
    return d;
}

// Draws `d` tiled 2 x 2 into a `size` square cell of `sheet` at (x0, y0).
void blit_tiled(Image& sheet, const Decoded& d, int x0, int y0, int size) {
    // A picture that did not load leaves its cell as it was, which shows up as a gap in the sheet.
    if (d.w == 0) return;
    for (int y = 0; y < size; ++y)
        for (int x = 0; x < size; ++x) {
            // Doubling the coordinate fits two repeats into the cell. With a 512 pixel picture in
            // a 256 cell, x = 100 reads column 400 and x = 200 gives 800, which wraps to 288. One
            // source pixel is picked without filtering.
            int sx = (x * 2 * d.w / size) % d.w, sy = (y * 2 * d.h / size) % d.h;
            const uint8_t* s = &d.px[(size_t(sy) * d.w + sx) * 3];
            float* p = sheet.px(x0 + x, y0 + y);
            for (int k = 0; k < 3; ++k) p[k] = float(s[k]) / 255.0f;
        }
}

struct View {
    Mat3 rot;  // model to view: x right, y up, z toward the viewer
};

// The picture and a depth value per pixel. Larger z is nearer to the viewer, so the depth starts
// far below any model. Several views can share one raster because each draws inside its own
// rectangle.
struct Raster {
    Image img;
    std::vector<float> depth;
    Raster(int w, int h) : img(w, h, 3, 0.93f), depth(size_t(w) * h, -1e30f) {}
};

// Draws one view into the rectangle at (x0, y0). A first pass over the vertices finds the turned
// model's extent for scale and centre; a second projects each triangle, drops those facing away
// and fills the rest pixel by pixel against the depth buffer. tex must follow the order of the
// model's textures, since base_tex indexes it.
void draw_model(Raster& r, const Model& m, const View& v, int x0, int y0, int w, int h,
                const std::vector<Decoded>& tex) {
    Vec3 lo(1e30f), hi(-1e30f);
    for (const Surface& s : m.surfaces())
        for (const Vertex& vx : s.v) {
            Vec3 p = v.rot * vx.p;
            lo = glm::min(lo, p);
            hi = glm::max(hi, p);
        }
    // The tighter direction sets the scale, and 0.92 leaves a margin. A model 12 wide and 6 high
    // in a 360 pixel cell gets min(30, 60) * 0.92 = 27.6 pixels per metre. The extent must not be
    // zero in either direction.
    float scale = 0.92f * std::min(float(w) / (hi.x - lo.x), float(h) / (hi.y - lo.y));
    Vec2 c((lo.x + hi.x) / 2, (lo.y + hi.y) / 2);
    const Vec3 light = glm::normalize(Vec3(0.4f, 0.8f, 0.5f));
    for (const Surface& s : m.surfaces()) {
        const MaterialDef& md = m.materials[size_t(s.material)];
        const Decoded* base = md.base_tex >= 0 ? &tex[size_t(md.base_tex)] : nullptr;
        for (size_t t = 0; t + 2 < s.idx.size(); t += 3) {
            const Vertex* vv[3] = {&s.v[s.idx[t]], &s.v[s.idx[t + 1]], &s.v[s.idx[t + 2]]};
            Vec3 p[3];
            for (int i = 0; i < 3; ++i) {
                Vec3 q = v.rot * vv[i]->p;
                // y is subtracted because image rows run downward. z stays in model units, as it
                // is just compared.
                p[i] = Vec3(float(x0) + float(w) / 2 + (q.x - c.x) * scale,
                            float(y0) + float(h) / 2 - (q.y - c.y) * scale, q.z);
            }
            // The normal comes from the corner order and not from the stored normals, so shading
            // is flat and a wrongly wound face appears as a hole.
            Vec3 n = glm::normalize(v.rot * glm::cross(vv[1]->p - vv[0]->p, vv[2]->p - vv[0]->p));
            // A triangle without area normalises to NaN, which would slip through the comparisons
            // below.
            if (!std::isfinite(n.x)) continue;
            if (n.z < 0 && !md.double_sided) continue;  // back face
            if (n.z < 0) n = -n;
            // The light is turned along with the model, so a given wall is equally bright in each
            // view. Faces turned away from it keep 0.38, and full light reaches 1.0.
            float shade = 0.38f + 0.62f * std::max(0.0f, glm::dot(n, v.rot * light));
            // Twice the signed area on screen. The weights below are divided by it, so its sign
            // cancels and either winding can be filled.
            float area =
                (p[1].x - p[0].x) * (p[2].y - p[0].y) - (p[2].x - p[0].x) * (p[1].y - p[0].y);
            if (std::fabs(area) < 1e-9f) continue;
            // The triangle's box is clipped to the cell, which keeps a view from painting over its
            // neighbours or outside the image.
            int bx0 = std::max(x0, int(std::floor(std::min({p[0].x, p[1].x, p[2].x}))));
            int bx1 = std::min(x0 + w - 1, int(std::ceil(std::max({p[0].x, p[1].x, p[2].x}))));
            int by0 = std::max(y0, int(std::floor(std::min({p[0].y, p[1].y, p[2].y}))));
            int by1 = std::min(y0 + h - 1, int(std::ceil(std::max({p[0].y, p[1].y, p[2].y}))));
            for (int y = by0; y <= by1; ++y)
                for (int x = bx0; x <= bx1; ++x) {
                    // Sampling at the pixel's centre; the three weights sum to 1, and a negative
                    // one means that the centre lies outside the triangle.
                    float px = float(x) + 0.5f, py = float(y) + 0.5f;
                    float w0 =
                        ((p[1].x - px) * (p[2].y - py) - (p[2].x - px) * (p[1].y - py)) / area;
                    float w1 =
                        ((p[2].x - px) * (p[0].y - py) - (p[0].x - px) * (p[2].y - py)) / area;
                    float w2 = 1.0f - w0 - w1;
                    if (w0 < 0 || w1 < 0 || w2 < 0) continue;
                    float z = w0 * p[0].z + w1 * p[1].z + w2 * p[2].z;
                    float& dz = r.depth[size_t(y) * r.img.w + x];
                    // Ties keep the triangle drawn first.
                    if (z <= dz) continue;
                    dz = z;
                    Vec3 col(md.base);
                    if (base && base->w > 0) {
                        Vec2 uv = w0 * vv[0]->uv + w1 * vv[1]->uv + w2 * vv[2]->uv;
                        int tx = int(std::floor(uv.x * float(base->w))) % base->w;
                        int ty = int(std::floor(uv.y * float(base->h))) % base->h;
                        // Planar coordinates are often negative, as v is -y on walls, and the
                        // remainder keeps that sign. In a 256 pixel texture, u = -0.25 gives -64,
                        // which becomes column 192.
                        if (tx < 0) tx += base->w;
                        if (ty < 0) ty += base->h;
                        const uint8_t* tp = &base->px[(size_t(ty) * base->w + tx) * 3];
                        col *= Vec3(tp[0], tp[1], tp[2]) / 255.0f;
                    }
                    // The glow is added after shading, so it stays visible on dark sides; the sum
                    // is capped at 1.
                    col = glm::min(Vec3(1), col * shade + md.emissive * 0.5f);
                    float* o = r.img.px(x, y);
                    for (int k = 0; k < 3; ++k) o[k] = col[k];
                }
        }
    }
}

// The yaw on the right is applied first, about the model's own vertical, and the pitch then tips
// the result. A pitch of PI / 2 carries model +y to view +z, toward the viewer, which gives the
// view from above.
Mat3 yaw_pitch(float yaw, float pitch) {
    Mat4 m = glm::rotate(Mat4(1), pitch, Vec3(1, 0, 0)) * glm::rotate(Mat4(1), yaw, Vec3(0, 1, 0));
    return Mat3(m);
}

// Front (from +z), side (from -x, nose to the right), top (from above, nose up) and a
// three-quarter view, side by side.
bool write_model_views(const Model& m, const std::string& path) {
    const int cell = 360;
    Raster r(cell * 4, cell);
    std::vector<Decoded> tex;
    // Decoded once and shared by all four views, in the order that base_tex expects.
    for (const TextureDef& t : m.textures) tex.push_back(decode(t.png));
    View views[4] = {
        {Mat3(1)},
        {yaw_pitch(-float(PI) / 2, 0)},
        {yaw_pitch(0, float(PI) / 2)},
        {yaw_pitch(-0.6f, 0.4f)},
    };
    for (int i = 0; i < 4; ++i) draw_model(r, m, views[i], i * cell, 0, cell, cell, tex);
    return write_png(path, r.img);
}

// One large three-quarter view from the front-left and one from the rear-right.
bool write_model_closeup(const Model& m, const std::string& path) {
    const int w = 800, h = 480;
    Raster r(w * 2, h);
    std::vector<Decoded> tex;
    for (const TextureDef& t : m.textures) tex.push_back(decode(t.png));
    draw_model(r, m, {yaw_pitch(-0.7f, 0.3f)}, 0, 0, w, h, tex);
    // Adding PI to the yaw shows the opposite side at the same tilt.
    draw_model(r, m, {yaw_pitch(-0.7f + float(PI), 0.3f)}, w, 0, w, h, tex);
    return write_png(path, r.img);
}

}  // namespace

// Reads the generated pictures back from root, so the tree must have been written before, but
// builds the models afresh instead of loading their files. A failed write does not stop the rest:
// ok remembers it, and the path still goes into written. Pictures that cannot be read leave gaps
// and do not change the result.
bool write_previews(const std::string& root, const std::string& dir,
                    std::vector<std::string>& written) {
    std::error_code ec;
    // Passing ec keeps this from throwing. If the folder cannot be made, the failure surfaces when
    // the first sheet is written.
    std::filesystem::create_directories(dir, ec);
    const int cell = 256;
    bool ok = true;
    {
        const auto& sets = pbr_sets();
        Image sheet(cell * 4, cell * int(sets.size()), 3);
        int row = 0;
        for (const PbrSetDef& d : sets) {
            // The last part of the folder name is also the file prefix: a folder "a/b" gives
            // "a/b/b_albedo.jpg". Without a slash rfind returns npos, npos + 1 wraps to 0, and the
            // whole name is used.
            std::string last = d.folder.substr(d.folder.rfind('/') + 1);
            std::string prefix = root + "/assets/tex/cc0/" + d.folder + "/" + last + "_";
            int col = 0;
            for (const char* s : {"albedo.jpg", "normal.jpg", "rough.jpg", "ao.jpg"})
                blit_tiled(sheet, load(prefix + s), cell * col++, cell * row, cell);
            ++row;
        }
        std::string p = dir + "/texture_sets.png";
        // The write stands before && ok, so an earlier failure cannot short-circuit it away.
        ok = write_png(p, sheet) && ok;
        written.push_back(p);
    }
    {
        // Close-ups at full resolution: the base colour, and the base colour lit through the
        // normal map and occlusion by a low light from the upper left, which shows whether
        // the relief agrees with the picture.
        const auto& sets = pbr_sets();
        Image sheet(cell * 2, cell * int(sets.size()), 3);
        const Vec3 light = glm::normalize(Vec3(-0.6f, 0.6f, 0.55f));
        int row = 0;
        for (const PbrSetDef& d : sets) {
            std::string last = d.folder.substr(d.folder.rfind('/') + 1);
            std::string prefix = root + "/assets/tex/cc0/" + d.folder + "/" + last + "_";
            Decoded al = load(prefix + "albedo.jpg"), nm = load(prefix + "normal.jpg"),
                    ao = load(prefix + "ao.jpg");
            // One index i serves all three maps, so their sizes must agree; a set that does not
            // pass leaves its row empty.
            bool all = al.w >= cell && nm.w == al.w && ao.w == al.w && nm.h == al.h && ao.h == al.h;
            for (int y = 0; y < cell && all; ++y)
                for (int x = 0; x < cell; ++x) {
                    size_t i = (size_t(y) * al.w + x) * 3;
                    // Maps bytes to directions: 0 becomes -1, 255 becomes 1, and 128 lands just
                    // above 0.
                    Vec3 n = Vec3(nm.px[i], nm.px[i + 1], nm.px[i + 2]) / 127.5f - Vec3(1);
                    // A flat spot, normal (0, 0, 1), meets the light at about 0.54 and gets 0.25 +
                    // 0.9 * 0.54, roughly 0.74, before occlusion darkens it.
                    float lit =
                        (0.25f + 0.9f * std::max(0.0f, glm::dot(glm::normalize(n), light))) *
                        float(ao.px[i]) / 255.0f;
                    for (int k = 0; k < 3; ++k) {
                        float a = float(al.px[i + size_t(k)]) / 255.0f;
                        // The plain colour goes to the left cell and the lit one to the right. The
                        // light factor can reach 1.15, hence the cap.
                        sheet.px(x, cell * row + y)[k] = a;
                        sheet.px(cell + x, cell * row + y)[k] = std::min(1.0f, a * lit);
                    }
                }
            ++row;
        }
        std::string p = dir + "/texture_closeups.png";
        ok = write_png(p, sheet) && ok;
        written.push_back(p);
    }
    {
        const auto& kinds = wall_kinds();
        // One row per wall kind, with the colour on the left and its occlusion on the right.
        Image sheet(cell * 2, cell * int(kinds.size()), 3);
        int row = 0;
        for (const WallDef& d : kinds) {
            blit_tiled(sheet, load(root + "/assets/tex/wall/" + d.kind + ".png"), 0, cell * row,
                       cell);
            blit_tiled(sheet, load(root + "/assets/tex/wall/" + d.kind + "_ao.png"), cell,
                       cell * row, cell);
            ++row;
        }
        std::string p = dir + "/walls.png";
        ok = write_png(p, sheet) && ok;
        written.push_back(p);
    }
    {
        Decoded sky = load(root + "/assets/tex/sky_noon.jpg");
        // Without a sky picture there is nothing to size the image by, so neither a file nor an
        // entry in written is made.
        if (sky.w > 0) {
            // Half size, taking every second pixel of every second row; an odd last row or column
            // is dropped.
            Image im(sky.w / 2, sky.h / 2, 3);
            for (int y = 0; y < im.h; ++y)
                for (int x = 0; x < im.w; ++x)
                    for (int k = 0; k < 3; ++k)
                        im.px(x, y)[k] =
                            float(sky.px[(size_t(y * 2) * sky.w + x * 2) * 3 + k]) / 255.0f;
            std::string p = dir + "/sky.png";
            ok = write_png(p, im) && ok;
            written.push_back(p);
        }
    }
    for (int i = 0; i < KIT_COUNT; ++i) {
        std::string p = dir + strprintf("/kit_%d.png", i);
        ok = write_model_views(make_kit_building(i), p) && ok;
        written.push_back(p);
    }
    // Each library building gets two pictures, the four-view strip and the close-up. It is built
    // anew for each, which relies on the builder returning the same model every time.
    for (int i = 0; i < LIBRARY_COUNT; ++i) {
        std::string p = dir + strprintf("/library_%d.png", i);
        ok = write_model_views(make_library_building(i), p) && ok;
        written.push_back(p);
        p = dir + strprintf("/library_%d_closeup.png", i);
        ok = write_model_closeup(make_library_building(i), p) && ok;
        written.push_back(p);
    }
    std::string p = dir + "/hero_car.png";
    ok = write_model_views(make_hero_car(), p) && ok;
    written.push_back(p);
    p = dir + "/hero_car_closeup.png";
    ok = write_model_closeup(make_hero_car(), p) && ok;
    written.push_back(p);
    return ok;
}

}  // namespace orv::assetgen
