// glTF 2.0 scenes (.glb and .gltf) read through tinygltf into engine meshes, materials and
// textures. A SceneResource is the decoded file: its node tree (names and transforms), its
// meshes (one surface per primitive) and their materials. It never changes after loading
// and can be instanced into the scene tree any number of times; instances share meshes,
// materials and textures.
//
//   auto scene = load_scene("assets/buildings4/building_0.glb");   // cached, warns if bad
//   if (scene) world->add_child(scene->instantiate("Library0"));
//   auto kit = load_mesh("assets/kit/building_N00.glb");            // one mesh + its bounds
//
// What is read: node names and transforms (matrix or translation/rotation/scale); triangle
// primitives (lists, strips and fans) with positions, normals, two texture coordinate sets,
// tangents and vertex colours (COLOR_0), indices of any integer type; flat normals and then
// tangents are generated when missing. Materials: metallic-roughness PBR with base colour,
// metallic-roughness (roughness from green, metallic from blue), normal, occlusion (red) and
// emissive maps with the set each one reads, emissive strength, alpha modes,
// double-sidedness, and the wrap and filter modes of the sampler (one per material: the
// base colour's). Every accessor and buffer view is bounds-checked; a file that fails any
// check, or that requires an extension not read here, is rejected whole with a reason.
// Cameras, lights, skins, morph targets, animations and other extensions are not read: a
// file holding any of them loads with one warning naming them all. Sparse accessors are
// refused.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "engine/core/transform.h"
#include "engine/material/material.h"
#include "engine/mesh/mesh.h"

namespace orv {

class SpatialNode;

enum class AlphaMode { Opaque, Mask, Blend };

struct SceneNodeDesc {
    std::string name;
    Transform transform;        // relative to the parent
    int mesh = -1;              // index into SceneResource::meshes, -1 for none
    std::vector<int> children;  // indices into SceneResource::nodes
};

class SceneResource {
  public:
    std::string path;
    std::vector<SceneNodeDesc> nodes;
    std::vector<int> roots;  // nodes of the file's scene, in order
    std::vector<std::shared_ptr<Mesh>> meshes;
    std::vector<std::shared_ptr<SurfaceMaterial>> materials;
    // Alpha mode and cut-off of each material, as the file gave them (Mask draws opaque).
    std::vector<AlphaMode> alpha_modes;
    std::vector<float> alpha_cutoffs;
    std::vector<std::shared_ptr<Texture>> textures;  // every texture the materials use

    // Bounds of every mesh through its node's transform, in the scene's frame.
    Aabb bounds() const;
    size_t mesh_node_count() const;

    // A new node tree: a SpatialNode named `root_name` holding one SpatialNode per root node; a
    // node with a mesh is a MeshInstance sharing the mesh. Runs on the main thread.
    std::unique_ptr<SpatialNode> instantiate(const std::string& root_name = "Scene") const;
};

// Decodes a .glb or .gltf held in memory. base_dir is where relative URIs point (a .gltf
// with external buffers or images); only regular files inside it are read, and none when
// it is empty. name is used in messages. On failure returns null and
// says why in `error`.
std::shared_ptr<SceneResource> decode_gltf(const uint8_t* data, size_t size,
                                           const std::string& base_dir, const std::string& name,
                                           std::string* error);
// Reads and decodes a file (absolute path, or relative to the resource root), uncached.
std::shared_ptr<SceneResource> read_gltf_file(const std::string& path, std::string* error);

// Cached loaders (each path decoded once per process). Both warn once on failure.
std::shared_ptr<SceneResource> load_scene(const std::string& path);
bool scene_cached(const std::string& path);
// The single mesh of a mesh file (the first mesh when it holds several); its bounds are
// mesh->aabb().
std::shared_ptr<Mesh> load_mesh(const std::string& path);

// Smallest box holding `box` carried through t.
Aabb transform_aabb(const Transform& t, const Aabb& box);

}  // namespace orv
