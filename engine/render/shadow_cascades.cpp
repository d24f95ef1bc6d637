#include "engine/render/shadow_cascades.h"

#include <algorithm>
#include <cmath>

namespace orv {

namespace {
constexpr int TILE_MARGIN = 8;  // texels: the widest filter reach plus a bilinear texel
// A convex polygon: a quad clipped by the six faces of a box has at most ten corners.
struct Polygon {
    std::array<Vec3, 12> p;
    int n = 0;
};

// poly clipped to the half space p[axis] >= v (sign 1) or <= v (sign -1).
Polygon clip_polygon(const Polygon& poly, int axis, float v, float sign) {
    Polygon out;
    for (int i = 0; i < poly.n; ++i) {
        const Vec3& a = poly.p[size_t(i)];
        const Vec3& b = poly.p[size_t((i + 1) % poly.n)];
        float da = (a[axis] - v) * sign, db = (b[axis] - v) * sign;
        if (da >= 0.0f) out.p[size_t(out.n++)] = a;
        if ((da >= 0.0f) != (db >= 0.0f)) out.p[size_t(out.n++)] = a + (b - a) * (da / (da - db));
    }
    return out;
}

}  // namespace

void clip_slice_to_box(const std::array<Vec3, 8>& corners, const Aabb& box, const Vec3& eye,
                       const Vec3& fwd, const Vec3& right, const Vec3& up, float near_d,
                       float far_d, float tan_x, float tan_y, std::vector<Vec3>& out) {
    // The faces of the slice, each as its corners in turn (corner index: 4 * far + 2 * x + y).
    static const int FACES[6][4] = {{0, 1, 3, 2}, {4, 5, 7, 6}, {0, 1, 5, 4},
                                    {2, 3, 7, 6}, {0, 2, 6, 4}, {1, 3, 7, 5}};
    Vec3 lo = box.position, hi = box.end();
    // The intersection's boundary on the slice's faces: each face clipped to the box.
    for (const auto& f : FACES) {
        Polygon poly;
        for (int k : f) poly.p[size_t(poly.n++)] = corners[size_t(k)];
        for (int axis = 0; axis < 3 && poly.n > 0; ++axis) {
            poly = clip_polygon(poly, axis, lo[axis], 1.0f);
            if (poly.n > 0) poly = clip_polygon(poly, axis, hi[axis], -1.0f);
        }
        out.insert(out.end(), poly.p.begin(), poly.p.begin() + poly.n);
    }
    // Its boundary on the box's faces has its corners at box corners inside the slice, or
    // on the slice's faces (found above).
    for (int i = 0; i < 8; ++i) {
        Vec3 p((i & 1) ? hi.x : lo.x, (i & 2) ? hi.y : lo.y, (i & 4) ? hi.z : lo.z);
        Vec3 r = p - eye;
        float d = glm::dot(r, fwd);
        if (d < near_d || d > far_d) continue;
        if (std::fabs(glm::dot(r, right)) > d * tan_x || std::fabs(glm::dot(r, up)) > d * tan_y)
            continue;
        out.push_back(p);
    }
}

void slice_sphere(float n, float f, float tan_half_y, float aspect, float* center_depth,
                  float* radius) {
    float tx = tan_half_y * aspect;
    float k2 = tan_half_y * tan_half_y + tx * tx;  // squared corner slope
    // Equidistant from the near and far corner rings; past the far plane the far ring's
    // own circle is the smallest sphere.
    float z = 0.5f * (f + n) * (1.0f + k2);
    if (z > f) z = f;
    *center_depth = z;
    float dz = f - z;
    *radius = std::sqrt(dz * dz + f * f * k2);
}

Mat4 used_view_proj(const Cascade& c) {
    if (c.viewport_size <= 0 || !c.has_used_part()) return c.view_proj;
    float t = float(c.viewport_size);
    float x0 = float(c.used_origin.x - c.viewport_origin.x) / t * 2.0f - 1.0f;
    float y0 = float(c.used_origin.y - c.viewport_origin.y) / t * 2.0f - 1.0f;
    float x1 = x0 + float(c.used_size.x) / t * 2.0f;
    float y1 = y0 + float(c.used_size.y) / t * 2.0f;
    Mat4 narrow(1.0f);
    narrow[0][0] = 2.0f / (x1 - x0);
    narrow[3][0] = -(x1 + x0) / (x1 - x0);
    narrow[1][1] = 2.0f / (y1 - y0);
    narrow[3][1] = -(y1 + y0) / (y1 - y0);
    return narrow * c.view_proj;
}

namespace {

// The camera as the slices need it.
struct SliceView {
    Vec3 pos, fwd, right, up;
    float tan_half, aspect;
};

// The slice's bounding sphere, snapped to whole texels in the light's plane, and the light's
// view and projection around it. Returns the sphere's centre in light space.
Vec3 fit_slice(const CascadeInput& in, const SliceView& v, const Mat3& light_basis, int tile,
               Cascade& c) {
    Mat3 to_light = glm::transpose(light_basis);
    float zc = 0.0f, r = 0.0f;
    slice_sphere(c.near_depth, c.far_depth, v.tan_half, v.aspect, &zc, &r);
    // Round the radius up a little so tiny changes of the input cannot change the scale,
    // and leave a margin of texels inside the tile for the filter's reach.
    r = std::ceil(r * 16.0f) / 16.0f;
    r *= float(tile) / float(std::max(tile - 2 * TILE_MARGIN, 1));
    c.radius = r;
    c.texel_world = 2.0f * r / float(tile);

    // Snap the centre to whole texels in the light's plane.
    Vec3 centre = v.pos + v.fwd * zc;
    Vec3 lc = to_light * centre;
    lc.x = std::floor(lc.x / c.texel_world) * c.texel_world;
    lc.y = std::floor(lc.y / c.texel_world) * c.texel_world;
    c.center = light_basis * lc;

    float near_z = lc.z + r + in.caster_reach;  // light-space z grows toward the light
    float far_z = lc.z - r;
    c.depth_range = near_z - far_z;
    // View: world -> light space with the eye at the box's near face.
    Mat4 view(1.0f);
    for (int col = 0; col < 3; ++col)
        for (int row = 0; row < 3; ++row) view[col][row] = to_light[col][row];
    view[3] = Vec4(-lc.x, -lc.y, -near_z, 1.0f);
    c.view = view;
    // Looking down -z of light space: depth runs 0 at near_z to range at far_z.
    c.proj = glm::ortho(-r, r, -r, r, 0.0f, c.depth_range);
    c.view_proj = c.proj * c.view;
    return lc;
}

// Slice i's tile in the atlas, and the matrix from the world to its texels.
void place_in_atlas(int i, int count, int tile, int atlas_size, Cascade& c) {
    int qx = count == 1 ? 0 : (i % 2);
    int qy = count == 1 ? 0 : (i / 2);
    c.viewport_origin = IVec2(qx * tile, qy * tile);
    c.viewport_size = tile;
    float s = float(tile) / float(atlas_size);
    float ox = float(c.viewport_origin.x) / float(atlas_size);
    float oy = float(c.viewport_origin.y) / float(atlas_size);
    c.atlas_rect = Vec4(ox, oy, ox + s, oy + s);
    // NDC -> atlas: xy to the tile, z to 0..1.
    Mat4 bias(1.0f);
    bias[0][0] = 0.5f * s;
    bias[1][1] = 0.5f * s;
    bias[2][2] = 0.5f;
    bias[3] = Vec4(ox + 0.5f * s, oy + 0.5f * s, 0.5f, 1.0f);
    c.atlas_matrix = bias * c.view_proj;
}

// The part of the tile lookups can reach. The slice's corners seen from the light bound
// every lookup into this map; with the receivers known, the corners of the part of the
// slice inside their bounds do. points: scratch, reused slice to slice.
void find_used_part(const CascadeInput& in, const SliceView& v, const Mat3& light_basis,
                    const Vec3& lc, float used_near, int tile, std::vector<Vec3>& points,
                    Cascade& c) {
    Mat3 to_light = glm::transpose(light_basis);
    std::array<Vec3, 8> corners;
    for (int k = 0; k < 8; ++k) {
        float d = (k & 4) ? c.far_depth : used_near;
        float sx = (k & 2) ? 1.0f : -1.0f, sy = (k & 1) ? 1.0f : -1.0f;
        corners[size_t(k)] = v.pos + v.fwd * d + v.right * (sx * d * v.tan_half * v.aspect) +
                             v.up * (sy * d * v.tan_half);
    }
    points.clear();
    if (in.has_receivers) {
        float pad = std::max(in.receiver_pad_texels, 0.0f) * c.texel_world;
        for (const Aabb& r : in.receivers) {
            Aabb box{r.position - Vec3(pad), r.size + Vec3(2.0f * pad)};
            clip_slice_to_box(corners, box, v.pos, v.fwd, v.right, v.up, used_near, c.far_depth,
                              v.tan_half * v.aspect, v.tan_half, points);
        }
    } else {
        points.assign(corners.begin(), corners.end());
    }
    if (points.empty()) {
        // No surface in this slice can read the map.
        c.used_origin = c.viewport_origin;
        c.used_size = IVec2(0, 0);
        return;
    }
    int half_tile = tile / 2;
    Vec2 lo(1e30f), hi(-1e30f);
    for (const Vec3& p : points) {
        Vec3 l = to_light * p;
        Vec2 t((l.x - lc.x) / c.texel_world, (l.y - lc.y) / c.texel_world);
        lo = glm::min(lo, t);
        hi = glm::max(hi, t);
    }
    int x0 = std::clamp(int(std::floor(lo.x)) + half_tile - TILE_MARGIN, 0, tile);
    int y0 = std::clamp(int(std::floor(lo.y)) + half_tile - TILE_MARGIN, 0, tile);
    int x1 = std::clamp(int(std::ceil(hi.x)) + half_tile + TILE_MARGIN, 0, tile);
    int y1 = std::clamp(int(std::ceil(hi.y)) + half_tile + TILE_MARGIN, 0, tile);
    c.used_origin = c.viewport_origin + IVec2(x0, y0);
    c.used_size = IVec2(x1 - x0, y1 - y0);
}

}  // namespace

CascadeSetup fit_cascades(const CascadeInput& in) {
    CascadeSetup out;
    int count = in.count == 1 || in.count == 2 ? in.count : 4;
    Vec3 back = -glm::normalize(in.light_dir);  // toward the light
    Vec3 helper = std::fabs(back.y) > 0.99f ? Vec3(1, 0, 0) : Vec3(0, 1, 0);
    Vec3 right = glm::normalize(glm::cross(helper, back));
    Vec3 up = glm::cross(back, right);
    out.light_basis = Mat3(right, up, back);

    SliceView v{in.camera_world.origin,
                -glm::normalize(in.camera_world.basis[2]),
                glm::normalize(in.camera_world.basis[0]),
                glm::normalize(in.camera_world.basis[1]),
                std::tan(in.fov_y * 0.5f),
                in.aspect};
    int tile = count == 1 ? in.atlas_size : in.atlas_size / 2;

    float prev = in.near;
    float prev_len = 0.0f;
    std::vector<Vec3> points;  // reused by every slice
    for (int i = 0; i < count; ++i) {
        Cascade c;
        c.near_depth = prev;
        c.far_depth = std::max(in.splits[size_t(i)], prev + 0.01f);
        // Blending between slices reads this map a little before its own slice starts.
        float used_near = std::max(in.near, c.near_depth - CASCADE_BLEND_BAND * prev_len);
        prev_len = c.far_depth - c.near_depth;
        prev = c.far_depth;
        Vec3 lc = fit_slice(in, v, out.light_basis, tile, c);
        place_in_atlas(i, count, tile, in.atlas_size, c);
        find_used_part(in, v, out.light_basis, lc, used_near, tile, points, c);
        out.cascades.push_back(c);
    }
    return out;
}

}  // namespace orv
