/*
 * Gives each material its identity, copies materials, and tells which surface materials look alike
 * apart from their base colour. Ids come from one atomic counter, and the copy constructor takes a
 * fresh one, so duplicate() yields equal looks under a new identity. same_but_albedo compares
 * through look_fields, while hash_but_albedo lists the same fields by hand; the two must change
 * together, since materials that compare equal must also hash equal.
 */
#include "engine/material/material.h"

#include <atomic>
#include <cstring>
#include <functional>
#include <tuple>

namespace orv {

namespace {
// Starts at 1, so the first material does not get id 0; atomic, so materials built on different
// threads still get distinct ids.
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

// The defaulted copy constructor runs Material's, which draws the new id; textures are shared
// through their pointers.
std::shared_ptr<Material> SurfaceMaterial::duplicate() const {
    return std::make_shared<SurfaceMaterial>(*this);
}

namespace {

// Every field but albedo and name, in one place for the comparison and the hash. A field
// added to SurfaceMaterial must be added here too, or two materials that look different
// would be drawn as one: the size check below fails to remind whoever adds one.
auto look_fields(const SurfaceMaterial& m) {
    return std::tie(m.transparent, m.both_faces, m.no_depth_write, m.cast_shadows,
                    m.render_priority, m.albedo_texture, m.normal_enabled, m.normal_texture,
                    m.normal_strength, m.roughness, m.roughness_texture, m.roughness_channel,
                    m.metallic, m.metallic_texture, m.metallic_channel, m.specular,
                    m.emission_enabled, m.emission, m.emission_energy, m.emission_texture,
                    m.ao_enabled, m.ao_texture, m.ao_channel, m.ao_light_affect, m.triplanar,
                    m.uv_scale, m.uv_offset, m.triplanar_sharpness, m.filter, m.wrap_u, m.wrap_v,
                    m.uv_sets.albedo, m.uv_sets.normal, m.uv_sets.roughness_metallic, m.uv_sets.ao,
                    m.uv_sets.emission, m.unlit);
}
#if defined(__x86_64__) && defined(__GLIBCXX__)
// Limited to this platform and library because the size depends on the layout of std::string and
// std::shared_ptr.
static_assert(sizeof(SurfaceMaterial) == 320,
              "a SurfaceMaterial field was added: add it to look_fields");
#endif

void mix(size_t& h, size_t v) {
    h ^= v + 0x9e3779b97f4a7c15ull + (h << 6) + (h >> 2);
}
size_t hash_of(float f) {
    if (f == 0.0f) return 0;  // -0 equals 0
    uint32_t bits;
    std::memcpy(&bits, &f, sizeof bits);
    return bits;
}

}  // namespace

bool same_but_albedo(const SurfaceMaterial& a, const SurfaceMaterial& b) {
    if (look_fields(a) != look_fields(b)) return false;
    // look_fields already compared transparent, so a's flag speaks for both here.
    if (a.transparent) return a.albedo.a == b.albedo.a;
    return true;
}

size_t hash_but_albedo(const SurfaceMaterial& m) {
    size_t h = 0;
    mix(h, size_t(m.transparent) | size_t(m.both_faces) << 1 | size_t(m.no_depth_write) << 2 |
               size_t(m.cast_shadows) << 3 | size_t(m.normal_enabled) << 4 |
               size_t(m.emission_enabled) << 5 | size_t(m.ao_enabled) << 6 |
               size_t(m.triplanar) << 7 | size_t(m.unlit) << 8);
    mix(h, size_t(m.render_priority));
    // Textures count by address, as shared_ptr equality does in look_fields: two separately loaded
    // objects with identical pixels differ.
    for (const Texture* t :
         {m.albedo_texture.get(), m.normal_texture.get(), m.roughness_texture.get(),
          m.metallic_texture.get(), m.emission_texture.get(), m.ao_texture.get()})
        mix(h, std::hash<const Texture*>()(t));
    for (float f : {m.normal_strength, m.roughness, m.metallic, m.specular, m.emission.r,
                    m.emission.g, m.emission.b, m.emission.a, m.emission_energy, m.ao_light_affect,
                    m.uv_scale.x, m.uv_scale.y, m.uv_scale.z, m.uv_offset.x, m.uv_offset.y,
                    m.uv_offset.z, m.triplanar_sharpness})
        mix(h, hash_of(f));
    // Channels run from 0 to 4 and get four bits each: roughness Blue (2) and metallic Green (1)
    // contribute 2 | 16 = 18.
    mix(h, size_t(m.roughness_channel) | size_t(m.metallic_channel) << 4 |
               size_t(m.ao_channel) << 8 | size_t(m.filter) << 12 | size_t(m.wrap_u) << 16 |
               size_t(m.wrap_v) << 18);
    mix(h, size_t(m.uv_sets.albedo) | size_t(m.uv_sets.normal) << 2 |
               size_t(m.uv_sets.roughness_metallic) << 4 | size_t(m.uv_sets.ao) << 6 |
               size_t(m.uv_sets.emission) << 8);
    // Opaque materials with alpha 1 and 0.5 compare equal, so alpha may enter the hash only when
    // transparent.
    if (m.transparent) mix(h, hash_of(m.albedo.a));
    return h;
}

}  // namespace orv
