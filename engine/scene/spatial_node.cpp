/*
 * Works out world transforms by climbing the parents on each call. Only local_ is stored, so a
 * moved ancestor takes effect at once, and the global setters convert their result back to local
 * space.
 */
#include "engine/scene/spatial_node.h"

namespace orv {

SpatialNode* SpatialNode::parent_spatial() const {
    for (Node* p = parent(); p; p = p->parent())
        if (auto* n3 = dynamic_cast<SpatialNode*>(p)) return n3;
    return nullptr;
}

Transform SpatialNode::global_transform() const {
    SpatialNode* p = parent_spatial();
    return p ? p->global_transform() * local_ : local_;
}

void SpatialNode::set_global_transform(const Transform& t) {
    SpatialNode* p = parent_spatial();
    // Solves parent * local = t, which needs an invertible parent transform. With a parent shifted
    // by (10, 0, 0) and t at (12, 0, 0), the local origin becomes (2, 0, 0).
    local_ = p ? p->global_transform().inverse() * t : t;
}

void SpatialNode::set_global_position(const Vec3& pos) {
    Transform g = global_transform();
    g.origin = pos;
    set_global_transform(g);
}

void SpatialNode::set_rotation_euler(const Vec3& euler, const Vec3& scale) {
    // The rightmost factor acts on a vector first.
    Quat q = glm::angleAxis(euler.y, Vec3(0, 1, 0)) * glm::angleAxis(euler.x, Vec3(1, 0, 0)) *
             glm::angleAxis(euler.z, Vec3(0, 0, 1));
    local_ = Transform::from_trs(local_.origin, q, scale);
}

void SpatialNode::set_rotation_y(float angle) {
    // Read the scale before local_ is rebuilt, or it would be lost.
    Vec3 s = local_.get_scale();
    local_ = Transform::from_trs(local_.origin, glm::angleAxis(angle, Vec3(0, 1, 0)), s);
}

void SpatialNode::look_at(const Vec3& target, const Vec3& up) {
    Transform g = global_transform().looking_at(target, up);
    set_global_transform(g);
}

}  // namespace orv
