// The renderer's benchmark street: a renderer-neutral list of boxes, cylinders and a plane
// (one CSV row per object; rows that name the same mesh or material share it) plus the
// fixed camera, lights, fog, sky and tone mapping it is always drawn with. Used by the
// `bench_scene` program and the render benchmarks.
//
// Columns: index,kind,mesh,shape,size_x,size_y,size_z,sides,material,srgb_r,srgb_g,srgb_b,
//          roughness,pos_x,pos_y,pos_z
// A row that cannot be read (wrong column count, a number that is not one, an unknown shape,
// a size that is not positive) is skipped with a warning naming its line; the other rows
// still load. A missing or empty file, or one without the header line, loads nothing.
//
//   BenchScene scene = load_bench_scene("street_scene_v1.csv");
//   if (!scene.error.empty()) ...
//   tree.set_root(build_bench_scene(scene));
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "engine/core/math.h"
#include "engine/scene/spatial_node.h"

namespace orv {

struct BenchObject {
    int index = 0;
    std::string kind, mesh, shape;  // shape: box, cylinder or plane
    Vec3 size{0.0f};  // box extents; cylinder (radius, height, radius); plane (x, 0, z)
    int sides = 0;
    std::string material;
    Vec3 srgb{1.0f};
    float roughness = 1.0f;
    Vec3 pos{0.0f};
};

struct BenchScene {
    std::vector<BenchObject> objects;
    std::string error;     // why nothing loaded (empty when something did)
    int skipped_rows = 0;  // rows left out, each with a warning
    size_t mesh_count() const;
    size_t material_count() const;
    size_t pair_count() const;  // distinct mesh-material pairs
};

BenchScene parse_bench_scene(const std::string& text, const std::string& source = "bench scene");
BenchScene load_bench_scene(const std::string& path);

// The scene as a node tree: camera (current), key and fill lights, environment and one
// mesh instance per object. The key light's cascades take `shadow_splits` slices.
std::unique_ptr<SpatialNode> build_bench_scene(const BenchScene& scene, int shadow_splits = 2);

}  // namespace orv
