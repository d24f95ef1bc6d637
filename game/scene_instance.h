// Turns a decoded glTF scene into nodes: one SpatialNode per scene node (a MeshInstance where
// the node draws a mesh), with the file's names and transforms, under one new root. The
// instance shares the scene's meshes and materials, so any number of instances cost little.
//
//   auto car = load_scene_instance("assets/car/hero_car.glb");   // null when it won't load
#pragma once

#include <memory>
#include <string>

#include "engine/scene/spatial_node.h"

namespace orv {

class SceneResource;

// Nodes that point outside the scene, or back at a node already placed, are left out.
std::unique_ptr<SpatialNode> instance_scene(const SceneResource& scene,
                                            const std::string& root_name);
// Loads the packaged scene at a resource path (cached) and instances it. A missing file
// gives null quietly; a damaged one gives null with the loader's warning.
std::unique_ptr<SpatialNode> load_scene_instance(const std::string& path);

}  // namespace orv
