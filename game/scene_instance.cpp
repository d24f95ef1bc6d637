/*
 * Builds the node tree depth first from the scene's roots, parents before children, with one set
 * of flags shared by the whole walk.
 */
#include "game/scene_instance.h"

#include <vector>

#include "engine/io/gltf_scene.h"
#include "engine/io/paths.h"
#include "engine/scene/mesh_instance.h"

namespace orv {

namespace {

void add_node(const SceneResource& scene, int index, SpatialNode& parent,
              std::vector<bool>& placed) {
    if (index < 0 || size_t(index) >= scene.nodes.size() || placed[size_t(index)]) return;
    // Marked before the children are visited, so a cycle such as 0 to 1 to 0 ends at the second
    // visit to 0.
    placed[size_t(index)] = true;
    const SceneNodeDesc& d = scene.nodes[size_t(index)];
    std::unique_ptr<SpatialNode> node;
    // A bad index or an empty mesh slot still yields a plain node, which keeps the transform and
    // the children.
    if (d.mesh >= 0 && size_t(d.mesh) < scene.meshes.size() && scene.meshes[size_t(d.mesh)])
        node = std::make_unique<MeshInstance>(d.name, scene.meshes[size_t(d.mesh)]);
    else
        node = std::make_unique<SpatialNode>(d.name);
    node->set_transform(d.transform);
    SpatialNode* raw = parent.add(std::move(node));
    for (int c : d.children) add_node(scene, c, *raw, placed);
}

}  // namespace

std::unique_ptr<SpatialNode> instance_scene(const SceneResource& scene,
                                            const std::string& root_name) {
    auto root = std::make_unique<SpatialNode>(root_name);
    std::vector<bool> placed(scene.nodes.size(), false);
    for (int r : scene.roots) add_node(scene, r, *root, placed);
    return root;
}

std::unique_ptr<SpatialNode> load_scene_instance(const std::string& path) {
    if (!resource_exists(path)) return nullptr;
    std::shared_ptr<SceneResource> scene = load_scene(path);
    if (!scene) return nullptr;
    // Without a slash, npos + 1 wraps to 0 and the whole path is kept.
    std::string name = path.substr(path.rfind('/') + 1);
    // Only the last extension goes: "a.b.glb" gives "a.b".
    name = name.substr(0, name.rfind('.'));
    return instance_scene(*scene, name);
}

}  // namespace orv
