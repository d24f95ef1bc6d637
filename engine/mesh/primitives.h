// Generated primitive shapes, centred on the origin with y up, outward normals, uvs and
// tangents. Each comes as a bare Surface (to append into a MeshBuilder) and as a one-surface
// Mesh. Triangle counts, with N radial segments:
//
//   box                         12
//   plane, cuts (a, b)          2 (a + 1)(b + 1)
//   cylinder, R extra rings     2N (R + 1) side, plus N per cap drawn
//   capsule, R rings per end    4 N R
//   sphere, R rings             2 N (R - 1)
//
// Segment and ring counts below their minimum are raised to it (N >= 3, sphere rings >= 2,
// capsule rings >= 1, cuts and cylinder rings >= 0).
#pragma once

#include <memory>

#include "engine/mesh/mesh.h"

namespace orv {

struct CylinderShape {
    float top_radius = 0.5f;
    float bottom_radius = 0.5f;
    float height = 1.0f;
    int radial_segments = 16;
    int rings = 0;        // extra rings between the two ends
    bool cap_top = true;  // a cap of radius 0 is never drawn
    bool cap_bottom = true;
};

struct CapsuleShape {
    float radius = 0.5f;
    float height = 2.0f;  // overall, rounded ends included; at least 2 * radius
    int radial_segments = 16;
    int rings = 4;  // latitude bands per rounded end
};

struct SphereShape {
    float radius = 0.5f;
    float height = 1.0f;  // extent along y; other than 2 * radius gives a spheroid
    int radial_segments = 16;
    int rings = 8;  // latitude bands from pole to pole
};

// Box of the given size; every face has its own four vertices and uvs 0..1 upright on the
// sides (v down), and v toward +z on the top face.
Surface box_surface(const Vec3& size);
// Horizontal plane facing +y; u runs along +x and v along +z over 0..1.
Surface plane_surface(const Vec2& size, int cuts_x = 0, int cuts_z = 0);
// Upright cylinder or cone frustum from y = -height/2 to +height/2. Ring vertex i lies at
// (r sin(2 pi i / N), y, r cos(2 pi i / N)), the seam vertex repeated.
Surface cylinder_surface(const CylinderShape& shape);
Surface capsule_surface(const CapsuleShape& shape);
Surface sphere_surface(const SphereShape& shape);

std::shared_ptr<Mesh> make_box(const Vec3& size, std::shared_ptr<Material> m = nullptr);
std::shared_ptr<Mesh> make_plane(const Vec2& size, int cuts_x = 0, int cuts_z = 0,
                                 std::shared_ptr<Material> m = nullptr);
std::shared_ptr<Mesh> make_cylinder(const CylinderShape& shape,
                                    std::shared_ptr<Material> m = nullptr);
std::shared_ptr<Mesh> make_capsule(const CapsuleShape& shape,
                                   std::shared_ptr<Material> m = nullptr);
std::shared_ptr<Mesh> make_sphere(const SphereShape& shape, std::shared_ptr<Material> m = nullptr);

}  // namespace orv
