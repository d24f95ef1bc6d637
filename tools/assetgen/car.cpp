// The hero car: a four-door saloon about 1.9 m wide and 4.6 m long, nose along +z, wheels
// standing on y = 0. The body is a loft of rounded cross-sections along z whose floor line
// rises over the wheels into arches; the glasshouse is a second loft whose strips are glass
// or paint (pillars, roof) by where they lie. Wheels, lights, grille, mirrors and plates
// are separate parts. Separate materials for paint, glass, tyres, rims and lights let the
// game recolour or light them on their own.
#include <algorithm>
#include <cmath>

#include "tools/assetgen/models.h"

namespace orv::assetgen {

namespace {

constexpr float HALF_W = 0.9f;  // body half width; the mirrors reach 0.95
constexpr float HALF_L = 2.28f;
constexpr float WHEEL_R = 0.33f;
constexpr float WHEEL_Z = 1.425f;  // half the 2.85 m wheelbase
constexpr float WHEEL_X = 0.79f;
constexpr float ARCH_R = 0.41f;

float smooth(float e0, float e1, float x) {
    float t = std::clamp((x - e0) / (e1 - e0), 0.0f, 1.0f);
    return t * t * (3 - 2 * t);
}
float lerp(float a, float b, float t) {
    return a + (b - a) * t;
}

// Side profile: piecewise-linear top line (nose, bonnet, beltline, boot, tail), smoothed.
float top_line(float z) {
    static const float pz[] = {-2.3f, -2.18f, -1.9f, -1.2f, 0.8f, 1.7f, 2.15f, 2.3f};
    static const float py[] = {0.66f, 0.86f, 0.95f, 0.96f, 0.90f, 0.83f, 0.72f, 0.56f};
    for (int i = 0; i < 7; ++i)
        if (z <= pz[i + 1]) return lerp(py[i], py[i + 1], smooth(pz[i], pz[i + 1], z));
    return py[7];
}

float plan_half_width(float z) {
    float a = std::fabs(z);
    float w = HALF_W;
    if (a > 1.75f) w -= 0.36f * std::pow((a - 1.75f) / 0.55f, 2.2f);
    // A slight waist at the doors and fuller shoulders over the wheels.
    w -= 0.01f * std::cos(z * 2.2f);
    return w;
}

float floor_line(float z) {
    float a = std::fabs(z);
    float y = 0.2f + 0.1f * smooth(1.9f, 2.3f, a);
    for (float wz : {-WHEEL_Z, WHEEL_Z}) {
        float d = std::fabs(z - wz);
        if (d < ARCH_R) y = std::max(y, WHEEL_R + std::sqrt(ARCH_R * ARCH_R - d * d));
    }
    return y;
}

// Builds quads between consecutive rings with normals smoothed over the whole grid, each
// quad going to the material `pick(i, j)` gives (i: ring, j: segment along the ring).
template <class Pick>
void loft(Model& m, const std::vector<std::vector<Vec3>>& rings, bool closed, Pick pick) {
    size_t n = rings.size(), k = rings[0].size();
    size_t segs = closed ? k : k - 1;
    std::vector<Vec3> nrm(n * k, Vec3(0));
    auto P = [&](size_t i, size_t j) { return rings[i][j % k]; };
    for (size_t i = 0; i + 1 < n; ++i)
        for (size_t j = 0; j < segs; ++j) {
            Vec3 fn = glm::cross(P(i, j + 1) - P(i, j), P(i + 1, j) - P(i, j)) +
                      glm::cross(P(i + 1, j) - P(i + 1, j + 1), P(i, j + 1) - P(i + 1, j + 1));
            for (auto [a, b] : {std::pair{i, j}, {i + 1, j}, {i, j + 1}, {i + 1, j + 1}})
                nrm[a * k + b % k] += fn;
        }
    for (Vec3& v : nrm) {
        float l = glm::length(v);
        v = l > 1e-12f ? v / l : Vec3(0, 1, 0);
    }
    for (size_t i = 0; i + 1 < n; ++i)
        for (size_t j = 0; j < segs; ++j) {
            Surface& s = m.surface(pick(i, j));
            uint32_t base = uint32_t(s.v.size());
            for (auto [a, b] : {std::pair{i, j}, {i, j + 1}, {i + 1, j + 1}, {i + 1, j}}) {
                Vec3 p = P(a, b);
                s.v.push_back({p, nrm[a * k + b % k], Vec2(p.z, p.y)});
            }
            s.idx.insert(s.idx.end(), {base, base + 1, base + 2, base, base + 2, base + 3});
        }
}

struct CarMats {
    int paint, glass, tyre, rim, head, tail, trim, chrome, plate, dark;
};

// Rounded-box cross-section (superellipse) at station z, from the floor line to the top line.
std::vector<Vec3> body_ring(float z, int count) {
    std::vector<Vec3> ring;
    float w = plan_half_width(z), y0 = floor_line(z), y1 = top_line(z);
    float yc = (y0 + y1) / 2, hh = (y1 - y0) / 2;
    const float e = 2.0f / 5.0f;  // exponent of the superellipse: boxy with round corners
    for (int j = 0; j < count; ++j) {
        float a = float(TAU) * float(j) / float(count);
        float c = std::cos(a), s = std::sin(a);
        float x = w * std::copysign(std::pow(std::fabs(c), e), c);
        float y = yc + hh * std::copysign(std::pow(std::fabs(s), e), s);
        // The lower sides tuck in a little toward the sills.
        if (s < 0) x *= 1.0f - 0.05f * std::fabs(s);
        ring.push_back({x, y, z});
    }
    return ring;
}

void add_body(Model& m, const CarMats& k) {
    std::vector<float> zs;
    for (float z = -HALF_L; z < HALF_L - 1e-4f;) {
        zs.push_back(z);
        float near_arch =
            std::min(std::fabs(std::fabs(z) - WHEEL_Z) - ARCH_R, std::fabs(std::fabs(z) - HALF_L));
        z += near_arch < 0.08f ? 0.035f : 0.09f;
    }
    zs.push_back(HALF_L);
    const int count = 32;
    std::vector<std::vector<Vec3>> rings;
    for (float z : zs) rings.push_back(body_ring(z, count));
    // Close the ends: squash the last rings toward their centres so the bumpers round off.
    auto squash = [&](std::vector<Vec3>& r, float f) {
        Vec3 c(0);
        for (Vec3& p : r) c += p;
        c /= float(r.size());
        for (Vec3& p : r) p = c + (p - c) * Vec3(f, f, 1);
    };
    squash(rings.front(), 0.86f);
    squash(rings.back(), 0.86f);
    loft(m, rings, true, [&](size_t, size_t) { return k.paint; });
    for (int end = 0; end < 2; ++end) {
        const std::vector<Vec3>& r = end ? rings.back() : rings.front();
        Vec3 c(0);
        for (const Vec3& p : r) c += p;
        c /= float(r.size());
        c.z += end ? 0.02f : -0.02f;
        for (size_t j = 0; j < r.size(); ++j) {
            Vec3 a = r[j], b = r[(j + 1) % r.size()];
            if (end)
                m.tri(k.paint, c, a, b);
            else
                m.tri(k.paint, c, b, a);
        }
    }
    // Wheel wells: dark liners inside the arches so the street does not show through.
    for (float wz : {-WHEEL_Z, WHEEL_Z})
        for (float sx : {-1.0f, 1.0f}) {
            float x = sx * 0.6f;
            std::vector<Vec3> rim;
            for (int i = 0; i <= 12; ++i) {
                float a = float(PI) * float(i) / 12.0f;
                rim.push_back(
                    {x, WHEEL_R + ARCH_R * std::sin(a) * 0.98f, wz + ARCH_R * std::cos(a)});
            }
            Vec3 c{x, WHEEL_R, wz};
            for (size_t i = 0; i + 1 < rim.size(); ++i) {
                if (sx > 0)
                    m.tri(k.dark, c, rim[i + 1], rim[i]);
                else
                    m.tri(k.dark, c, rim[i], rim[i + 1]);
            }
        }
    // Underbody.
    m.quad(k.dark, {-0.8f, 0.21f, 2.0f}, {0.8f, 0.21f, 2.0f}, {0.8f, 0.21f, -2.0f},
           {-0.8f, 0.21f, -2.0f});
}

// Glasshouse: from the beltline up to the roof, between the windscreen base and the boot.
void add_cabin(Model& m, const CarMats& k) {
    const float z_front = 0.86f, z_ws_top = 0.02f, z_rw_top = -0.78f, z_back = -1.42f;
    const float roof_y = 1.45f;
    auto roof_at = [&](float z) {
        if (z > z_ws_top)
            return lerp(
                roof_y, top_line(z_front) - 0.005f,
                smooth(z_ws_top, z_front, z) * 0.3f + 0.7f * (z - z_ws_top) / (z_front - z_ws_top));
        if (z < z_rw_top)
            return lerp(roof_y, top_line(z_back) - 0.005f, (z_rw_top - z) / (z_rw_top - z_back));
        return roof_y + 0.02f * std::cos((z + 0.38f) * 3.0f);
    };
    std::vector<std::vector<Vec3>> rings;
    const int side_pts = 4, roof_pts = 9;
    std::vector<float> zs;
    for (int i = 0; i <= 34; ++i) zs.push_back(lerp(z_front, z_back, float(i) / 34.0f));
    for (float z : zs) {
        float belt = top_line(z) - 0.005f;
        float rt = roof_at(z);
        float wb = plan_half_width(z) - 0.06f;
        float wr = wb - 0.16f - 0.1f * smooth(z_ws_top, z_front, z);
        std::vector<Vec3> r;
        // Left side from below the shoulder (buried in the body, so no slit shows where the
        // rounded shoulder falls away) up past the belt, across the roof, down the right side.
        r.push_back({-(wb + 0.03f), belt - 0.12f, z});
        for (int j = 0; j < side_pts; ++j) {
            float t = float(j) / float(side_pts);
            r.push_back({-lerp(wb, wr, t), lerp(belt, rt - 0.05f, t), z});
        }
        for (int j = 0; j <= roof_pts; ++j) {
            float t = float(j) / float(roof_pts);
            float x = lerp(-wr, wr, t);
            float bulge = 0.05f * std::sin(float(PI) * t);
            r.push_back({x, rt - 0.05f + bulge, z});
        }
        for (int j = side_pts - 1; j >= 0; --j) {
            float t = float(j) / float(side_pts);
            r.push_back({lerp(wb, wr, t), lerp(belt, rt - 0.05f, t), z});
        }
        r.push_back({wb + 0.03f, belt - 0.12f, z});
        rings.push_back(r);
    }
    const size_t segs = rings[0].size() - 1;
    loft(m, rings, false, [&](size_t i, size_t j) {
        float z = (zs[i] + zs[i + 1]) / 2;
        const size_t sp = size_t(side_pts) + 1;
        bool side = j < sp || j >= segs - sp;
        bool edge = j == sp || j == segs - sp - 1;
        if (side) {
            bool pillar = z > 0.52f || z < -1.08f || std::fabs(z + 0.22f) < 0.06f;
            bool sill = j == 0 || j == segs - 1;
            return (pillar || sill) ? k.paint : k.glass;
        }
        if (edge) return k.paint;  // roof rails and the A and C pillars
        return (z > z_ws_top + 0.06f || z < z_rw_top - 0.06f) ? k.glass : k.paint;
    });
}

void add_wheel(Model& m, const CarMats& k, float x, float z) {
    const float sx = x > 0 ? 1.0f : -1.0f, w = 0.235f;
    // Tyre: a rounded profile revolved about the axle (x).
    std::vector<Vec2> prof;  // (offset along the axle outward, radius)
    const float rim_r = 0.215f;
    prof.push_back({-w / 2, rim_r});
    for (int i = 0; i <= 6; ++i) {
        float a = float(PI) * (float(i) / 6.0f - 0.5f);
        float r = WHEEL_R - 0.045f + 0.045f * std::cos(a);
        prof.push_back({(w / 2) * std::sin(a) * 1.0f, i == 0 || i == 6 ? WHEEL_R - 0.06f : r});
    }
    prof.push_back({w / 2, rim_r});
    const int seg = 28;
    std::vector<std::vector<Vec3>> rings;
    for (const Vec2& q : prof) {
        std::vector<Vec3> r;
        for (int j = 0; j < seg; ++j) {
            float a = float(TAU) * float(j) / float(seg);
            r.push_back({x + sx * q.x, WHEEL_R + q.y * std::cos(a), z + q.y * std::sin(a)});
        }
        rings.push_back(r);
    }
    m.grid(k.tyre, rings, true, sx < 0);
    // Rim: a dished barrel, a hub and five spokes on the outer face.
    float face = x + sx * (w / 2 - 0.03f);
    m.cylinder(k.dark, 0, {x - sx * 0.01f, WHEEL_R, z}, rim_r, w - 0.08f, seg, true);
    std::vector<Vec3> lip;
    for (int j = 0; j < seg; ++j) {
        float a = float(TAU) * float(j) / float(seg);
        lip.push_back({face, WHEEL_R + rim_r * std::cos(a), z + rim_r * std::sin(a)});
    }
    std::vector<std::vector<Vec3>> lip_rings = {lip, lip};
    for (Vec3& p : lip_rings[1])
        p = Vec3(face + sx * 0.01f, WHEEL_R + (p.y - WHEEL_R) * 0.88f, z + (p.z - z) * 0.88f);
    m.grid(k.rim, lip_rings, true, sx > 0);
    m.cylinder(k.rim, 0, {face, WHEEL_R, z}, 0.06f, 0.04f, 12);
    for (int i = 0; i < 5; ++i) {
        float a = float(TAU) * float(i) / 5.0f;
        Vec3 c{face - sx * 0.005f, WHEEL_R + 0.12f * std::cos(a), z + 0.12f * std::sin(a)};
        // A spoke is a flat bar from the hub to the lip, turned to its angle.
        Mat4 t = glm::translate(Mat4(1), c) * glm::rotate(Mat4(1), a, Vec3(1, 0, 0));
        Model spoke;
        spoke.materials = m.materials;
        spoke.box(k.rim, {-0.015f, -0.09f, -0.032f}, {0.015f, 0.09f, 0.032f});
        m.append_transformed(spoke, t);
    }
}

void add_details(Model& m, const CarMats& k) {
    for (float sx : {-1.0f, 1.0f}) {
        // Head and tail lights lie along the rounded corners of the plan, a little below
        // the bonnet and boot lines so they sit in the body rather than on it.
        m.box_yaw(k.head, {sx * 0.585f, 0.6f, 2.2f}, {0.32f, 0.085f, 0.08f}, sx * 0.49f);
        m.box_yaw(k.trim, {sx * 0.585f, 0.545f, 2.195f}, {0.34f, 0.025f, 0.08f}, sx * 0.49f);
        m.box_yaw(k.tail, {sx * 0.56f, 0.72f, -2.2f}, {0.3f, 0.1f, 0.08f}, -sx * 0.49f);
        m.box_yaw(k.trim, {sx * 0.56f, 0.66f, -2.2f}, {0.32f, 0.02f, 0.08f}, -sx * 0.49f);
        // Mirrors on short stalks.
        m.box(k.trim, {sx * 0.84f, 0.94f, 0.55f}, {sx * 0.9f, 0.98f, 0.6f});
        m.box(k.paint, {sx * 0.88f, 0.93f, 0.53f}, {sx * 0.95f, 1.06f, 0.66f});
        m.box(k.glass, {sx * 0.9f, 0.95f, 0.525f}, {sx * 0.945f, 1.04f, 0.53f});
        // Door handles and the rubbing strip along the doors.
        for (float hz : {0.28f, -0.62f})
            m.box(k.chrome, {sx * (HALF_W - 0.005f), 0.82f, hz - 0.1f},
                  {sx * (HALF_W + 0.012f), 0.85f, hz + 0.04f});
        m.box(k.trim, {sx * (HALF_W - 0.02f), 0.42f, -1.0f},
              {sx * (HALF_W + 0.003f), 0.47f, 0.98f});
        // Fog lamps in the front bumper.
        m.cylinder(k.head, 2, {sx * 0.62f, 0.38f, 2.2f}, 0.04f, 0.04f, 10);
    }
    // Grille, lower intake and plates.
    m.box(k.trim, {-0.42f, 0.5f, 2.23f}, {0.42f, 0.64f, 2.27f});
    m.box(k.chrome, {-0.44f, 0.64f, 2.22f}, {0.44f, 0.66f, 2.265f});
    m.box(k.trim, {-0.42f, 0.3f, 2.22f}, {0.42f, 0.4f, 2.285f});
    m.box(k.plate, {-0.26f, 0.42f, 2.27f}, {0.26f, 0.53f, 2.3f});
    m.box(k.plate, {-0.26f, 0.52f, -2.3f}, {0.26f, 0.63f, -2.27f});
    m.box(k.trim, {-0.42f, 0.32f, -2.285f}, {0.42f, 0.4f, -2.22f});
    m.box(k.chrome, {-0.3f, 0.645f, -2.29f}, {0.3f, 0.66f, -2.24f});
    m.box(k.tail, {-0.12f, 1.43f, -0.86f}, {0.12f, 1.45f, -0.82f});  // high brake light
    // Exhaust tips.
    for (float ex : {-0.5f, -0.35f}) m.cylinder(k.chrome, 2, {ex, 0.27f, -2.2f}, 0.035f, 0.2f, 10);
}

MaterialDef mat(const char* name, Vec3 c, float metal, float rough, Vec3 emit = Vec3(0)) {
    MaterialDef m;
    m.name = name;
    m.base = Vec4(c, 1);
    m.metallic = metal;
    m.roughness = rough;
    m.emissive = emit;
    return m;
}

}  // namespace

Model make_hero_car() {
    Model m;
    m.name = "hero_car";
    CarMats k{};
    k.paint = m.add_material(mat("paint", {0.06f, 0.16f, 0.42f}, 0.6f, 0.28f));
    k.glass = m.add_material(mat("glass", {0.04f, 0.05f, 0.06f}, 0.3f, 0.04f));
    k.tyre = m.add_material(mat("tyre", {0.035f, 0.035f, 0.035f}, 0.0f, 0.88f));
    k.rim = m.add_material(mat("rim", {0.78f, 0.79f, 0.8f}, 1.0f, 0.28f));
    k.head =
        m.add_material(mat("headlight", {0.95f, 0.95f, 0.92f}, 0.0f, 0.1f, {0.9f, 0.9f, 0.85f}));
    k.tail =
        m.add_material(mat("taillight", {0.7f, 0.03f, 0.03f}, 0.0f, 0.2f, {0.6f, 0.02f, 0.02f}));
    k.trim = m.add_material(mat("trim", {0.03f, 0.03f, 0.035f}, 0.0f, 0.55f));
    k.chrome = m.add_material(mat("chrome", {0.92f, 0.92f, 0.93f}, 1.0f, 0.12f));
    k.plate = m.add_material(mat("plate", {0.92f, 0.92f, 0.88f}, 0.0f, 0.5f));
    k.dark = m.add_material(mat("underbody", {0.02f, 0.02f, 0.02f}, 0.0f, 0.95f));
    add_body(m, k);
    add_cabin(m, k);
    for (float wz : {-WHEEL_Z, WHEEL_Z})
        for (float sx : {-1.0f, 1.0f}) add_wheel(m, k, sx * WHEEL_X, wz);
    add_details(m, k);
    return m;
}

}  // namespace orv::assetgen
