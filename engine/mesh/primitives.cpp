#include "engine/mesh/primitives.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace orv {

namespace {

constexpr float F_PI = static_cast<float>(PI);

// One ring of a surface of revolution: radius and height of the ring, the outward normal
// in the (radial, up) plane, and the texture v of the ring.
struct Ring {
    float r, y, nr, ny, v;
};

// Sweeps the rings around the y axis (N + 1 columns, the seam repeated) and joins
// neighbouring rings with quads. With `poles`, a ring of radius 0 is a pole and the quads
// that touch it become single triangles instead of a degenerate pair.
void lathe(Surface& s, const std::vector<Ring>& rings, int n, bool poles) {
    const uint32_t base = static_cast<uint32_t>(s.positions.size());
    const uint32_t cols = static_cast<uint32_t>(n) + 1;
    for (const Ring& ring : rings) {
        for (int i = 0; i <= n; ++i) {
            float a = 2.0f * F_PI * static_cast<float>(i) / static_cast<float>(n);
            // Exact seam: the last column repeats the first one's position bit for bit.
            float sa = i == n ? 0.0f : std::sin(a), ca = i == n ? 1.0f : std::cos(a);
            s.positions.push_back(Vec3(ring.r * sa, ring.y, ring.r * ca));
            s.normals.push_back(glm::normalize(Vec3(ring.nr * sa, ring.ny, ring.nr * ca)));
            s.uvs.push_back(Vec2(static_cast<float>(i) / static_cast<float>(n), ring.v));
            // u follows the turn; exact even at poles and cone tips, where triangles
            // are too thin to derive it from.
            s.tangents.push_back(Vec4(ca, 0.0f, -sa, 1.0f));
        }
    }
    for (size_t k = 0; k + 1 < rings.size(); ++k) {
        bool top_pole = poles && rings[k].r == 0.0f;
        bool bottom_pole = poles && rings[k + 1].r == 0.0f;
        for (uint32_t i = 0; i < static_cast<uint32_t>(n); ++i) {
            uint32_t tl = base + static_cast<uint32_t>(k) * cols + i;
            uint32_t tr = tl + 1, bl = tl + cols, br = bl + 1;
            if (!bottom_pole) s.indices.insert(s.indices.end(), {tl, bl, br});
            if (!top_pole) s.indices.insert(s.indices.end(), {tl, br, tr});
        }
    }
}

// A flat disc at height y facing up (+y) or down, as a fan of n triangles.
void cap(Surface& s, float radius, float y, bool up, int n) {
    const uint32_t centre = static_cast<uint32_t>(s.positions.size());
    Vec3 normal(0, up ? 1.0f : -1.0f, 0);
    s.positions.push_back(Vec3(0, y, 0));
    s.normals.push_back(normal);
    s.uvs.push_back(Vec2(0.5f));
    s.tangents.push_back(Vec4(up ? 1.0f : -1.0f, 0.0f, 0.0f, 1.0f));
    for (int i = 0; i <= n; ++i) {
        float a = 2.0f * F_PI * static_cast<float>(i) / static_cast<float>(n);
        float sa = i == n ? 0.0f : std::sin(a), ca = i == n ? 1.0f : std::cos(a);
        s.positions.push_back(Vec3(radius * sa, y, radius * ca));
        s.normals.push_back(normal);
        // Seen from outside with -z up the picture, u grows to the right and v downward.
        s.uvs.push_back(Vec2(0.5f + 0.5f * (up ? sa : -sa), 0.5f + 0.5f * ca));
    }
    s.tangents.resize(s.positions.size(), Vec4(up ? 1.0f : -1.0f, 0.0f, 0.0f, 1.0f));
    for (uint32_t i = 0; i < static_cast<uint32_t>(n); ++i) {
        uint32_t a = centre + 1 + i, b = a + 1;
        if (up)
            s.indices.insert(s.indices.end(), {centre, a, b});
        else
            s.indices.insert(s.indices.end(), {centre, b, a});
    }
}

std::shared_ptr<Mesh> one_surface_mesh(MeshKind kind, Surface s, std::shared_ptr<Material> m) {
    auto mesh = std::make_shared<Mesh>(kind);
    s.material = std::move(m);
    mesh->add_surface(std::move(s));
    return mesh;
}

}  // namespace

Surface box_surface(const Vec3& size) {
    Surface s;
    Vec3 h = size * 0.5f;
    // Per face: outward normal, direction of growing u, direction of growing v.
    struct Face {
        Vec3 n, u, v;
    };
    const Face faces[6] = {
        {{1, 0, 0}, {0, 0, -1}, {0, -1, 0}}, {{-1, 0, 0}, {0, 0, 1}, {0, -1, 0}},
        {{0, 1, 0}, {1, 0, 0}, {0, 0, 1}},   {{0, -1, 0}, {1, 0, 0}, {0, 0, -1}},
        {{0, 0, 1}, {1, 0, 0}, {0, -1, 0}},  {{0, 0, -1}, {-1, 0, 0}, {0, -1, 0}},
    };
    for (const Face& f : faces) {
        uint32_t base = static_cast<uint32_t>(s.positions.size());
        const Vec2 corners[4] = {{0, 0}, {1, 0}, {1, 1}, {0, 1}};
        for (const Vec2& c : corners) {
            Vec3 p = f.n + f.u * (c.x * 2.0f - 1.0f) + f.v * (c.y * 2.0f - 1.0f);
            s.positions.push_back(p * h);
            s.normals.push_back(f.n);
            s.uvs.push_back(c);
        }
        // Corners run along u then v; whether that is counter-clockwise from outside
        // depends on the face's axes.
        if (glm::dot(glm::cross(f.u, f.v), f.n) > 0.0f)
            s.indices.insert(s.indices.end(), {base, base + 1, base + 2, base, base + 2, base + 3});
        else
            s.indices.insert(s.indices.end(), {base, base + 2, base + 1, base, base + 3, base + 2});
    }
    generate_tangents(s);
    return s;
}

Surface plane_surface(const Vec2& size, int cuts_x, int cuts_z) {
    Surface s;
    const int nx = std::max(cuts_x, 0) + 1, nz = std::max(cuts_z, 0) + 1;
    for (int j = 0; j <= nz; ++j) {
        for (int i = 0; i <= nx; ++i) {
            float u = static_cast<float>(i) / static_cast<float>(nx);
            float v = static_cast<float>(j) / static_cast<float>(nz);
            s.positions.push_back(Vec3((u - 0.5f) * size.x, 0.0f, (v - 0.5f) * size.y));
            s.normals.push_back(Vec3(0, 1, 0));
            s.uvs.push_back(Vec2(u, v));
        }
    }
    const uint32_t row = static_cast<uint32_t>(nx) + 1;
    for (uint32_t j = 0; j < static_cast<uint32_t>(nz); ++j) {
        for (uint32_t i = 0; i < static_cast<uint32_t>(nx); ++i) {
            uint32_t a = j * row + i, b = a + 1, c = a + row, d = c + 1;
            // a is at smaller x and z; counter-clockwise seen from above (+y).
            s.indices.insert(s.indices.end(), {a, c, d, a, d, b});
        }
    }
    generate_tangents(s);
    return s;
}

Surface cylinder_surface(const CylinderShape& shape) {
    Surface s;
    const int n = std::max(shape.radial_segments, 3);
    const int bands = std::max(shape.rings, 0) + 1;
    const float h = shape.height, half = h * 0.5f;
    // The side's normal leans up when the cylinder narrows toward the top.
    const float lean = h > 0.0f ? (shape.bottom_radius - shape.top_radius) / h : 0.0f;
    std::vector<Ring> rings;
    for (int k = 0; k <= bands; ++k) {
        float t = static_cast<float>(k) / static_cast<float>(bands);
        float r = shape.top_radius + (shape.bottom_radius - shape.top_radius) * t;
        rings.push_back({r, half - h * t, 1.0f, lean, t});
    }
    lathe(s, rings, n, false);
    if (shape.cap_top && shape.top_radius > 0.0f) cap(s, shape.top_radius, half, true, n);
    if (shape.cap_bottom && shape.bottom_radius > 0.0f)
        cap(s, shape.bottom_radius, -half, false, n);
    return s;
}

Surface capsule_surface(const CapsuleShape& shape) {
    Surface s;
    const int n = std::max(shape.radial_segments, 3);
    const int rings_per_end = std::max(shape.rings, 1);
    const float r = shape.radius;
    const float mid = std::max(shape.height - 2.0f * r, 0.0f);  // straight middle part
    const float length = F_PI * r + mid;                        // profile length for v
    std::vector<Ring> rings;
    for (int end = 0; end < 2; ++end) {
        float centre_y = end == 0 ? mid * 0.5f : -mid * 0.5f;
        for (int k = 0; k <= rings_per_end; ++k) {
            float t = static_cast<float>(k) / static_cast<float>(rings_per_end);
            float phi = (static_cast<float>(end) + t) * F_PI * 0.5f;  // from the top pole
            float sp =
                (end == 0 && k == 0) || (end == 1 && k == rings_per_end) ? 0.0f : std::sin(phi);
            float cp = std::cos(phi);
            float arc = phi * r + (end == 1 ? mid : 0.0f);
            rings.push_back({r * sp, centre_y + r * cp, sp, cp, length > 0 ? arc / length : 0});
        }
    }
    lathe(s, rings, n, true);
    return s;
}

Surface sphere_surface(const SphereShape& shape) {
    Surface s;
    const int n = std::max(shape.radial_segments, 3);
    const int bands = std::max(shape.rings, 2);
    const float r = shape.radius, hy = shape.height * 0.5f;
    std::vector<Ring> rings;
    for (int k = 0; k <= bands; ++k) {
        float t = static_cast<float>(k) / static_cast<float>(bands);
        float phi = t * F_PI;
        float sp = (k == 0 || k == bands) ? 0.0f : std::sin(phi), cp = std::cos(phi);
        // Normal of the spheroid x^2/r^2 + y^2/hy^2 = 1: the gradient (x/r^2, y/hy^2).
        float nr = r > 0.0f ? sp / r : 0.0f, ny = hy > 0.0f ? cp / hy : cp;
        rings.push_back({r * sp, hy * cp, nr, ny, t});
    }
    lathe(s, rings, n, true);
    return s;
}

std::shared_ptr<Mesh> make_box(const Vec3& size, std::shared_ptr<Material> m) {
    return one_surface_mesh(MeshKind::Box, box_surface(size), std::move(m));
}

std::shared_ptr<Mesh> make_plane(const Vec2& size, int cuts_x, int cuts_z,
                                 std::shared_ptr<Material> m) {
    return one_surface_mesh(MeshKind::Plane, plane_surface(size, cuts_x, cuts_z), std::move(m));
}

std::shared_ptr<Mesh> make_cylinder(const CylinderShape& shape, std::shared_ptr<Material> m) {
    return one_surface_mesh(MeshKind::Cylinder, cylinder_surface(shape), std::move(m));
}

std::shared_ptr<Mesh> make_capsule(const CapsuleShape& shape, std::shared_ptr<Material> m) {
    return one_surface_mesh(MeshKind::Capsule, capsule_surface(shape), std::move(m));
}

std::shared_ptr<Mesh> make_sphere(const SphereShape& shape, std::shared_ptr<Material> m) {
    return one_surface_mesh(MeshKind::Sphere, sphere_surface(shape), std::move(m));
}

}  // namespace orv
