// A node placed in 3D space: a local transform relative to its nearest 3D ancestor and the
// global transform that follows from the chain. Nodes that are not 3D pass the chain through.
#pragma once

#include "engine/core/transform.h"
#include "engine/scene/node.h"

namespace orv {

class SpatialNode : public Node {
  public:
    explicit SpatialNode(std::string name = "SpatialNode") : Node(std::move(name)) {}

    const Transform& transform() const { return local_; }
    void set_transform(const Transform& t) { local_ = t; }
    Vec3 position() const { return local_.origin; }
    void set_position(const Vec3& p) { local_.origin = p; }
    // Replaces the rotation and scale part with a rotation by Euler angles (radians,
    // applied y, then x, then z, as a heading-pitch-roll) and the given scale.
    void set_rotation_euler(const Vec3& euler, const Vec3& scale = Vec3(1.0f));
    void set_rotation_y(float angle);  // rotation about +y only, keeping the scale

    Transform global_transform() const;
    void set_global_transform(const Transform& t);
    Vec3 global_position() const { return global_transform().origin; }
    void set_global_position(const Vec3& p);

    // Aims the node's -z axis at a world-space target.
    void look_at(const Vec3& target, const Vec3& up = Vec3(0, 1, 0));

    // Nearest ancestor that is a 3D node, or null.
    SpatialNode* parent_spatial() const;

  private:
    Transform local_;
};

}  // namespace orv
