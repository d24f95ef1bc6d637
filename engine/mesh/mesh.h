// Triangle meshes: a Mesh is a list of surfaces, each with its own vertex arrays, indices and
// material. Meshes are shared between instances through std::shared_ptr<Mesh>; a renderer
// keys its GPU buffers on (id(), revision()) and re-uploads when the revision moves.
//
// Conventions: triangles wind counter-clockwise seen from the side their normal points to.
// Texture coordinate (0, 0) is the top-left texel of an image; v grows down the image.
// Tangents are (t.xyz, w): t points toward growing u, and the bitangent w * cross(normal,
// t.xyz) points up the image (toward shrinking v), the direction a normal map's green
// channel means; an image seen unmirrored from the front gives w = +1, a mirrored one -1.
//
//   Surface s;  s.positions = ...;  s.indices = ...;  s.material = mat;
//   auto mesh = std::make_shared<Mesh>();
//   mesh->add_surface(std::move(s));   // fills in missing normals and tangents
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "engine/core/math.h"

namespace orv {

class Material;

enum class PrimitiveType { Triangles };

struct Surface {
    std::vector<Vec3> positions;
    std::vector<Vec3> normals;      // one per position, unit length
    std::vector<Vec2> uvs;          // empty, or one per position
    std::vector<Vec4> tangents;     // empty, or one per position (w = handedness)
    std::vector<Vec4> colors;       // empty, or one per position: linear RGBA that multiplies
                                    // the material's base colour
    std::vector<Vec2> uvs2;         // empty, or one per position: a second set (light maps)
    std::vector<uint32_t> indices;  // empty: positions are a plain triangle list
    PrimitiveType primitive = PrimitiveType::Triangles;
    std::shared_ptr<Material> material;
    std::string name;

    size_t vertex_count() const { return positions.size(); }
    // Index count / 3, or vertex count / 3 without indices, rounded down.
    size_t triangle_count() const;
    // Corner i of triangle t, resolving indices.
    uint32_t corner(size_t t, int i) const {
        return indices.empty() ? static_cast<uint32_t>(t * 3 + i) : indices[t * 3 + i];
    }
    Aabb bounds() const { return Aabb::from_points(positions.data(), positions.size()); }
    // Checks that the arrays agree in length and every index is in range; on failure
    // writes the reason to `why` (when given).
    bool is_valid(std::string* why = nullptr) const;
};

// Smooth normals by index: each vertex gets the area-weighted mean of the faces that use
// it. Vertices that no face uses (or only degenerate ones) get +y.
void generate_normals(Surface& s);
// Tangents from the texture coordinates (needs normals and uvs; without uvs every vertex
// gets a tangent perpendicular to its normal with w = +1).
void generate_tangents(Surface& s);

// What made a mesh; renderers ignore it, diagnostics print it.
enum class MeshKind { Arrays, Box, Plane, Cylinder, Capsule, Sphere };
const char* mesh_kind_name(MeshKind k);  // "ArrayMesh", "BoxMesh", ...

class Mesh {
  public:
    explicit Mesh(MeshKind kind = MeshKind::Arrays);
    Mesh(const Mesh& o);  // a copy is a new mesh: own id, revision 0
    Mesh& operator=(const Mesh&) = delete;

    // Appends a surface after filling in missing normals (and tangents when it has uvs).
    // An invalid surface (mismatched arrays, index out of range) is dropped with a warning;
    // returns its index, or -1 when dropped.
    int add_surface(Surface s);
    void clear_surfaces();

    size_t surface_count() const { return surfaces_.size(); }
    const Surface& surface(size_t i) const { return surfaces_[i]; }
    const std::vector<Surface>& surfaces() const { return surfaces_; }
    // Write access; counts as a change (new revision, bounds recomputed on next ask).
    Surface& edit_surface(size_t i);
    void set_surface_material(size_t i, std::shared_ptr<Material> m);
    const std::shared_ptr<Material>& surface_material(size_t i) const {
        return surfaces_[i].material;
    }

    Aabb aabb() const;  // over all surfaces' vertices
    size_t triangle_count() const;
    size_t vertex_count() const;

    uint64_t id() const { return id_; }
    uint64_t revision() const { return revision_; }
    MeshKind kind() const { return kind_; }
    const char* kind_name() const { return mesh_kind_name(kind_); }

    std::string name;
    std::string source_path;  // file it came from, empty for generated meshes

  private:
    void changed();

    std::vector<Surface> surfaces_;
    MeshKind kind_;
    uint64_t id_;
    uint64_t revision_ = 0;
    mutable Aabb aabb_;
    mutable bool aabb_dirty_ = true;
};

}  // namespace orv
