// Triangle meshes for the generated models: one surface per material, flat or smooth
// normals, texture coordinates in metres of surface (so a texture repeats at a fixed size on
// every part), and tangents derived from the coordinates for normal-mapped materials. The
// building blocks (boxes, prisms, cylinders, lofts) are what the buildings and the car are
// made of; a model is written to .glb by glb.h.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "engine/core/math.h"

namespace orv::assetgen {

struct Vertex {
    Vec3 p;
    Vec3 n;
    Vec2 uv;
    Vec4 t{1, 0, 0, 1};
};

struct Surface {
    int material = 0;
    std::vector<Vertex> v;
    std::vector<uint32_t> idx;
};

struct TextureDef {
    std::string name;
    std::vector<uint8_t> png;
};

struct MaterialDef {
    std::string name;
    Vec4 base{1, 1, 1, 1};
    float metallic = 0.0f;
    float roughness = 1.0f;
    Vec3 emissive{0, 0, 0};
    int base_tex = -1, normal_tex = -1, mr_tex = -1, ao_tex = -1;  // into Model::textures
    bool blend = false;
    bool double_sided = false;
    float uv_per_m = 0.5f;  // texture repeats per metre of surface
};

class Model {
  public:
    std::string name;  // of the node and the mesh
    std::vector<MaterialDef> materials;
    std::vector<TextureDef> textures;

    int add_material(const MaterialDef& m);
    int add_texture(const std::string& name, std::vector<uint8_t> png);
    Surface& surface(int material);
    const std::vector<Surface>& surfaces() const { return surfaces_; }

    // Primitives. Faces point outward; coordinates in metres.
    void tri(int mat, Vec3 a, Vec3 b, Vec3 c);
    // Planar quad a-b-c-d, counter-clockwise seen from the front.
    void quad(int mat, Vec3 a, Vec3 b, Vec3 c, Vec3 d);
    // The same with given texture coordinates (a sign that shows its picture once).
    void quad_uv(int mat, Vec3 a, Vec3 b, Vec3 c, Vec3 d, Vec2 ta, Vec2 tb, Vec2 tc, Vec2 td);
    // Axis-aligned box; `faces` is a mask of +x, -x, +y, -y, +z, -z (bits 0..5).
    void box(int mat, Vec3 lo, Vec3 hi, unsigned faces = 63);
    // Box turned about the vertical by `yaw` radians around its centre.
    void box_yaw(int mat, Vec3 center, Vec3 size, float yaw);
    // Prism: a convex or simple polygon in the (a, b) plane of two axes, extruded along
    // the third axis from lo to hi. `axis` 0 = x, 1 = y, 2 = z; the polygon's points are
    // given counter-clockwise seen from +axis, as (first, second) of the remaining axes in
    // the order (y, z) for x, (z, x) for y and (x, y) for z.
    void prism(int mat, int axis, const std::vector<Vec2>& poly, float lo, float hi);
    // Cylinder along `axis` with smooth sides and flat caps.
    void cylinder(int mat, int axis, Vec3 center, float radius, float length, int segments,
                  bool caps = true);
    // Ring strip between two profile rings (smooth normals), used by the lathes and lofts.
    // rings[i][j]: ring i, point j; closed around j when `closed`.
    void grid(int mat, const std::vector<std::vector<Vec3>>& rings, bool closed, bool flip = false);

    // Adds a disc of flat triangles (a fan) with the given centre and rim points.
    void fan(int mat, Vec3 center, const std::vector<Vec3>& rim);

    // Copies every surface of `other` into this one through `m` (same material indices);
    // texture coordinates are projected again from the new positions.
    void append_transformed(const Model& other, const Mat4& m);
    // Moves every vertex, keeping its texture coordinates.
    void translate(Vec3 d);

    void compute_tangents();
    size_t triangle_count() const;
    // Bounds of every vertex.
    void bounds(Vec3& lo, Vec3& hi) const;

  private:
    std::vector<Surface> surfaces_;
    Vec2 planar_uv(int mat, Vec3 p, Vec3 n) const;
};

}  // namespace orv::assetgen
