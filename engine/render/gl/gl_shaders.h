// GLSL sources of the GL backend. One text serves GLES 3.0 and desktop GL 3.3 core: only
// the first lines (version and precision) differ. Surface programs are specialised by a
// feature mask (which maps a material uses, triplanar projection, lighting), so a plain
// coloured box pays for none of the texture work.
#pragma once

#include <cstdint>
#include <string>

#include "engine/core/transform.h"

namespace orv {

class ShaderMaterial;

// The values every program reads each frame, in the order of the shaders' u_frame array of
// vec4 (every member a vec4 or mat4, so the struct packs like that array). A plain uniform
// array set per program, not a uniform block: software rasterisers read block members
// through per-pixel gathers but plain uniforms as one value.
struct FrameBlock {
    Mat4 view_proj;
    Mat4 inv_view_proj;
    Mat4 shadow_mat[4];
    Vec4 camera_pos;
    Vec4 camera_fwd;
    Vec4 light_dir[4];
    Vec4 light_color[4];
    Vec4 counts;
    Vec4 split_far;
    Vec4 texel_world;
    Vec4 depth_range;
    Vec4 atlas_rect[4];
    Vec4 shadow;
    Vec4 shadow2;
    Vec4 sh[9];
    Vec4 fog;
    Vec4 fog_color;
    Vec4 sky_top;
    Vec4 sky_horizon;
    Vec4 ground_bottom;
    Vec4 ground_horizon;
    Vec4 sun_dir;
    Vec4 sun_color;
    Vec4 sky_mode;
    Vec4 background;
    Vec4 tone;
    Vec4 adjust;
};
constexpr int FRAME_VEC4S = int(sizeof(FrameBlock) / sizeof(Vec4));
static_assert(sizeof(FrameBlock) % sizeof(Vec4) == 0, "the frame values are whole vec4s");

// Every switch a surface program is compiled with, in one table: name, bit, the GLSL define
// it turns on (none: read by other defines), and its scope: what decides it. Material: the
// material's fields; Frame: the frame's look, compiled in rather than tested per pixel
// (software rasterisers run both sides of every branch under a mask, so a switch read from
// a uniform costs as much as doing both); Draw: the draw itself (its faces, its reach).
// Frame features marked lit reach only lit materials. VERTEX_COLORS: the surface's colours
// multiply the base colour; the *_UV2 rows: that map reads the second uv set (PBR: the
// roughness and metallic maps). Adding a feature is one row here, plus the code that
// decides it and the GLSL that reads it.
#define ORV_SURFACE_FEATURES(X)                                                                  \
    X(ALBEDO_MAP, 0, "ALBEDO_MAP", Material, false)                                              \
    X(NORMAL_MAP, 1, "NORMAL_MAP", Material, false)                                              \
    X(ROUGH_MAP, 2, "ROUGH_MAP", Material, false)                                                \
    X(METAL_MAP, 3, "METAL_MAP", Material, false)                                                \
    X(AO_MAP, 4, "AO_MAP", Material, false)                                                      \
    X(EMISSION_MAP, 5, "EMISSION_MAP", Material, false)                                          \
    X(TRIPLANAR, 6, "TRIPLANAR", Material, false)                                                \
    X(UNLIT, 7, "UNLIT", Material, false)                                                        \
    X(CUSTOM, 8, "CUSTOM", Material, false)          /* a ShaderMaterial's bodies */             \
    X(METALLIC, 9, "METALLIC", Material, false)      /* tinted reflections: colour Fresnel */    \
    X(BOTH_FACES, 10, "BOTH_FACES", Material, false) /* back faces show, flipped normal */       \
    X(FLAT_FACES, 11, "FLAT_FACES", Draw, false)     /* one normal per triangle */               \
    X(TRI_AXIS, 12, "TRI_AXIS", Draw, false)         /* triplanar on axis faces: one plane */    \
    X(SHADOWS, 13, "SHADOWS", Frame, true)           /* receives the cascaded shadow */          \
    X(SHADOW_SOFT, 14, "SHADOW_SOFT", Frame, true)   /* four taps (blur, light size), else 1 */  \
    X(SHADOW_BLOCKER, 15, "SHADOW_BLOCKER", Frame, true) /* penumbra widens with distance */     \
    X(SHADOW_BLEND, 16, "SHADOW_BLEND", Frame, true)     /* fade between cascades */             \
    X(CASCADES_2, 17, nullptr, Frame, true)              /* neither: one cascade (CASCADES n) */ \
    X(CASCADES_4, 18, nullptr, Frame, true)                                                      \
    X(VERTEX_COLORS, 29, "VERTEX_COLORS", Draw, false)                                           \
    X(ALBEDO_UV2, 30, "ALBEDO_UV2", Material, false)                                             \
    X(NORMAL_UV2, 31, "NORMAL_UV2", Material, false)                                             \
    X(PBR_UV2, 32, "PBR_UV2", Material, false)                                                   \
    X(AO_UV2, 33, "AO_UV2", Material, false)                                                     \
    X(EMISSION_UV2, 34, "EMISSION_UV2", Material, false)                                         \
    X(ANISO, 35, "ANISO", Material, false) /* the colour map filtered along its footprint */     \
    X(PACKED_MAPS, 36, "PACKED_MAPS", Material, false) /* normal, roughness, occlusion in one */ \
    X(FOG, 19, "FOG", Frame, false)                                                              \
    X(AERIAL, 20, "AERIAL", Frame, false) /* fog takes the sky's colour */                       \
    X(DEBAND, 21, "DEBAND", Frame, false)                                                        \
    X(TONE_FILMIC, 22, "TONE_FILMIC", Frame, false)                                              \
    X(TONE_ACES, 23, "TONE_ACES", Frame, false) /* neither: linear, clamped */                   \
    X(ADJUST, 24, "ADJUST", Frame, false)       /* brightness, contrast, saturation */           \
    X(SKY_PROCEDURAL, 25, "SKY_PROCEDURAL", Frame, false)                                        \
    X(SKY_PANORAMA, 26, "SKY_PANORAMA", Frame, false) /* neither: the background colour */       \
    X(SKY_SUN, 27, "SKY_SUN", Frame, false)           /* the sun's disc in the procedural sky */ \
    X(SKY_FADE, 28, "SKY_FADE", Frame, false)         /* far surfaces dissolve into the sky */

enum class FeatureScope { Material, Frame, Draw };

enum SurfaceFeature : uint64_t {
#define ORV_FEATURE_ENUM(name, bit, define, scope, lit) FEAT_##name = uint64_t(1) << bit,
    ORV_SURFACE_FEATURES(ORV_FEATURE_ENUM)
#undef ORV_FEATURE_ENUM
};

struct FeatureInfo {
    SurfaceFeature bit;
    const char* define;  // null: none of its own
    FeatureScope scope;
    bool lit;  // only lit materials read it
};
constexpr FeatureInfo SURFACE_FEATURES[] = {
#define ORV_FEATURE_INFO(name, bit, define, scope, lit) \
    {FEAT_##name, define, FeatureScope::scope, lit},
    ORV_SURFACE_FEATURES(ORV_FEATURE_INFO)
#undef ORV_FEATURE_INFO
};

constexpr uint64_t features_in(FeatureScope scope) {
    uint64_t m = 0;
    for (const FeatureInfo& f : SURFACE_FEATURES)
        if (f.scope == scope) m |= f.bit;
    return m;
}
constexpr uint64_t lit_features() {
    uint64_t m = 0;
    for (const FeatureInfo& f : SURFACE_FEATURES)
        if (f.lit) m |= f.bit;
    return m;
}
// Every map that reads the second uv set: the programs with any of them take that set.
constexpr uint64_t FEAT_UV2_BITS =
    FEAT_ALBEDO_UV2 | FEAT_NORMAL_UV2 | FEAT_PBR_UV2 | FEAT_AO_UV2 | FEAT_EMISSION_UV2;
constexpr uint64_t FEAT_MATERIAL_BITS = features_in(FeatureScope::Material);
constexpr uint64_t FEAT_FRAME_BITS = features_in(FeatureScope::Frame);
constexpr uint64_t FEAT_DRAW_BITS = features_in(FeatureScope::Draw);
// Every bit that only matters to surfaces that receive the shadow.
constexpr uint64_t FEAT_SHADOW_BITS = lit_features();

// What a surface program is compiled for: the feature bits and the number of directional
// lights (so the light loop unrolls). Equal keys share one program.
struct ShaderKey {
    uint64_t bits = 0;
    uint8_t lights = 0;  // 0..4

    bool has(SurfaceFeature f) const { return (bits & f) != 0; }
    ShaderKey& set(SurfaceFeature f, bool on = true) {
        bits = on ? bits | f : bits & ~uint64_t(f);
        return *this;
    }
    ShaderKey with_only(uint64_t mask) const { return ShaderKey{bits & mask, lights}; }
    bool operator==(const ShaderKey& o) const { return bits == o.bits && lights == o.lights; }
};
struct ShaderKeyHash {
    size_t operator()(const ShaderKey& k) const {
        // In 64 bits first: size_t is 32 bits wide in the page.
        return size_t((k.bits * 0x9e3779b97f4a7c15ull) ^ (uint64_t(k.lights) << 59));
    }
};

// Texture units: material maps 0..5, the shadow atlas (compare and raw) 6 and 7, the
// panorama 8; custom program textures from 9 on.
enum TextureUnit : int {
    UNIT_ALBEDO = 0,
    UNIT_NORMAL = 1,
    UNIT_ROUGH = 2,
    UNIT_METAL = 3,
    UNIT_AO = 4,
    UNIT_EMISSION = 5,
    UNIT_SHADOW = 6,
    UNIT_SHADOW_RAW = 7,
    UNIT_PANORAMA = 8,
    UNIT_CUSTOM = 9,
};

std::string shader_header(bool gles);  // "#version ..." and precision lines
// Fragment input components a GL needs for surfaces to take the lights, the material's and
// the frame's values as flat inputs (define VALUES_AS_INPUTS after the header). Counted in
// rows of four as the shading language's packing rules place them (the winding sign rides in
// a vec3's fourth column, the two uv sets share a row), the largest program needs 15 rows
// without them, the 15 every GLES 3 has, and 30 with them (seven material and frame rows and
// two per light, four lights at most), within the 32 that 128 components give.
constexpr int VALUES_AS_INPUTS_MIN_COMPONENTS = 128;
std::string surface_vertex_source(const ShaderKey& key, const ShaderMaterial* custom);
std::string surface_fragment_source(const ShaderKey& key, const ShaderMaterial* custom);
std::string depth_vertex_source();
std::string depth_fragment_source();
std::string sky_vertex_source();
std::string sky_fragment_source(const ShaderKey& key);  // the frame's bits but the shadow's
std::string blit_vertex_source();
std::string blit_fragment_source();

}  // namespace orv
