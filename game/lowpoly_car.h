// The street's low-poly car: one triangle mesh of boxes and cylinders in one of three body
// kinds (0 medium, 1 short, 2 long and tall; any other kind is built as kind 0 with its
// cabin set back), with five surfaces in a fixed order, one per material role: 0 paint,
// 1 dark, 2 light, 3 red, 4 rim. The nose points along the car's local -z; y = 0 is where
// the tyres touch the ground. Every kind comes out at 780 triangles and 1032 vertices.
//
//   auto mesh = LowpolyCar::build(0, paint, dark, light, red, rim);
//   auto* car = world->emplace_child<MeshInstance>("Car", mesh);
//   car->set_surface_override(0, other_paint);   // cars of a kind share the mesh
//
// LowpolyCar holds no state; the underscored steps are public so the probe programs and the
// tests can build single pieces.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "engine/core/transform.h"
#include "engine/material/material.h"
#include "engine/mesh/mesh.h"

namespace orv {

class LowpolyCar {
  public:
    // A growing piece of geometry for one material role (also what the primitive
    // generators return: one primitive's arrays in its own frame).
    struct Bucket {
        std::vector<Vec3> positions;
        std::vector<Vec3> normals;      // unit length, one per position
        std::vector<uint32_t> indices;  // three per triangle; empty: a plain triangle list
    };

    // The seven numbers that shape one body kind.
    struct Dims {
        float body_len, body_w, body_h, cabin_len, cabin_h, wheel_r, axle;
    };
    static Dims dims(int kind);
    static float cabin_z(int kind);

    static std::shared_ptr<Mesh> build(int kind, std::shared_ptr<Material> paint,
                                       std::shared_ptr<Material> dark,
                                       std::shared_ptr<Material> light,
                                       std::shared_ptr<Material> red,
                                       std::shared_ptr<Material> rim);

    static Bucket _empty() { return {}; }
    // Appends `src` under `xf` (a rotation then a translation; no scale or mirror).
    static void _add(Bucket& state, const Bucket& src, const Transform& xf);
    // A box turned about x through its centre by tilt_deg (+y toward +z), then moved.
    static void _box(Bucket& state, const Vec3& centre, const Vec3& size, float tilt_deg = 0.0f);
    // A 20-sided tyre with its axis along x into `state`, its 16-sided rim into `rim_state`.
    static void _wheel(Bucket& state, const Vec3& centre, float radius, float width,
                       Bucket& rim_state);
    // One surface of positions, normals and indices with `mat`.
    static std::shared_ptr<Mesh> _mesh(const Bucket& state, std::shared_ptr<Material> mat);

    // 24 vertices, 12 triangles, centred on the origin.
    static Bucket _box_arrays(const Vec3& size);
    // Closed cylinder along its own y: side band plus two flat caps, 4 * segs triangles.
    static Bucket _cyl_arrays(float radius, float height, int segs);
};

}  // namespace orv
