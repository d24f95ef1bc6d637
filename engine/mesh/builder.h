// Building meshes from arrays, several surfaces at a time: the game's low-poly cars, props
// and ground pieces are put together this way. Either fill Surface structs and hand them to
// make_mesh, or grow them vertex by vertex (and piece by piece under a transform) with
// MeshBuilder:
//
//   MeshBuilder b;
//   b.begin_surface(paint, "paint");
//   b.append(box_surface({1.8f, 0.6f, 4.5f}), Transform::translated({0, 0.5f, 0}));
//   b.begin_surface(dark, "dark");
//   uint32_t a = b.add_vertex(p0, n0), c = b.add_vertex(p1, n1), d = b.add_vertex(p2, n2);
//   b.add_triangle(a, c, d);
//   std::shared_ptr<Mesh> car = b.build("car");
//
// A vertex given without a normal (or with a zero one) gets a smooth generated normal when
// the surface is built; tangents are generated when the surface has uvs.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "engine/core/transform.h"
#include "engine/mesh/mesh.h"

namespace orv {

// A mesh of kind Arrays holding the given surfaces (invalid ones dropped with a warning).
std::shared_ptr<Mesh> make_mesh(std::vector<Surface> surfaces, std::string name = "");

// Surface `s` moved by `xf`: normals follow the inverse transpose, and a mirroring
// transform reverses the winding so faces stay outward.
Surface transformed(const Surface& s, const Transform& xf);

class MeshBuilder {
  public:
    // Starts a new surface; later vertices and triangles go into it. Without any call, the
    // first vertex starts an unnamed surface with no material.
    MeshBuilder& begin_surface(std::shared_ptr<Material> material = nullptr, std::string name = "");

    // Returns the vertex's index within the current surface.
    uint32_t add_vertex(const Vec3& p, const Vec3& n = Vec3(0.0f));
    uint32_t add_vertex(const Vec3& p, const Vec3& n, const Vec2& uv);
    void add_triangle(uint32_t a, uint32_t b, uint32_t c);
    // Appends a whole piece (its indices offset past the vertices already there).
    void append(const Surface& src, const Transform& xf = Transform());

    size_t surface_count() const { return surfaces_.size(); }
    Surface& current();

    // The finished mesh; the builder is empty afterwards.
    std::shared_ptr<Mesh> build(std::string name = "");

  private:
    std::vector<Surface> surfaces_;
};

}  // namespace orv
