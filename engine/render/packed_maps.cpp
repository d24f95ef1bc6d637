#include "engine/render/packed_maps.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "engine/material/texture.h"

namespace orv {

Vec4 channel_weights(TextureChannel c, const Texture* map) {
    if (map && map->channels() == 1 && c != TextureChannel::Alpha) return Vec4(1, 0, 0, 0);
    switch (c) {
        case TextureChannel::Red:
            return Vec4(1, 0, 0, 0);
        case TextureChannel::Green:
            return Vec4(0, 1, 0, 0);
        case TextureChannel::Blue:
            return Vec4(0, 0, 1, 0);
        case TextureChannel::Alpha:
            return Vec4(0, 0, 0, 1);
        case TextureChannel::Grey:
            return Vec4(1.0f / 3.0f, 1.0f / 3.0f, 1.0f / 3.0f, 0);
    }
    return Vec4(1, 0, 0, 0);
}

bool data_maps_packable(const SurfaceMaterial& m) {
    const Texture* n = m.normal_texture.get();
    const Texture* r = m.roughness_texture.get();
    const Texture* a = m.ao_texture.get();
    if (!m.normal_enabled || !m.ao_enabled || !n || !r || !a) return false;
    // The packed map's smaller levels are made from the maps' own: they need chains.
    if (n->channels() < 3 || !n->has_mipmaps() || n->is_srgb() || r->is_srgb() || a->is_srgb())
        return false;
    for (const Texture* t : {r, a})
        if (t->width() != n->width() || t->height() != n->height() ||
            t->level_count() != n->level_count())
            return false;
    // Triplanar projection makes its own coordinates for every map.
    const auto& uv = m.uv_sets;
    return m.triplanar || (uv.normal == uv.roughness_metallic && uv.normal == uv.ao);
}

namespace {

// One byte of a map's value at texel i: its channels weighted as the material reads them.
uint8_t weighted(const std::vector<uint8_t>& px, int channels, size_t i, const Vec4& w) {
    const uint8_t* p = &px[i * size_t(channels)];
    float v = 0.0f;
    for (int c = 0; c < channels; ++c) v += w[c] * float(p[c]);
    // A map without alpha reads it as opaque.
    if (channels < 4) v += w[3] * 255.0f;
    return uint8_t(std::clamp(std::lround(v), 0l, 255l));
}

uint8_t signed_byte(float v) {
    return uint8_t(std::clamp(std::lround((v * 0.5f + 0.5f) * 255.0f), 0l, 255l));
}

// Every level of the packed map from the same level of the three. The normal is made unit
// length first (a smaller level averages normals into shorter ones), so that the z the
// program works out from x and y gives the direction the map holds.
bool pack_levels(const Texture& n, const Texture& r, const Vec4& rw, const Texture& a,
                 const Vec4& aw, std::vector<TextureLevel>& out) {
    out.resize(n.level_count());
    const int nc = n.channels();
    for (size_t l = 0; l < out.size(); ++l) {
        const TextureLevel& nl = n.level(l);
        const std::vector<uint8_t>& rp = r.level(l).pixels;
        const std::vector<uint8_t>& ap = a.level(l).pixels;
        const size_t count = size_t(nl.width) * size_t(nl.height);
        if (nl.pixels.size() != count * size_t(nc) || rp.size() != count * size_t(r.channels()) ||
            ap.size() != count * size_t(a.channels()))
            return false;
        TextureLevel& o = out[l];
        o.width = nl.width;
        o.height = nl.height;
        o.pixels.resize(count * 4);
        for (size_t i = 0; i < count; ++i) {
            const uint8_t* np = &nl.pixels[i * size_t(nc)];
            Vec3 v = Vec3(np[0], np[1], np[2]) * (2.0f / 255.0f) - 1.0f;
            // As the program reads the map: a normal never turns below the surface.
            v.z = std::max(v.z, 0.001f);
            v = glm::normalize(v);
            uint8_t* px = &o.pixels[i * 4];
            px[0] = signed_byte(v.x);
            px[1] = signed_byte(v.y);
            px[2] = weighted(rp, r.channels(), i, rw);
            px[3] = weighted(ap, a.channels(), i, aw);
        }
    }
    return true;
}

}  // namespace

std::shared_ptr<Texture> pack_data_maps(const SurfaceMaterial& m) {
    if (!data_maps_packable(m)) return nullptr;
    std::shared_ptr<const Texture> n = m.normal_texture, r = m.roughness_texture, a = m.ao_texture;
    const Vec4 rw = channel_weights(m.roughness_channel, r.get());
    const Vec4 aw = channel_weights(m.ao_channel, a.get());
    std::vector<TextureLevel> levels;
    if (!pack_levels(*n, *r, rw, *a, aw, levels)) return nullptr;
    auto packed = Texture::create_levels(std::move(levels), 4, false, n->path() + " (packed)");
    if (!packed) return nullptr;
    std::weak_ptr<const Texture> wn = n, wr = r, wa = a;
    packed->set_levels_source([wn, wr, wa, rw, aw](std::vector<TextureLevel>& out) {
        auto sn = wn.lock();
        auto sr = wr.lock();
        auto sa = wa.lock();
        return sn && sr && sa && pack_levels(*sn, *sr, rw, *sa, aw, out);
    });
    return packed;
}

}  // namespace orv
