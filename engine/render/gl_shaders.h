// GLSL sources of the GL backend. One text serves GLES 3.0 and desktop GL 3.3 core: only
// the first lines (version and precision) differ. Surface programs are specialised by a
// feature mask (which maps a material uses, triplanar projection, lighting), so a plain
// coloured box pays for none of the texture work.
#pragma once

#include <cstdint>
#include <string>

namespace orv {

class ShaderMaterial;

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
    FEAT_TRANSPARENT = 1u << 12,
    FEAT_TRI_AXIS = 1u << 13,  // triplanar on faces along world axes: one plane, one fetch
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
std::string surface_vertex_source(uint32_t features, const ShaderMaterial* custom);
std::string surface_fragment_source(uint32_t features, const ShaderMaterial* custom);
std::string depth_vertex_source();
std::string depth_fragment_source();
std::string sky_vertex_source();
std::string sky_fragment_source(uint32_t features);  // FEAT_FOG, FEAT_DEBAND
std::string blit_vertex_source();
std::string blit_fragment_source();

}  // namespace orv
