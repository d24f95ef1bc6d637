// Common base of the 3D nodes a renderer looks at (mesh instances, instanced batches,
// lights, cameras). It carries a kind tag so tree walks can sort nodes without a chain of
// casts, and the shadow-casting switch shared by drawable nodes.
#pragma once

#include "engine/scene/spatial_node.h"

namespace orv {

enum class VisualKind { MeshInstance, InstancedBatch, DirectionalLight, Camera };

// On: drawn and casting shadows; Off: drawn only; ShadowsOnly: only its shadow is drawn.
enum class ShadowCasting { Off, On, ShadowsOnly };

class Visual : public SpatialNode {
  public:
    VisualKind visual_kind() const { return visual_kind_; }

  protected:
    Visual(std::string name, VisualKind kind) : SpatialNode(std::move(name)), visual_kind_(kind) {}

  private:
    VisualKind visual_kind_;
};

// Box around the 8 corners of `box` moved by `xf`.
Aabb transformed_aabb(const Aabb& box, const Transform& xf);

}  // namespace orv
