// Packed normal, roughness and occlusion maps: made once per set of maps, kept while drawn.

#include "engine/material/material.h"
#include "engine/material/texture.h"
#include "engine/render/gl/gl_state.h"
#include "engine/render/packed_maps.h"

namespace orv {

const Texture* packed_maps_for(GlState& s, const SurfaceMaterial& m) {
    PackedMapsKey key;
    if (m.normal_texture) key.normal = m.normal_texture->id();
    if (m.roughness_texture) key.rough = m.roughness_texture->id();
    if (m.ao_texture) key.ao = m.ao_texture->id();
    key.rough_channel = int(m.roughness_channel);
    key.ao_channel = int(m.ao_channel);
    auto it = s.packed_maps.find(key);
    if (it == s.packed_maps.end()) {
        PackedMaps p;
        p.packed = pack_data_maps(m);
        p.normal = m.normal_texture;
        p.rough = m.roughness_texture;
        p.ao = m.ao_texture;
        // Drawn through the packed map from now on, the three need not hold their pixels.
        if (p.packed)
            for (const auto& t : {m.normal_texture, m.roughness_texture, m.ao_texture})
                s.released_bytes += t->release_pixels();
        it = s.packed_maps.emplace(key, std::move(p)).first;
    }
    it->second.last_used = s.frame;
    if (it->second.packed) return it->second.packed.get();
    if (!s.flat_packed) {
        // A flat normal, the material's own roughness and no occlusion.
        s.flat_packed = Texture::create(1, 1, 4, {128, 128, 255, 255}, false);
    }
    return s.flat_packed.get();
}

void sweep_packed_maps(GlState& s, int64_t unused_since) {
    for (auto it = s.packed_maps.begin(); it != s.packed_maps.end();) {
        const PackedMaps& p = it->second;
        // Ids are not reused, but a map that went away leaves its entry nobody can ask for.
        bool gone = p.normal.expired() || p.rough.expired() || p.ao.expired();
        if (gone || p.last_used < unused_since)
            it = s.packed_maps.erase(it);
        else
            ++it;
    }
}

}  // namespace orv
