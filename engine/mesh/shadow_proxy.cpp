#include "engine/mesh/shadow_proxy.h"

#include <meshoptimizer.h>

#include <cstring>
#include <unordered_map>

namespace orv {

namespace {

struct Corner {
    uint32_t bits[3];
    bool operator==(const Corner& o) const {
        return bits[0] == o.bits[0] && bits[1] == o.bits[1] && bits[2] == o.bits[2];
    }
};
struct CornerHash {
    size_t operator()(const Corner& c) const {
        uint64_t h = 0xcbf29ce484222325ull;
        for (uint32_t b : c.bits) h = (h ^ b) * 0x100000001b3ull;
        return size_t(h ^ (h >> 29));
    }
};

Corner corner_of(const Vec3& p) {
    Corner c;
    for (int i = 0; i < 3; ++i) {
        float v = p[i] == 0.0f ? 0.0f : p[i];  // -0 and +0 are one place
        std::memcpy(&c.bits[i], &v, sizeof v);
    }
    return c;
}

// Appends the triangles of src to dst, welding corners through `at`.
void weld_into(const Surface& src, Surface& dst,
               std::unordered_map<Corner, uint32_t, CornerHash>& at) {
    size_t n = src.triangle_count();
    for (size_t t = 0; t < n; ++t) {
        Corner c[3];
        for (int k = 0; k < 3; ++k) c[k] = corner_of(src.positions[src.corner(t, k)]);
        // Two corners in one place: the triangle covers no area.
        if (c[0] == c[1] || c[1] == c[2] || c[0] == c[2]) continue;
        uint32_t idx[3];
        for (int k = 0; k < 3; ++k) {
            auto [it, added] = at.try_emplace(c[k], uint32_t(dst.positions.size()));
            if (added) dst.positions.push_back(src.positions[src.corner(t, k)]);
            idx[k] = it->second;
        }
        dst.indices.insert(dst.indices.end(), idx, idx + 3);
    }
}

// Collapses edges of s while its surface stays within max_error metres of where it was,
// then drops the vertices no triangle uses any more. Open edges (where separate pieces of a
// model meet) only slide along themselves, so no gaps open between the pieces.
void simplify(Surface& s, float max_error) {
    const size_t n = s.positions.size();
    const float* xyz = &s.positions[0].x;
    float scale = meshopt_simplifyScale(xyz, n, sizeof(Vec3));
    if (!(scale > 0.0f)) return;
    std::vector<uint32_t> out(s.indices.size());
    size_t count = meshopt_simplify(out.data(), s.indices.data(), s.indices.size(), xyz, n,
                                    sizeof(Vec3), 0, max_error / scale, 0, nullptr);
    if (count == 0 || count >= s.indices.size()) return;
    out.resize(count);
    std::vector<uint32_t> remap(n);
    size_t kept = meshopt_optimizeVertexFetchRemap(remap.data(), out.data(), count, n);
    std::vector<Vec3> positions(kept);
    for (size_t i = 0; i < n; ++i)
        if (remap[i] != ~0u) positions[remap[i]] = s.positions[i];
    for (uint32_t& i : out) i = remap[i];
    s.positions = std::move(positions);
    s.indices = std::move(out);
}

}  // namespace

ShadowProxy make_shadow_proxy(const Mesh& source, const std::vector<CasterFaces>& faces,
                              float max_error) {
    ShadowProxy out;
    Surface merged[2];
    std::unordered_map<Corner, uint32_t, CornerHash> at[2];
    for (size_t s = 0; s < source.surface_count(); ++s) {
        CasterFaces f = s < faces.size() ? faces[s] : CasterFaces::None;
        if (f == CasterFaces::None) continue;
        const Surface& src = source.surface(s);
        if (src.primitive != PrimitiveType::Triangles || !src.is_valid()) continue;
        out.source_vertices += src.positions.size();
        out.source_triangles += src.triangle_count();
        int k = f == CasterFaces::Both ? 1 : 0;
        weld_into(src, merged[k], at[k]);
    }
    auto mesh = std::make_shared<Mesh>();
    mesh->name = source.name + " (shadow)";
    for (int k = 0; k < 2; ++k) {
        if (merged[k].indices.empty()) continue;
        if (max_error > 0.0f) simplify(merged[k], max_error);
        merged[k].name = k == 0 ? "culled" : "both faces";
        int i = mesh->add_surface(std::move(merged[k]));
        (k == 0 ? out.culled : out.both) = i;
    }
    if (mesh->surface_count() > 0) out.mesh = std::move(mesh);
    return out;
}

}  // namespace orv
