/*
 * Resolves which material each surface of a shared mesh is drawn with and places the mesh's box in
 * the world. Surface overrides sit in an array that grows on demand, so an index past its end just
 * means no override.
 */
#include "engine/scene/mesh_instance.h"

namespace orv {

namespace {
// The lookups return references, so "none" needs an object that outlives the call.
const std::shared_ptr<Material> NO_MATERIAL;
}

MeshInstance::MeshInstance(std::string name, std::shared_ptr<Mesh> m)
    : Visual(std::move(name), VisualKind::MeshInstance), mesh(std::move(m)) {}

void MeshInstance::set_surface_override(size_t surface, std::shared_ptr<Material> m) {
    if (surface >= surface_overrides_.size()) {
        // Clearing a missing slot needs no growth. Setting surface 2 on an empty array makes three
        // slots, with 0 and 1 null.
        if (!m) return;
        surface_overrides_.resize(surface + 1);
    }
    surface_overrides_[surface] = std::move(m);
}

const std::shared_ptr<Material>& MeshInstance::surface_override(size_t surface) const {
    return surface < surface_overrides_.size() ? surface_overrides_[surface] : NO_MATERIAL;
}

const std::shared_ptr<Material>& MeshInstance::active_material(size_t surface) const {
    if (material_override) return material_override;
    const auto& own = surface_override(surface);
    if (own) return own;
    if (mesh && surface < mesh->surface_count()) return mesh->surface_material(surface);
    return NO_MATERIAL;
}

Aabb MeshInstance::world_aabb() const {
    if (!mesh) return Aabb{global_transform().origin, Vec3(0.0f)};
    return transformed_aabb(mesh->aabb(), global_transform());
}

}  // namespace orv
