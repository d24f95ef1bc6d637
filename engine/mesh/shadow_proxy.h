// What a mesh draws into a shadow map: depth only needs the casting triangles' corners, so
// the surfaces that cast are merged into at most two (faces culled, and both faces drawn),
// with corners at the same place welded into one vertex. A mesh of many materials (a car:
// paint, glass, rims, lights) is then one or two draws per cascade instead of one per
// surface, and each corner is transformed once instead of once per normal and uv it has.
// With max_error 0 the triangles are the same ones, so the depth the map holds is the same.
// A map whose texels are far larger than a mesh's detail cannot show that detail: with
// max_error > 0 (metres) the stand-in is simplified as far as its surface stays within that
// distance of the mesh's, so a few centimetres of error in a map of 10 cm texels leave the
// shadow as it was and cut the triangles of a detailed car to a fraction.
//
//   std::vector<CasterFaces> faces = ...;  // one per surface of mesh
//   ShadowProxy p = make_shadow_proxy(mesh, faces, 0.25f * texel_metres);
//   if (p.culled >= 0) draw(*p.mesh, p.culled, cull_back_or_front);
//   if (p.both >= 0) draw(*p.mesh, p.both, no_culling);
#pragma once

#include <memory>
#include <vector>

#include "engine/mesh/mesh.h"

namespace orv {

// How one surface of a mesh casts.
enum class CasterFaces : uint8_t { None, Culled, Both };

struct ShadowProxy {
    std::shared_ptr<Mesh> mesh;   // null when no surface casts
    int culled = -1;              // surface of mesh holding the culled casters, or -1
    int both = -1;                // surface of mesh holding the two-sided casters, or -1
    size_t source_vertices = 0;   // vertices of the casting surfaces before welding
    size_t source_triangles = 0;  // their triangles
};

// faces: one entry per surface of `source` (missing entries count as None). Surfaces that
// are not valid triangle lists are left out. max_error: see above (0 or less: welded only).
ShadowProxy make_shadow_proxy(const Mesh& source, const std::vector<CasterFaces>& faces,
                              float max_error = 0.0f);

}  // namespace orv
