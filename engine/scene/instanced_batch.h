// One mesh drawn at many places in one go: the street's windows, sills, tanks and balcony
// parts. Instance transforms are relative to the batch node; instances may carry a colour
// that multiplies the material's base colour (when colours are in use, every instance has
// one, white unless set). revision() moves on every change (never to a value another batch had) so
// a renderer can keep the instance buffer on the GPU until then.
//
//   auto* sills = world->emplace_child<InstancedBatch>("Sills", sill_mesh);
//   sills->material_override = sill_material;
//   sills->shadow_casting = ShadowCasting::Off;
//   for (...) sills->add_instance(Transform::translated(p));
#pragma once

#include <memory>
#include <vector>

#include "engine/core/transform.h"
#include "engine/material/color.h"
#include "engine/material/material.h"
#include "engine/mesh/mesh.h"
#include "engine/scene/visual.h"

namespace orv {

class InstancedBatch : public Visual {
  public:
    explicit InstancedBatch(std::string name = "InstancedBatch", std::shared_ptr<Mesh> m = nullptr);

    std::shared_ptr<Mesh> mesh;
    std::shared_ptr<Material> material_override;  // for every surface of every instance
    ShadowCasting shadow_casting = ShadowCasting::On;

    size_t add_instance(const Transform& t);  // returns its index
    size_t add_instance(const Transform& t, const Color& c);
    void set_instances(std::vector<Transform> transforms);
    void set_instance_transform(size_t i, const Transform& t);
    void set_instance_color(size_t i, const Color& c);  // turns colours on
    void clear_instances();
    void reserve(size_t n);

    size_t instance_count() const { return transforms_.size(); }
    const std::vector<Transform>& transforms() const { return transforms_; }
    bool uses_colors() const { return !colors_.empty(); }
    const std::vector<Color>& colors() const { return colors_; }  // empty when unused

    // Box around all instances, in the node's own space and in world space.
    Aabb local_aabb() const;
    Aabb world_aabb() const { return transformed_aabb(local_aabb(), global_transform()); }
    uint64_t revision() const { return revision_; }

  private:
    void changed();

    std::vector<Transform> transforms_;
    std::vector<Color> colors_;
    uint64_t revision_ = 0;
    mutable Aabb aabb_;
    mutable uint64_t aabb_revision_ = ~0ull;
    mutable uint64_t aabb_mesh_revision_ = ~0ull;
    mutable uint64_t aabb_mesh_id_ = 0;
};

}  // namespace orv
