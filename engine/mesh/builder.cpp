/*
 * Collects triangle geometry in Surface structs and turns them into a Mesh. Vertices, triangles
 * and whole transformed pieces go into the last entry of surfaces_, which current() creates on
 * demand, so indices count from that surface's start. build() replaces zero normals, empties the
 * builder and passes the surfaces through make_mesh() to Mesh::add_surface(), which checks them
 * and generates tangents.
 */
#include "engine/mesh/builder.h"

#include <utility>

namespace orv {

std::shared_ptr<Mesh> make_mesh(std::vector<Surface> surfaces, std::string name) {
    auto mesh = std::make_shared<Mesh>(MeshKind::Arrays);
    // Set before the surfaces go in, because add_surface() quotes the name in its warning.
    mesh->name = std::move(name);
    for (Surface& s : surfaces) mesh->add_surface(std::move(s));
    return mesh;
}

Surface transformed(const Surface& s, const Transform& xf) {
    Surface out = s;
    // Keeps normals perpendicular under uneven scale: with x scaled by 2, (0.707, 0.707, 0)
    // becomes (0.354, 0.707, 0), then (0.447, 0.894, 0) at unit length.
    Mat3 normal_m = glm::transpose(glm::inverse(xf.basis));
    bool mirrored = glm::determinant(xf.basis) < 0.0f;
    for (Vec3& p : out.positions) p = xf.xform(p);
    for (Vec3& n : out.normals) {
        Vec3 m = normal_m * n;
        float len = glm::length(m);
        // A zero normal stays zero instead of dividing by zero, so build() can still recognise it
        // as missing.
        n = len > 0.0f ? m / len : m;
    }
    for (Vec4& t : out.tangents) {
        Vec3 m = xf.basis * Vec3(t);
        float len = glm::length(m);
        // Mirroring reverses cross(normal, tangent) relative to the moved surface, so w flips to
        // keep the bitangent on the same image direction.
        t = Vec4(len > 0.0f ? m / len : m, mirrored ? -t.w : t.w);
    }
    if (mirrored) {
        if (out.indices.empty()) {
            for (size_t i = 0; i + 2 < out.positions.size(); i += 3) {
                std::swap(out.positions[i + 1], out.positions[i + 2]);
                if (!out.normals.empty()) std::swap(out.normals[i + 1], out.normals[i + 2]);
                if (!out.uvs.empty()) std::swap(out.uvs[i + 1], out.uvs[i + 2]);
                if (!out.tangents.empty()) std::swap(out.tangents[i + 1], out.tangents[i + 2]);
            }
        } else {
            // Triangle (0, 1, 2) becomes (0, 2, 1); the vertices themselves stay where they are.
            for (size_t i = 0; i + 2 < out.indices.size(); i += 3)
                std::swap(out.indices[i + 1], out.indices[i + 2]);
        }
    }
    return out;
}

MeshBuilder& MeshBuilder::begin_surface(std::shared_ptr<Material> material, std::string name) {
    Surface s;
    s.material = std::move(material);
    s.name = std::move(name);
    surfaces_.push_back(std::move(s));
    return *this;
}

// The reference holds until the next begin_surface() or build(), as either may move the surfaces.
Surface& MeshBuilder::current() {
    if (surfaces_.empty()) begin_surface();
    return surfaces_.back();
}

uint32_t MeshBuilder::add_vertex(const Vec3& p, const Vec3& n) {
    Surface& s = current();
    s.positions.push_back(p);
    s.normals.push_back(n);
    // Once a surface has uvs every vertex needs one.
    if (!s.uvs.empty()) s.uvs.push_back(Vec2(0.0f));
    return static_cast<uint32_t>(s.positions.size() - 1);
}

uint32_t MeshBuilder::add_vertex(const Vec3& p, const Vec3& n, const Vec2& uv) {
    Surface& s = current();
    // Earlier vertices without uvs get zeros first: after three of them, this vertex's uv lands at
    // index 3, matching its position.
    s.uvs.resize(s.positions.size(), Vec2(0.0f));
    s.positions.push_back(p);
    s.normals.push_back(n);
    s.uvs.push_back(uv);
    return static_cast<uint32_t>(s.positions.size() - 1);
}

void MeshBuilder::add_triangle(uint32_t a, uint32_t b, uint32_t c) {
    Surface& s = current();
    s.indices.push_back(a);
    s.indices.push_back(b);
    s.indices.push_back(c);
}

void MeshBuilder::append(const Surface& src, const Transform& xf) {
    // A full copy made before the builder is touched, so `src` may be one of this builder's own
    // surfaces.
    Surface piece = transformed(src, xf);
    Surface& s = current();
    // Taken before the insert: with 4 vertices present, the piece's index 2 becomes 6.
    const uint32_t base = static_cast<uint32_t>(s.positions.size());
    // An unindexed surface already in the builder becomes indexed so pieces can mix.
    if (s.indices.empty())
        for (uint32_t i = 0; i < base; ++i) s.indices.push_back(i);
    size_t n = piece.positions.size();
    s.positions.insert(s.positions.end(), piece.positions.begin(), piece.positions.end());
    if (piece.normals.size() == n)
        s.normals.insert(s.normals.end(), piece.normals.begin(), piece.normals.end());
    else
        s.normals.resize(s.positions.size(), Vec3(0.0f));
    if (piece.uvs.size() == n || !s.uvs.empty()) {
        // Pads the old vertices only, so the piece's uvs start at `base` like its positions.
        s.uvs.resize(base, Vec2(0.0f));
        if (piece.uvs.size() == n)
            s.uvs.insert(s.uvs.end(), piece.uvs.begin(), piece.uvs.end());
        else
            s.uvs.resize(s.positions.size(), Vec2(0.0f));
    }
    // Tangents are regenerated for the whole surface at build time.
    if (piece.indices.empty()) {
        for (uint32_t i = 0; i < n; ++i) s.indices.push_back(base + i);
    } else {
        for (uint32_t i : piece.indices) s.indices.push_back(base + i);
    }
}

std::shared_ptr<Mesh> MeshBuilder::build(std::string name) {
    for (Surface& s : surfaces_) {
        s.tangents.clear();
        bool missing = false;
        for (const Vec3& n : s.normals)
            if (glm::dot(n, n) < 1e-20f) missing = true;
        if (missing) {
            // Normals are generated on a copy so that those the caller gave survive; only the
            // near-zero ones are replaced.
            Surface tmp;
            tmp.positions = s.positions;
            tmp.indices = s.indices;
            generate_normals(tmp);
            for (size_t i = 0; i < s.normals.size(); ++i)
                if (glm::dot(s.normals[i], s.normals[i]) < 1e-20f) s.normals[i] = tmp.normals[i];
        }
    }
    std::vector<Surface> done;
    done.swap(surfaces_);
    return make_mesh(std::move(done), std::move(name));
}

}  // namespace orv
