/*
 * Flattens a node tree into arrays with one explicit-stack walk that carries world transforms down
 * from parent to child. Both collectors share that walk and differ in their visitor: one prunes
 * hidden subtrees and sorts what it meets into a VisibleSet, the other records the transform of
 * each 3D node. Drawables are tested against planes taken from the view-projection matrix, which
 * marks them but drops none. The results hold raw pointers into the tree, so they are valid only
 * while its nodes live.
 */
#include "engine/scene/gather.h"

#include <cmath>

#include "engine/scene/camera.h"
#include "engine/scene/directional_light.h"
#include "engine/scene/environment_node.h"
#include "engine/scene/instanced_batch.h"
#include "engine/scene/mesh_instance.h"
#include "engine/scene/tree.h"

namespace orv {

Frustum Frustum::from_matrix(const Mat4& m) {
    // Rows of the matrix (glm stores columns): row i = (m[0][i], m[1][i], m[2][i], m[3][i]).
    auto row = [&m](int i) { return Vec4(m[0][i], m[1][i], m[2][i], m[3][i]); };
    Vec4 r0 = row(0), r1 = row(1), r2 = row(2), r3 = row(3);
    Frustum f;
    // Clip space keeps -w <= x <= w, and likewise y and z, so each inequality is a sum or
    // difference of rows. With the identity matrix, r3 + r0 is (1, 0, 0, 1), meaning x >= -1.
    f.planes = {r3 + r0, r3 - r0, r3 + r1, r3 - r1, r3 + r2, r3 - r2};
    for (Vec4& p : f.planes) {
        float len = glm::length(Vec3(p));
        if (len > 0.0f) p /= len;
    }
    return f;
}

bool Frustum::intersects(const Aabb& box) const {
    Vec3 lo = box.position, hi = box.end();
    for (const Vec4& p : planes) {
        // The box corner furthest along the plane's normal.
        Vec3 far_corner(p.x >= 0 ? hi.x : lo.x, p.y >= 0 ? hi.y : lo.y, p.z >= 0 ? hi.z : lo.z);
        // If even this corner is outside, the whole box is. For plane (1, 0, 0, 1), a box with x
        // from -3 to -2 gives -2 + 1 = -1 and is rejected.
        if (glm::dot(Vec3(p), far_corner) + p.w < 0.0f) return false;
    }
    return true;
}

bool Frustum::contains(const Vec3& pt) const {
    for (const Vec4& p : planes)
        if (glm::dot(Vec3(p), pt) + p.w < 0.0f) return false;
    return true;
}

void VisibleSet::clear() {
    meshes.clear();
    batches.clear();
    lights.clear();
    environment_node = nullptr;
    environment = nullptr;
    camera = nullptr;
    camera_world = Transform();
    nodes_visited = 0;
    stack.clear();
    worlds.clear();
}

namespace {

// Global transform of the 3D chain above n (identity when there is none).
Transform chain_above(const Node* n) {
    // The nearest 3D ancestor's global transform already covers everything above it, so the search
    // stops there.
    for (const Node* p = n->parent(); p; p = p->parent())
        if (auto* p3 = dynamic_cast<const SpatialNode*>(p)) return p3->global_transform();
    return Transform();
}

// a * b, inlined here: the walks below do little else per node.
inline Transform compose(const Transform& a, const Transform& b) {
    return Transform(a.basis * b.basis, a.basis * b.origin + a.origin);
}

// Depth-first walk in tree order that hands each node the world transform of its 3D
// chain. visit(node, node as 3D or null, world) returns false to skip the node's subtree;
// for a node that is not 3D, world is its parent's.
template <class Visit>
void walk_tree(const Node* root, std::vector<VisibleSet::Pending>& stack,
               std::vector<Transform>& worlds, Visit&& visit) {
    stack.clear();
    worlds.clear();
    // Entry 0 stands for whatever lies above root, so a walk started in mid-tree still yields true
    // world transforms.
    worlds.push_back(chain_above(root));
    stack.push_back({root, 0});
    while (!stack.empty()) {
        VisibleSet::Pending item = stack.back();
        stack.pop_back();
        const Node* n = item.node;
        // An index stays valid when worlds reallocates, where a pointer would not. A node that is
        // not 3D keeps its parent's index and so passes that transform on to its children.
        size_t here = item.parent;
        auto* n3 = dynamic_cast<const SpatialNode*>(n);
        if (n3) {
            // Read the parent's transform before growing the array moves it.
            Transform world = compose(worlds[item.parent], n3->transform());
            here = worlds.size();
            worlds.push_back(world);
        }
        if (!visit(n, n3, worlds[here])) continue;
        // Reverse push keeps tree order when popping.
        const auto& kids = n->children();
        // The test before the decrement lets the unsigned index reach 0 without wrapping, and
        // skips a node with no children.
        for (size_t i = kids.size(); i-- > 0;) stack.push_back({kids[i].get(), here});
    }
}

}  // namespace

bool is_mirror(const Mat3& basis) {
    // Scaling by (-1, 1, 1) gives -1 and mirrors; (-1, -1, 1) gives +1, which is only a rotation.
    return glm::determinant(basis) < 0.0f;
}

void collect_visible(const Node* root, VisibleSet& out, const GatherOptions& options) {
    out.clear();
    if (!root) return;
    const bool cull = options.view_projection != nullptr;
    const Frustum frustum = Frustum::from_matrix(cull ? *options.view_projection : Mat4(1.0f));
    const Camera* current = root->tree() ? root->tree()->current_camera() : nullptr;

    auto visit = [&](const Node* n, const SpatialNode* n3, const Transform& world) {
        // Returning false prunes the subtree, so nodes under a hidden one are neither collected
        // nor counted.
        if (!n->visible()) return false;
        ++out.nodes_visited;
        if (!n3) {
            if (!out.environment_node) {
                if (auto* e = dynamic_cast<const EnvironmentNode*>(n)) {
                    out.environment_node = e;
                    out.environment = &e->environment;
                }
            }
        } else if (auto* v = dynamic_cast<const Visual*>(n3)) {
            // The static casts below rely on visual_kind() matching the node's real class.
            switch (v->visual_kind()) {
                case VisualKind::MeshInstance: {
                    auto* mi = static_cast<const MeshInstance*>(v);
                    // Leaving the switch skips only this drawable; its children are still walked.
                    if (!mi->mesh) break;
                    DrawItem d{mi, world, transformed_aabb(mi->mesh->aabb(), world), true,
                               is_mirror(world.basis)};
                    // This must come before culling: a NaN box fails every "less than" test in
                    // intersects and would pass as in view.
                    if (!placeable(d.world, d.world_aabb)) break;
                    if (cull) d.in_view = frustum.intersects(d.world_aabb);
                    out.meshes.push_back(d);
                    break;
                }
                case VisualKind::InstancedBatch: {
                    auto* b = static_cast<const InstancedBatch*>(v);
                    if (!b->mesh || b->instance_count() == 0) break;
                    BatchItem d{b, world, transformed_aabb(b->local_aabb(), world), true,
                                is_mirror(world.basis)};
                    if (!placeable(d.world, d.world_aabb)) break;
                    if (cull) d.in_view = frustum.intersects(d.world_aabb);
                    out.batches.push_back(d);
                    break;
                }
                case VisualKind::DirectionalLight: {
                    auto* l = static_cast<const DirectionalLight*>(v);
                    // Normalising removes any scale the parents put on the z axis.
                    out.lights.push_back({l, world, glm::normalize(-world.basis[2])});
                    break;
                }
                case VisualKind::Camera:
                    if (v == current) {
                        out.camera = current;
                        out.camera_world = world;
                    }
                    break;
            }
        }
        return true;
    };
    walk_tree(root, out.stack, out.worlds, visit);
}

void collect_global_transforms(const Node* root, std::vector<NodeTransform>& out) {
    out.clear();
    if (!root) return;
    std::vector<VisibleSet::Pending> stack;
    std::vector<Transform> worlds;
    walk_tree(root, stack, worlds,
              [&out](const Node*, const SpatialNode* n3, const Transform& world) {
                  // Visibility is not consulted and the visitor never prunes, so hidden nodes are
                  // listed too.
                  if (n3) out.push_back({n3, world});
                  return true;
              });
}

}  // namespace orv
