// Materials: what a surface looks like, independent of any renderer.
//
// Material is the common base: the render state every kind shares (blending, culling,
// depth writes, shadow casting, draw priority) and duplicate(), which makes an independent
// copy. Shared materials are never changed in place: a caller that wants a variation
// duplicates and changes the copy (textures stay shared; they never change).
//
// SurfaceMaterial is the physically based material with its parameters as plain fields;
// every field's initial value is the default the game relies on (white, roughness 1,
// metallic 0, specular 0.5, no emission, casting shadows):
//
//   auto m = std::make_shared<SurfaceMaterial>();
//   m->albedo = Color(0.62f, 0.1f, 0.09f);
//   m->roughness = 0.25f;
//   auto glossy = m->duplicate_as<SurfaceMaterial>();  glossy->roughness = 0.1f;
//
// ShaderMaterial (shader_material.h) carries a custom surface program instead.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "engine/core/math.h"
#include "engine/material/color.h"
#include "engine/material/texture.h"

namespace orv {

enum class MaterialKind { Surface, Shader };

// Which channel of a texture a single-value map (roughness, metallic, occlusion) reads;
// Grey is the mean of red, green and blue.
enum class TextureChannel { Red, Green, Blue, Alpha, Grey };

class Material {
  public:
    virtual ~Material() = default;

    MaterialKind kind() const { return kind_; }
    uint64_t id() const { return id_; }  // new for every object, copies included

    // A fully independent copy (textures shared).
    virtual std::shared_ptr<Material> duplicate() const = 0;
    template <class T>
    std::shared_ptr<T> duplicate_as() const {
        return std::static_pointer_cast<T>(duplicate());
    }

    std::string name;
    bool transparent = false;  // alpha blending, drawn after opaque surfaces
    bool both_faces = false;   // no back-face culling
    bool no_depth_write = false;
    bool cast_shadows = true;
    int render_priority = 0;  // among transparent surfaces, higher draws later

  protected:
    explicit Material(MaterialKind kind);
    Material(const Material& o);
    Material& operator=(const Material&) = delete;

  private:
    MaterialKind kind_;
    uint64_t id_;
};

class SurfaceMaterial : public Material {
  public:
    SurfaceMaterial() : Material(MaterialKind::Surface) {}
    explicit SurfaceMaterial(std::string material_name) : SurfaceMaterial() {
        name = std::move(material_name);
    }
    SurfaceMaterial(const SurfaceMaterial&) = default;
    std::shared_ptr<Material> duplicate() const override;

    // Base colour (sRGB, alpha is the opacity when transparent) times the texture.
    Color albedo{1.0f, 1.0f, 1.0f, 1.0f};
    std::shared_ptr<Texture> albedo_texture;

    // Tangent-space normal map.
    bool normal_enabled = false;
    std::shared_ptr<Texture> normal_texture;
    float normal_strength = 1.0f;

    // The texture's value, when there is one, multiplies the plain value.
    float roughness = 1.0f;
    std::shared_ptr<Texture> roughness_texture;
    TextureChannel roughness_channel = TextureChannel::Red;

    float metallic = 0.0f;
    std::shared_ptr<Texture> metallic_texture;
    TextureChannel metallic_channel = TextureChannel::Red;

    float specular = 0.5f;  // 0.5 is the neutral reflectance of non-metals

    bool emission_enabled = false;
    Color emission{0.0f, 0.0f, 0.0f, 1.0f};  // sRGB; alpha unused
    float emission_energy = 1.0f;
    std::shared_ptr<Texture> emission_texture;

    // Ambient occlusion; light_affect is how much it also darkens direct light (0: only
    // ambient light, 1: all light).
    bool ao_enabled = false;
    std::shared_ptr<Texture> ao_texture;
    TextureChannel ao_channel = TextureChannel::Red;
    float ao_light_affect = 0.0f;

    // World-space triplanar projection: texture coordinates come from world positions
    // times uv_scale plus uv_offset, blended over the three axis planes by the normal,
    // so the pattern ignores the object's own placement and scale. Without triplanar,
    // uv_scale and uv_offset apply to the mesh's uvs (xy only).
    bool triplanar = false;
    Vec3 uv_scale{1.0f};
    Vec3 uv_offset{0.0f};
    float triplanar_sharpness = 1.0f;  // exponent on the normal weights

    TextureFilter filter = TextureFilter::LinearMipmap;
    // What lies outside 0..1 in u and v (a file's sampler; the game's own maps repeat).
    TextureWrap wrap_u = TextureWrap::Repeat;
    TextureWrap wrap_v = TextureWrap::Repeat;
    // Which texture coordinate set (0: uvs, 1: uvs2) each map reads.
    struct UvSets {
        int albedo = 0, normal = 0, roughness_metallic = 0, ao = 0, emission = 0;
    } uv_sets;

    bool unlit = false;  // colour and emission only: no lighting, no shadows received
};

// Whether a and b draw alike but for their base colour (and, when both are opaque, its
// alpha): every other parameter, texture and render switch equal. The name does not count.
// A renderer draws such surfaces together, with the colour per instance.
bool same_but_albedo(const SurfaceMaterial& a, const SurfaceMaterial& b);
// A hash of exactly what same_but_albedo compares.
size_t hash_but_albedo(const SurfaceMaterial& m);

}  // namespace orv
