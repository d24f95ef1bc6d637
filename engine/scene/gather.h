// Collecting what a renderer needs from a tree in one walk: the visible mesh instances and
// instanced batches with their world transforms and boxes, the visible directional lights,
// the first visible environment and the current camera. Hidden nodes hide their whole
// subtree. Nothing is dropped for being off screen: each drawable is marked in_view
// against the camera's frustum (when one is given), because things outside the view may
// still cast shadows into it. World transforms are built parent to child in the same walk,
// so the cost is one matrix product per 3D node.
//
//   VisibleSet set;                       // keep it: its arrays are reused frame to frame
//   collect_visible(tree.root(), set, {.view_projection = &vp});
//   for (const DrawItem& d : set.meshes) if (d.in_view) draw(d.node, d.world);
#pragma once

#include <array>
#include <cmath>
#include <vector>

#include "engine/core/transform.h"
#include "engine/scene/node.h"

namespace orv {

class SpatialNode;
class MeshInstance;
class InstancedBatch;
class DirectionalLight;
class Camera;
class EnvironmentNode;
struct Environment;

// The six planes of a view volume, from a view-projection matrix (OpenGL depth range).
struct Frustum {
    std::array<Vec4, 6> planes;  // (normal, d): inside where dot(normal, p) + d >= 0

    static Frustum from_matrix(const Mat4& view_projection);
    bool intersects(const Aabb& box) const;  // conservative: may say yes near corners
    bool contains(const Vec3& p) const;
};

struct DrawItem {
    const MeshInstance* node = nullptr;
    Transform world;
    Aabb world_aabb;
    bool in_view = true;
    bool mirrored = false;  // the world basis mirrors (see is_mirror)
};

struct BatchItem {
    const InstancedBatch* node = nullptr;
    Transform world;
    Aabb world_aabb;
    bool in_view = true;
    bool mirrored = false;  // the batch node's world basis mirrors
};

// Whether a basis mirrors (negative determinant): its front faces then wind clockwise.
bool is_mirror(const Mat3& basis);
// Whether a world transform and box can be drawn: every value finite and within 1e18. A NaN,
// or an overflow from an extreme placement, would reach the GPU as garbage coordinates;
// past 1e18 the products with a projection run out of the float range. Mesh instances and
// batches that fail it are left out of the set.
inline bool placeable(const Transform& w, const Aabb& box) {
    constexpr float LIMIT = 1e18f;
    // A NaN or an infinity anywhere in the transform makes the sum NaN or infinite (finite
    // values that overflow it are far past the limit anyway); the box then holds the size.
    Vec3 t = w.basis[0] + w.basis[1] + w.basis[2] + w.origin;
    Vec3 lo = box.position, hi = box.position + box.size;
    return std::isfinite(t.x + t.y + t.z) && lo.x >= -LIMIT && lo.y >= -LIMIT && lo.z >= -LIMIT &&
           hi.x <= LIMIT && hi.y <= LIMIT && hi.z <= LIMIT;
}

struct LightItem {
    const DirectionalLight* node = nullptr;
    Transform world;
    Vec3 direction{0, 0, -1};  // unit direction the light travels in
};

struct VisibleSet {
    std::vector<DrawItem> meshes;
    std::vector<BatchItem> batches;
    std::vector<LightItem> lights;
    const EnvironmentNode* environment_node = nullptr;
    const Environment* environment = nullptr;
    const Camera* camera = nullptr;  // the tree's current camera, when visible
    Transform camera_world;
    size_t nodes_visited = 0;

    void clear();

    // Walk state, kept between calls to avoid reallocating: nodes still to visit with the
    // index of their parent's world transform in `worlds`.
    struct Pending {
        const Node* node;
        size_t parent;
    };
    std::vector<Pending> stack;
    std::vector<Transform> worlds;
};

struct GatherOptions {
    // When set, drawables get in_view from this frustum; otherwise all are in view.
    const Mat4* view_projection = nullptr;
};

void collect_visible(const Node* root, VisibleSet& out, const GatherOptions& options = {});

// Global transforms of all 3D nodes under root (root included) in tree order, built
// parent to child; hidden nodes included. Cheaper than asking each node, which walks up
// to the root every time.
struct NodeTransform {
    const SpatialNode* node;
    Transform world;
};
void collect_global_transforms(const Node* root, std::vector<NodeTransform>& out);

}  // namespace orv
