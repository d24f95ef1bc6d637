/*
 * Holds surfaces as renderable geometry and derives what their arrays lack. add_surface()
 * validates first, then generates normals, then tangents, since each step relies on the one
 * before. Changes to the surfaces raise the revision that renderers watch; those that may move
 * vertices also mark the cached bounds stale, and aabb() recomputes them when next asked.
 */
#include "engine/mesh/mesh.h"

#include <atomic>
#include <cmath>

#include "engine/core/format.h"
#include "engine/core/log.h"

namespace orv {

namespace {

// Atomic, so meshes made on different threads still get different ids.
std::atomic<uint64_t> next_mesh_id{1};

// Any unit vector perpendicular to n.
Vec3 any_perpendicular(const Vec3& n) {
    // Picks an axis well away from a unit n, so the cross product cannot vanish: n = (1, 0, 0)
    // takes the y axis and gives (0, 0, -1).
    Vec3 a = std::fabs(n.x) < 0.9f ? Vec3(1, 0, 0) : Vec3(0, 1, 0);
    return glm::normalize(glm::cross(a, n));
}

}  // namespace

size_t Surface::triangle_count() const {
    return (indices.empty() ? positions.size() : indices.size()) / 3;
}

// Stops at the first problem. Empty optional arrays pass, and so does a surface with no vertices
// at all.
bool Surface::is_valid(std::string* why) const {
    auto fail = [why](std::string msg) {
        if (why) *why = std::move(msg);
        return false;
    };
    size_t n = positions.size();
    if (!normals.empty() && normals.size() != n)
        return fail(strprintf("%zu normals for %zu positions", normals.size(), n));
    if (!uvs.empty() && uvs.size() != n)
        return fail(strprintf("%zu uvs for %zu positions", uvs.size(), n));
    if (!tangents.empty() && tangents.size() != n)
        return fail(strprintf("%zu tangents for %zu positions", tangents.size(), n));
    if (!colors.empty() && colors.size() != n)
        return fail(strprintf("%zu colours for %zu positions", colors.size(), n));
    if (!uvs2.empty() && uvs2.size() != n)
        return fail(strprintf("%zu second uvs for %zu positions", uvs2.size(), n));
    if (indices.size() % 3 != 0)
        return fail(strprintf("index count %zu is not a multiple of 3", indices.size()));
    if (indices.empty() && n % 3 != 0)
        return fail(strprintf("vertex count %zu without indices is not a multiple of 3", n));
    // With 3 vertices the highest valid index is 2; index 3 fails.
    for (uint32_t i : indices)
        if (i >= n) return fail(strprintf("index %u out of range (%zu vertices)", i, n));
    return true;
}

void generate_normals(Surface& s) {
    size_t n = s.positions.size();
    std::vector<Vec3> acc(n, Vec3(0.0f));
    size_t tris = s.triangle_count();
    for (size_t t = 0; t < tris; ++t) {
        uint32_t a = s.corner(t, 0), b = s.corner(t, 1), c = s.corner(t, 2);
        // Bad indices are skipped here because MeshBuilder::build() calls this before is_valid()
        // has run.
        if (a >= n || b >= n || c >= n) continue;
        // The cross product's length is twice the area, which gives the area weighting.
        Vec3 fn = glm::cross(s.positions[b] - s.positions[a], s.positions[c] - s.positions[a]);
        acc[a] += fn;
        acc[b] += fn;
        acc[c] += fn;
    }
    s.normals.resize(n);
    for (size_t i = 0; i < n; ++i) {
        float len = glm::length(acc[i]);
        // The fallback also covers vertices whose faces cancel out, such as two equal triangles
        // facing opposite ways.
        s.normals[i] = len > 1e-20f ? acc[i] / len : Vec3(0, 1, 0);
    }
}

void generate_tangents(Surface& s) {
    size_t n = s.positions.size();
    // Must come first: both the uv and the no-uv path below read a normal for every vertex.
    if (s.normals.size() != n) generate_normals(s);
    s.tangents.assign(n, Vec4(0.0f));
    if (s.uvs.size() != n) {
        for (size_t i = 0; i < n; ++i) s.tangents[i] = Vec4(any_perpendicular(s.normals[i]), 1);
        return;
    }
    std::vector<Vec3> tan_u(n, Vec3(0.0f)), tan_v(n, Vec3(0.0f));
    size_t tris = s.triangle_count();
    for (size_t t = 0; t < tris; ++t) {
        uint32_t a = s.corner(t, 0), b = s.corner(t, 1), c = s.corner(t, 2);
        if (a >= n || b >= n || c >= n) continue;
        Vec3 e1 = s.positions[b] - s.positions[a];
        Vec3 e2 = s.positions[c] - s.positions[a];
        Vec2 d1 = s.uvs[b] - s.uvs[a];
        Vec2 d2 = s.uvs[c] - s.uvs[a];
        // Twice the signed area of the triangle in uv space; near zero, the uvs give no usable
        // direction and the triangle adds nothing.
        float det = d1.x * d2.y - d2.x * d1.y;
        if (std::fabs(det) < 1e-20f) continue;
        // Direction of growing u and of growing v across the triangle; keeping the
        // magnitude weights large triangles more, like the normals.
        float sign = det > 0 ? 1.0f : -1.0f;
        // Only the sign of det is applied, not a division by it. For e1 = (1, 0, 0), d1 = (1, 0),
        // e2 = (0, 1, 0), d2 = (0, -1), det is -1, so du = (1, 0, 0) and dv = (0, -1, 0).
        Vec3 du = (e1 * d2.y - e2 * d1.y) * sign;
        Vec3 dv = (e2 * d1.x - e1 * d2.x) * sign;
        for (uint32_t v : {a, b, c}) {
            tan_u[v] += du;
            tan_v[v] += dv;
        }
    }
    for (size_t i = 0; i < n; ++i) {
        const Vec3& nn = s.normals[i];
        // Removes the part along the normal, so the tangent lies in the surface's plane at this
        // vertex.
        Vec3 t = tan_u[i] - nn * glm::dot(nn, tan_u[i]);
        float len = glm::length(t);
        if (len < 1e-12f) {
            // No usable u direction (degenerate uvs): keep some frame so shading works.
            Vec3 b = tan_v[i] - nn * glm::dot(nn, tan_v[i]);
            // Crossing the v direction with the normal gives a tangent perpendicular to both; if v
            // is unusable too, any perpendicular will do.
            t = glm::length(b) > 1e-12f ? glm::normalize(glm::cross(b, nn)) : any_perpendicular(nn);
        } else {
            t /= len;
        }
        // The bitangent points up the image, against growing v.
        float w = glm::dot(glm::cross(nn, t), tan_v[i]) > 0.0f ? -1.0f : 1.0f;
        // With normal +z, t = +x and v growing along -y, the cross product is +y, against v, so w
        // is +1.
        s.tangents[i] = Vec4(t, w);
    }
}

const char* mesh_kind_name(MeshKind k) {
    switch (k) {
        case MeshKind::Arrays:
            return "ArrayMesh";
        case MeshKind::Box:
            return "BoxMesh";
        case MeshKind::Plane:
            return "PlaneMesh";
        case MeshKind::Cylinder:
            return "CylinderMesh";
        case MeshKind::Capsule:
            return "CapsuleMesh";
        case MeshKind::Sphere:
            return "SphereMesh";
    }
    // Reached only by a value outside the enumerators, for example one cast from an integer.
    return "Mesh";
}

Mesh::Mesh(MeshKind kind) : kind_(kind), id_(next_mesh_id.fetch_add(1)) {}

// Vertex data is copied but materials stay shared through their pointers. The bounds cache is not
// copied; it starts stale and is computed on first use.
Mesh::Mesh(const Mesh& o)
    : name(o.name),
      source_path(o.source_path),
      surfaces_(o.surfaces_),
      kind_(o.kind_),
      id_(next_mesh_id.fetch_add(1)) {}

void Mesh::changed() {
    ++revision_;
    aabb_dirty_ = true;
}

int Mesh::add_surface(Surface s) {
    std::string why;
    if (!s.is_valid(&why)) {
        log_warning("Mesh '" + name + "': surface dropped: " + why);
        return -1;
    }
    // Normals come before tangents, which are built perpendicular to them. A surface without uvs
    // is stored without tangents.
    if (s.normals.empty()) generate_normals(s);
    if (s.tangents.empty() && !s.uvs.empty()) generate_tangents(s);
    surfaces_.push_back(std::move(s));
    changed();
    return static_cast<int>(surfaces_.size() - 1);
}

void Mesh::clear_surfaces() {
    surfaces_.clear();
    changed();
}

// The change is recorded before the caller writes, so writes made through a reference kept past a
// later aabb() or upload go unnoticed; ask again for each edit. Nothing is validated here, and `i`
// must be in range.
Surface& Mesh::edit_surface(size_t i) {
    changed();
    return surfaces_[i];
}

// An index out of range is ignored, including the -1 of a dropped surface, which converts to a
// huge size_t. The bounds stay valid because no vertex moves, so only the revision goes up.
void Mesh::set_surface_material(size_t i, std::shared_ptr<Material> m) {
    if (i >= surfaces_.size()) return;
    surfaces_[i].material = std::move(m);
    ++revision_;
}

Aabb Mesh::aabb() const {
    if (aabb_dirty_) {
        bool first = true;
        aabb_ = Aabb{};
        for (const Surface& s : surfaces_) {
            // Empty surfaces have no extent to add. The first box found replaces the default Aabb
            // rather than merging with it; with no vertices anywhere, that default is the result.
            if (s.positions.empty()) continue;
            Aabb b = s.bounds();
            aabb_ = first ? b : aabb_.merged(b);
            first = false;
        }
        aabb_dirty_ = false;
    }
    return aabb_;
}

size_t Mesh::triangle_count() const {
    size_t n = 0;
    // Rounding down happens per surface: unindexed ones with 5 and 4 vertices count 1 + 1 = 2, not
    // 9 / 3 = 3.
    for (const Surface& s : surfaces_) n += s.triangle_count();
    return n;
}

size_t Mesh::vertex_count() const {
    size_t n = 0;
    // Counts stored positions, not corners: a quad with 4 positions and 6 indices adds 4.
    for (const Surface& s : surfaces_) n += s.vertex_count();
    return n;
}

}  // namespace orv
