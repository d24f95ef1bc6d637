#include "engine/material/material.h"

#include <atomic>

namespace orv {

namespace {
std::atomic<uint64_t> next_material_id{1};
}

Material::Material(MaterialKind kind) : kind_(kind), id_(next_material_id.fetch_add(1)) {}

// Everything but the identity is copied.
Material::Material(const Material& o)
    : name(o.name),
      transparent(o.transparent),
      both_faces(o.both_faces),
      no_depth_write(o.no_depth_write),
      cast_shadows(o.cast_shadows),
      render_priority(o.render_priority),
      kind_(o.kind_),
      id_(next_material_id.fetch_add(1)) {}

std::shared_ptr<Material> SurfaceMaterial::duplicate() const {
    return std::make_shared<SurfaceMaterial>(*this);
}

}  // namespace orv
