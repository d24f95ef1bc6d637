/*
 * Builds triangle meshes in memory from simple shapes, grouped into one surface per material. The
 * flat shapes pass through tri, quad or quad_uv, which give each face its own vertices and so hard
 * edges, while grid shares vertices between faces for smooth shading. Vertices and indices are
 * appended to the surface that surface() looks up, and the indices count from that surface's own
 * first vertex. Materials must be added first, since planar_uv reads their texture scale, and
 * compute_tangents belongs after the last shape or append, as later vertices would not get a
 * derived tangent.
 */
#include "tools/assetgen/mesh.h"

#include <cmath>

namespace orv::assetgen {

int Model::add_material(const MaterialDef& m) {
    materials.push_back(m);
    return int(materials.size()) - 1;
}

int Model::add_texture(const std::string& tex_name, std::vector<uint8_t> png) {
    textures.push_back({tex_name, std::move(png)});
    return int(textures.size()) - 1;
}

// Finds the surface by a linear search and creates it on first use, so a material has at most one.
// The reference points into a vector: a later call with a new material may move the storage and
// leave it dangling.
Surface& Model::surface(int material) {
    for (Surface& s : surfaces_)
        if (s.material == material) return s;
    surfaces_.push_back(Surface{material, {}, {}});
    return surfaces_.back();
}

// Projects the point along the axis its normal is closest to; on a tie y wins, then x. The sign of
// u changes with the facing side so that pictures are not mirrored on back walls, and v is -y so
// that image rows run downward. With 0.5 repeats per metre, the point (3, 2, 0) on a +z wall gets
// (1.5, -1).
Vec2 Model::planar_uv(int mat, Vec3 p, Vec3 n) const {
    float k = materials[size_t(mat)].uv_per_m;
    Vec3 a = glm::abs(n);
    if (a.y >= a.x && a.y >= a.z) return Vec2(p.x, p.z) * k;
    if (a.x >= a.z) return Vec2(n.x > 0 ? -p.z : p.z, -p.y) * k;
    return Vec2(n.z > 0 ? p.x : -p.x, -p.y) * k;
}

void Model::tri(int mat, Vec3 a, Vec3 b, Vec3 c) {
    Vec3 n = glm::cross(b - a, c - a);
    float len = glm::length(n);
    // The cross product's length is twice the triangle's area, so collapsed triangles leave here,
    // before surface() could create an empty entry for them.
    if (len < 1e-12f) return;
    n /= len;
    Surface& s = surface(mat);
    uint32_t base = uint32_t(s.v.size());
    for (Vec3 p : {a, b, c}) s.v.push_back({p, n, planar_uv(mat, p, n)});
    s.idx.insert(s.idx.end(), {base, base + 1, base + 2});
}

void Model::quad(int mat, Vec3 a, Vec3 b, Vec3 c, Vec3 d) {
    // Adding the normals of both halves gives one shared normal, even if the corners are slightly
    // out of plane or two neighbouring corners coincide.
    Vec3 n = glm::cross(b - a, c - a) + glm::cross(c - a, d - a);
    float len = glm::length(n);
    if (len < 1e-12f) return;
    n /= len;
    Surface& s = surface(mat);
    uint32_t base = uint32_t(s.v.size());
    for (Vec3 p : {a, b, c, d}) s.v.push_back({p, n, planar_uv(mat, p, n)});
    s.idx.insert(s.idx.end(), {base, base + 1, base + 2, base, base + 2, base + 3});
}

void Model::quad_uv(int mat, Vec3 a, Vec3 b, Vec3 c, Vec3 d, Vec2 ta, Vec2 tb, Vec2 tc, Vec2 td) {
    Vec3 n = glm::cross(b - a, c - a) + glm::cross(c - a, d - a);
    float len = glm::length(n);
    if (len < 1e-12f) return;
    n /= len;
    Surface& s = surface(mat);
    uint32_t base = uint32_t(s.v.size());
    s.v.push_back({a, n, ta});
    s.v.push_back({b, n, tb});
    s.v.push_back({c, n, tc});
    s.v.push_back({d, n, td});
    s.idx.insert(s.idx.end(), {base, base + 1, base + 2, base, base + 2, base + 3});
}

void Model::box(int mat, Vec3 lo, Vec3 hi, unsigned faces) {
    // Sorting the corners lets lo and hi come in any order without turning the faces inside out.
    Vec3 l = glm::min(lo, hi), h = glm::max(lo, hi);
    if (faces & 1) quad(mat, {h.x, l.y, h.z}, {h.x, l.y, l.z}, {h.x, h.y, l.z}, {h.x, h.y, h.z});
    if (faces & 2) quad(mat, {l.x, l.y, l.z}, {l.x, l.y, h.z}, {l.x, h.y, h.z}, {l.x, h.y, l.z});
    if (faces & 4) quad(mat, {l.x, h.y, h.z}, {h.x, h.y, h.z}, {h.x, h.y, l.z}, {l.x, h.y, l.z});
    if (faces & 8) quad(mat, {l.x, l.y, l.z}, {h.x, l.y, l.z}, {h.x, l.y, h.z}, {l.x, l.y, h.z});
    if (faces & 16) quad(mat, {l.x, l.y, h.z}, {h.x, l.y, h.z}, {h.x, h.y, h.z}, {l.x, h.y, h.z});
    if (faces & 32) quad(mat, {h.x, l.y, l.z}, {l.x, l.y, l.z}, {l.x, h.y, l.z}, {h.x, h.y, l.z});
}

void Model::box_yaw(int mat, Vec3 c, Vec3 size, float yaw) {
    Vec3 hs = size * 0.5f;
    float cs = std::cos(yaw), sn = std::sin(yaw);
    // Turns a local offset about the y axis and moves it to the centre. At a yaw of a quarter
    // turn, local +x ends up on world -z.
    auto P = [&](float x, float y, float z) {
        return c + Vec3(x * cs + z * sn, y, -x * sn + z * cs);
    };
    Vec3 p[8];
    // Bits 0, 1 and 2 of i choose the +x, +y and +z sides, so p[5] (binary 101) is the corner at
    // +x, -y, +z.
    for (int i = 0; i < 8; ++i)
        p[i] = P((i & 1) ? hs.x : -hs.x, (i & 2) ? hs.y : -hs.y, (i & 4) ? hs.z : -hs.z);
    quad(mat, p[5], p[1], p[3], p[7]);  // +x
    quad(mat, p[0], p[4], p[6], p[2]);  // -x
    quad(mat, p[6], p[7], p[3], p[2]);  // +y
    quad(mat, p[0], p[1], p[5], p[4]);  // -y
    quad(mat, p[4], p[5], p[7], p[6]);  // +z
    quad(mat, p[1], p[0], p[2], p[3]);  // -z
}

// Places a 2D point at height t on the chosen axis. The two remaining axes follow in cyclic order,
// (z, x) for y, which keeps the system right-handed: an outline that is counter-clockwise seen
// from +axis stays so for all three axes, and one winding works in prism and cylinder.
static Vec3 from_axis(int axis, Vec2 q, float t) {
    switch (axis) {
        case 0:
            return {t, q.x, q.y};
        case 1:
            return {q.y, t, q.x};
        default:
            return {q.x, q.y, t};
    }
}

void Model::prism(int mat, int axis, const std::vector<Vec2>& poly, float lo, float hi) {
    size_t n = poly.size();
    if (n < 3) return;
    // Caps as fans around the first point: fine for the convex outlines used here.
    for (size_t i = 1; i + 1 < n; ++i) {
        tri(mat, from_axis(axis, poly[0], hi), from_axis(axis, poly[i], hi),
            from_axis(axis, poly[i + 1], hi));
        // The low cap swaps its last two points so that it faces the other way, out of the solid.
        tri(mat, from_axis(axis, poly[0], lo), from_axis(axis, poly[i + 1], lo),
            from_axis(axis, poly[i], lo));
    }
    for (size_t i = 0; i < n; ++i) {
        Vec2 a = poly[i], b = poly[(i + 1) % n];
        quad(mat, from_axis(axis, a, lo), from_axis(axis, b, lo), from_axis(axis, b, hi),
             from_axis(axis, a, hi));
    }
}

void Model::cylinder(int mat, int axis, Vec3 c, float r, float len, int seg, bool caps) {
    std::vector<std::vector<Vec3>> rings(2);
    std::vector<Vec3> cap_lo, cap_hi;
    for (int i = 0; i < seg; ++i) {
        float a = float(TAU) * float(i) / float(seg);
        Vec2 q(std::cos(a) * r, std::sin(a) * r);
        rings[0].push_back(c + from_axis(axis, q, -len * 0.5f));
        rings[1].push_back(c + from_axis(axis, q, len * 0.5f));
    }
    // The rings run from low to high with counter-clockwise points, an order for which grid's
    // unflipped faces look inward; flip turns them outward.
    grid(mat, rings, true, true);
    if (caps) {
        // Reversing the rim makes the low cap face down the axis. Both caps get their own vertices
        // from tri, which keeps the edge to the smooth side sharp.
        std::vector<Vec3> lo(rings[0].rbegin(), rings[0].rend());
        fan(mat, c + from_axis(axis, Vec2(0), len * 0.5f), rings[1]);
        fan(mat, c + from_axis(axis, Vec2(0), -len * 0.5f), lo);
    }
}

// Each ring needs at least as many points as the first, whose count m sets the layout: point j of
// ring i is vertex base + i * m + j. Two closed rings of 12 points give 24 shared vertices and 24
// triangles.
void Model::grid(int mat, const std::vector<std::vector<Vec3>>& rings, bool closed, bool flip) {
    if (rings.size() < 2) return;
    size_t m = rings[0].size();
    Surface& s = surface(mat);
    uint32_t base = uint32_t(s.v.size());
    // Smooth normals: sum the face normals around each grid point.
    std::vector<Vec3> nrm(rings.size() * m, Vec3(0));
    size_t segs = closed ? m : m - 1;
    auto at = [&](size_t i, size_t j) { return rings[i][j % m]; };
    for (size_t i = 0; i + 1 < rings.size(); ++i)
        for (size_t j = 0; j < segs; ++j) {
            Vec3 fn = glm::cross(at(i + 1, j) - at(i, j), at(i, j + 1) - at(i, j)) +
                      glm::cross(at(i + 1, j + 1) - at(i, j + 1), at(i + 1, j + 1) - at(i + 1, j));
            if (flip) fn = -fn;
            // The face normals are added at full length, so larger faces weigh more. The b % m
            // folds the closing column onto column 0, so a closed strip has no crease where it
            // meets itself.
            for (auto [a, b] : {std::pair{i, j}, {i + 1, j}, {i, j + 1}, {i + 1, j + 1}})
                nrm[a * m + (b % m)] += fn;
        }
    for (size_t i = 0; i < rings.size(); ++i)
        for (size_t j = 0; j < m; ++j) {
            Vec3 n = nrm[i * m + j];
            float len = glm::length(n);
            // A point whose faces all have no area has no direction of its own and gets straight
            // up instead of a division by zero.
            n = len > 1e-12f ? n / len : Vec3(0, 1, 0);
            Vec3 p = rings[i][j];
            s.v.push_back({p, n, planar_uv(mat, p, n)});
        }
    for (size_t i = 0; i + 1 < rings.size(); ++i)
        for (size_t j = 0; j < segs; ++j) {
            uint32_t a = base + uint32_t(i * m + j), b = base + uint32_t((i + 1) * m + j);
            uint32_t c = base + uint32_t(i * m + (j + 1) % m),
                     d = base + uint32_t((i + 1) * m + (j + 1) % m);
            if (flip)
                s.idx.insert(s.idx.end(), {a, c, b, c, d, b});
            else
                s.idx.insert(s.idx.end(), {a, b, c, c, b, d});
        }
}

void Model::fan(int mat, Vec3 center, const std::vector<Vec3>& rim) {
    for (size_t i = 0; i < rim.size(); ++i) tri(mat, center, rim[i], rim[(i + 1) % rim.size()]);
}

void Model::append_transformed(const Model& other, const Mat4& m) {
    // Normals need the inverse transpose to stay perpendicular under uneven scaling. Stretching x
    // by 2 turns the direction (1, 1, 0) into (0.5, 1, 0) before it is normalised. The matrix must
    // therefore be invertible.
    Mat3 nm = glm::transpose(glm::inverse(Mat3(m)));
    for (const Surface& src : other.surfaces_) {
        // The other model's material numbers are looked up in this model's list, so both must use
        // the same order.
        Surface& dst = surface(src.material);
        uint32_t base = uint32_t(dst.v.size());
        for (Vertex v : src.v) {
            v.p = Vec3(m * Vec4(v.p, 1));
            v.n = glm::normalize(nm * v.n);
            // This also replaces coordinates that were set through quad_uv.
            v.uv = planar_uv(src.material, v.p, v.n);
            dst.v.push_back(v);
        }
        for (uint32_t i : src.idx) dst.idx.push_back(base + i);
    }
}

void Model::translate(Vec3 d) {
    for (Surface& s : surfaces_)
        for (Vertex& v : s.v) v.p += d;
}

void Model::compute_tangents() {
    for (Surface& s : surfaces_) {
        std::vector<Vec3> tan(s.v.size(), Vec3(0)), bit(s.v.size(), Vec3(0));
        for (size_t k = 0; k + 2 < s.idx.size(); k += 3) {
            uint32_t i0 = s.idx[k], i1 = s.idx[k + 1], i2 = s.idx[k + 2];
            Vec3 e1 = s.v[i1].p - s.v[i0].p, e2 = s.v[i2].p - s.v[i0].p;
            Vec2 d1 = s.v[i1].uv - s.v[i0].uv, d2 = s.v[i2].uv - s.v[i0].uv;
            float det = d1.x * d2.y - d2.x * d1.y;
            // Triangles with no area in texture space have no tangent direction and would divide
            // by almost zero; their vertices rely on neighbouring triangles or on the fallback
            // below.
            if (std::fabs(det) < 1e-12f) continue;
            float r = 1.0f / det;
            Vec3 t = (e1 * d2.y - e2 * d1.y) * r, b = (e2 * d1.x - e1 * d2.x) * r;
            for (uint32_t i : {i0, i1, i2}) {
                tan[i] += t;
                bit[i] += b;
            }
        }
        for (size_t i = 0; i < s.v.size(); ++i) {
            Vec3 n = s.v[i].n;
            // Removing the part along the normal makes the summed tangent perpendicular to it
            // again.
            Vec3 t = tan[i] - n * glm::dot(n, tan[i]);
            float len = glm::length(t);
            if (len < 1e-9f) {
                // No usable coordinates here: any unit vector across the normal will do.
                t = std::fabs(n.x) < 0.9f ? glm::normalize(glm::cross(n, Vec3(1, 0, 0)))
                                          : glm::normalize(glm::cross(n, Vec3(0, 1, 0)));
            } else {
                t /= len;
            }
            // The sign records whether cross(n, t) must be negated to follow increasing v. On a +z
            // wall planar_uv gives t = +x and v running along -y, while cross(n, t) is +y, so w is
            // -1.
            float w = glm::dot(glm::cross(n, t), bit[i]) < 0.0f ? -1.0f : 1.0f;
            s.v[i].t = Vec4(t, w);
        }
    }
}

size_t Model::triangle_count() const {
    size_t n = 0;
    for (const Surface& s : surfaces_) n += s.idx.size() / 3;
    return n;
}

void Model::bounds(Vec3& lo, Vec3& hi) const {
    // The limits start inverted, so a model without vertices returns lo above hi.
    lo = Vec3(1e30f);
    hi = Vec3(-1e30f);
    for (const Surface& s : surfaces_)
        for (const Vertex& v : s.v) {
            lo = glm::min(lo, v.p);
            hi = glm::max(hi, v.p);
        }
}

}  // namespace orv::assetgen
