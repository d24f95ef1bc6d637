// A mesh drawn at a node's place. The mesh is shared; the instance may replace materials:
// one override for the whole instance, or one per surface. The material a surface is
// drawn with (active_material) is the whole-instance override when set, else that
// surface's override, else the mesh surface's own material. Visibility comes from Node.
//
//   auto* car = parent->emplace_child<MeshInstance>("Car", car_mesh);
//   car->set_surface_override(0, paint);
//   car->shadow_casting = ShadowCasting::Off;
#pragma once

#include <memory>
#include <vector>

#include "engine/material/material.h"
#include "engine/mesh/mesh.h"
#include "engine/scene/visual.h"

namespace orv {

class MeshInstance : public Visual {
  public:
    explicit MeshInstance(std::string name = "MeshInstance", std::shared_ptr<Mesh> m = nullptr);

    std::shared_ptr<Mesh> mesh;
    std::shared_ptr<Material> material_override;  // whole instance
    ShadowCasting shadow_casting = ShadowCasting::On;

    void set_surface_override(size_t surface, std::shared_ptr<Material> m);
    // Null when the surface has no override of its own.
    const std::shared_ptr<Material>& surface_override(size_t surface) const;
    void clear_surface_overrides() { surface_overrides_.clear(); }

    // What surface i is drawn with (null when nothing gives a material).
    const std::shared_ptr<Material>& active_material(size_t surface) const;

    // The mesh's box in world space (empty without a mesh).
    Aabb world_aabb() const;

  private:
    std::vector<std::shared_ptr<Material>> surface_overrides_;
};

}  // namespace orv
