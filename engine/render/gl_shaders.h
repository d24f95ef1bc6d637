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

enum SurfaceFeature : uint32_t {
    FEAT_ALBEDO_MAP = 1u << 0,
    FEAT_NORMAL_MAP = 1u << 1,
    FEAT_ROUGH_MAP = 1u << 2,
    FEAT_METAL_MAP = 1u << 3,
    FEAT_AO_MAP = 1u << 4,
    FEAT_EMISSION_MAP = 1u << 5,
    FEAT_TRIPLANAR = 1u << 6,
    FEAT_UNLIT = 1u << 7,
    FEAT_CUSTOM = 1u << 8,     // a ShaderMaterial's bodies
    FEAT_SHADOWS = 1u << 9,    // receives the cascaded shadow
    FEAT_FOG = 1u << 10,
    FEAT_DEBAND = 1u << 11,
    FEAT_FLAT_FACES = 1u << 12,  // one normal per triangle: normal and ambient per triangle
    FEAT_TRI_AXIS = 1u << 13,  // triplanar on faces along world axes: one plane, one fetch

    // The frame's look, compiled in rather than tested per pixel: software rasterisers run
    // both sides of every branch under a mask, so a switch read from a uniform costs as much
    // as doing both.
    FEAT_SHADOW_SOFT = 1u << 14,     // four filter taps (blur or light size), else one
    FEAT_SHADOW_BLOCKER = 1u << 15,  // penumbra widens with the blocker distance
    FEAT_SHADOW_BLEND = 1u << 16,    // fade between cascades
    FEAT_CASCADES_2 = 1u << 17,
    FEAT_CASCADES_4 = 1u << 18,      // neither: one cascade
    FEAT_TONE_FILMIC = 1u << 19,
    FEAT_TONE_ACES = 1u << 20,       // neither: linear, clamped
    FEAT_ADJUST = 1u << 21,          // brightness, contrast, saturation
    FEAT_SKY_PROCEDURAL = 1u << 22,
    FEAT_SKY_PANORAMA = 1u << 23,    // neither: the background colour
    FEAT_SKY_SUN = 1u << 24,         // the sun's disc and glow in the procedural sky
    FEAT_AERIAL = 1u << 25,          // fog takes the sky's colour behind a surface
    // Bits 26..28: the number of directional lights (0..4), so the light loop unrolls.
    FEAT_SKY_FADE = 1u << 29,        // far surfaces dissolve into the sky (per draw)
    FEAT_METALLIC = 1u << 30,        // tinted reflections: colour Fresnel terms
    FEAT_BOTH_FACES = 1u << 31,      // back faces show (and shade with the flipped normal)
};
constexpr int FEAT_LIGHTS_SHIFT = 26;
constexpr uint32_t FEAT_LIGHTS_BITS = 7u << FEAT_LIGHTS_SHIFT;

// Every bit that only matters to surfaces that receive the shadow.
constexpr uint32_t FEAT_SHADOW_BITS = FEAT_SHADOWS | FEAT_SHADOW_SOFT | FEAT_SHADOW_BLOCKER |
                                      FEAT_SHADOW_BLEND | FEAT_CASCADES_2 | FEAT_CASCADES_4;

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
// the frame's values as flat inputs (define VALUES_AS_INPUTS after the header). The largest
// program then has 27 inputs, which fit in 32 slots of four even where the GL packs none
// together. Without them it has 13, within the 15 every GLES 3 has.
constexpr int VALUES_AS_INPUTS_MIN_COMPONENTS = 128;
std::string surface_vertex_source(uint32_t features, const ShaderMaterial* custom);
std::string surface_fragment_source(uint32_t features, const ShaderMaterial* custom);
std::string depth_vertex_source();
std::string depth_fragment_source();
std::string sky_vertex_source();
std::string sky_fragment_source(uint32_t features);  // the frame's bits but the shadow's
std::string blit_vertex_source();
std::string blit_fragment_source();

}  // namespace orv
