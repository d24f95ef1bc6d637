// The GL backend's own state, shared by its two halves: gl_resources.cpp (GPU copies of
// meshes, textures and batches, programs, targets, their caches and their release) and
// gl_renderer.cpp (the frame: passes and their GL state). Not for use outside the backend.
#pragma once

#include <map>
#include <memory>
#include <string>
#include <tuple>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

#include "engine/render/draw_plan.h"
#include "engine/render/frame_prep.h"
#include "engine/render/gl/gl_api.h"
#include "engine/render/gl/gl_shaders.h"
#include "engine/scene/camera.h"
#include "engine/scene/gather.h"

namespace orv {

class FrameCounters;
class InstancedBatch;
class SurfaceMaterial;
class Texture;

struct Program {
    GLuint id = 0;
    GLint base = -1, albedo = -1, pbr = -1, emission = -1, ao = -1, rough_mask = -1,
          metal_mask = -1, ao_mask = -1, uv_scale = -1, uv_offset = -1, light_vp = -1;
    GLint frame = -1;                                   // u_frame, the frame's values
    mutable uint64_t frame_serial = 0;                  // which frame's values it holds
    std::vector<std::pair<std::string, GLint>> params;  // custom program parameters
    std::vector<std::pair<std::string, int>> param_units;
};

struct SurfaceGpu {
    GLuint vao = 0, vbo = 0, ibo = 0;
    // The instances of the draw at hand, copied here before each draw so that the vertex
    // array's attribute bindings never change once it has drawn (see feed_instances).
    GLuint instances = 0;
    size_t instance_bytes = 0;
    GLsizei count = 0;  // indices, or vertices without indices
    bool indexed = false;
    size_t triangles = 0;
};

struct MeshGpu {
    uint64_t revision = ~0ull;
    std::vector<SurfaceGpu> surfaces;
    int64_t last_used = 0;
};

struct TextureGpu {
    GLuint id = 0;  // 0: refused (drawn as white)
    int64_t last_used = 0;
    // The texture let its pixels go after the upload: this copy is the only one held, so it
    // stays for as long as the texture lives.
    std::weak_ptr<const Texture> source;
    bool only_copy = false;
};

// A material's normal, roughness and occlusion maps packed into one (see packed_maps.h), by
// the maps it was made of.
struct PackedMapsKey {
    uint64_t normal = 0, rough = 0, ao = 0;
    int rough_channel = 0, ao_channel = 0;
    bool operator<(const PackedMapsKey& o) const {
        return std::tie(normal, rough, ao, rough_channel, ao_channel) <
               std::tie(o.normal, o.rough, o.ao, o.rough_channel, o.ao_channel);
    }
};
struct PackedMaps {
    std::shared_ptr<Texture> packed;  // null: they could not be packed
    std::weak_ptr<const Texture> normal, rough, ao;
    int64_t last_used = 0;
};

struct BatchGpu {
    GLuint vbo = 0;
    uint64_t revision = ~0ull;
    size_t capacity = 0;
    int64_t last_used = 0;
};

struct Targets {
    IVec2 size{0, 0};
    int samples = 0;
    GLuint fbo = 0, color_tex = 0, depth_rb = 0;          // single-sample scene target
    GLuint ms_fbo = 0, ms_color_rb = 0, ms_depth_rb = 0;  // multisampled scene target
};

struct CustomProgram {
    uint64_t revision = ~0ull;  // the material's program revision
    ShaderKey key;
    Program program;
};

struct GlState {
    VisibleSet set;
    // What a hidden frame draws through while the tree has no camera yet (see draw()).
    Camera stand_in_camera{"StandInCamera"};
    DrawPlanner planner;
    PreparedFrame frame_prep;
    AmbientCache ambient;

    std::unordered_map<ShaderKey, Program, ShaderKeyHash> surface_programs;
    // By material id, then by key: one material drawn with and without the fade or the
    // shadow keeps a program for each rather than building one over the other.
    std::unordered_map<uint64_t, std::unordered_map<ShaderKey, CustomProgram, ShaderKeyHash>>
        custom_programs;
    std::unordered_map<ShaderKey, Program, ShaderKeyHash> sky_programs;
    Program depth_program;
    Program blit_program;

    std::unordered_map<uint64_t, MeshGpu> meshes;
    std::unordered_map<uint64_t, TextureGpu> textures;
    std::unordered_map<const InstancedBatch*, BatchGpu> batches;
    std::map<PackedMapsKey, PackedMaps> packed_maps;
    std::shared_ptr<Texture> flat_packed;  // stands in for maps that could not be packed
    bool pack_maps = true;                 // read packable maps as one (off: each on its own)
    // See GlRenderer::set_flush_triangles.
    int64_t flush_triangles = 0;
    // Bytes of texture pixels let go since the freed memory was last handed back, and
    // whether anything else (a program build, a dropped copy) freed memory since then.
    size_t released_bytes = 0;
    bool trim_due = false;

    GLuint instance_vbo = 0;
    size_t instance_capacity = 0;
    std::string header;       // first lines of every program
    FrameBlock frame_values;  // this frame's values, set on each program as it is used
    uint64_t frame_serial = 0;
    GLuint empty_vao = 0;
    GLuint white_tex = 0;
    GLuint samplers[4] = {0, 0, 0, 0};   // by TextureFilter, repeating
    GLuint wrap_samplers[4][3][3] = {};  // by filter and wrap modes, made when first used
    GLuint data_samplers[3][3] = {};     // material data maps, by wrap modes (data_sampler_for)
    GLuint shadow_cmp_sampler = 0, shadow_raw_sampler = 0;
    bool anisotropic = false;
    float max_aniso = 1.0f;
    int max_texture_size = 2048;  // GL_MAX_TEXTURE_SIZE, the least every GLES 3 has
    int max_samples = 0;

    GLuint atlas_tex = 0, atlas_fbo = 0, dummy_depth = 0;
    int atlas_size = 0;
    bool atlas_16 = true;

    Targets targets;
    IVec2 last_scene_size{0, 0};

    // End of the last frame's GL work. Drivers without a blocking swap (offscreen
    // surfaces, software rasterisers) would otherwise queue frame after frame and stall
    // for seconds on one of them; a frame waits for the one before it instead.
    GLsync last_frame_done = nullptr;

    FrameCounters* counters = nullptr;  // the renderer's, for the passes
    int64_t frame = 0;
    double cpu_ms = 0.0;
    int64_t shadow_draws = 0;
    // While the view is covered: the clock time after which no further program is built this
    // frame (the draws that need one wait for a later frame); 0 when there is no limit.
    double build_deadline = 0.0;
    int builds_this_frame = 0;  // programs built this frame: the first one always is
    // A hidden frame took far longer than its budget: the driver's own shader cache is
    // empty, there are too few hidden frames to spread the work over, and the rest is better
    // built beneath the boot screen than in the first frame after it. No budget from then on.
    bool slow_builds = false;
    // Draws already made beneath the cover: what a draw gets the GL to make (the program and
    // its variants for the bound textures, the vertex layout and the pass state) is made by
    // its first one, so later hidden frames leave it out and cost only what is new in them.
    // Forgotten once the view shows.
    struct CoveredDraw {
        GLuint program;  // 0: the surface was drawn at all (see draw_colour)
        uint64_t material, mesh;
        uint32_t surface;
        uint8_t state;  // two-sided, a batch's own buffer, blended, no depth writes
        bool operator==(const CoveredDraw& o) const {
            return program == o.program && material == o.material && mesh == o.mesh &&
                   surface == o.surface && state == o.state;
        }
    };
    struct CoveredDrawHash {
        size_t operator()(const CoveredDraw& d) const {
            uint64_t h = d.material * 0x9e3779b97f4a7c15ull;
            h ^= d.mesh + 0x632be59bd9b4e019ull + (h << 6) + (h >> 2);
            h ^= (uint64_t(d.program) << 40 | uint64_t(d.surface) << 8 | d.state) *
                 0xff51afd7ed558ccdull;
            return size_t(h);
        }
    };
    bool covered = false;
    int fresh_draws_this_frame = 0;  // surfaces drawn beneath the cover for the first time
    int shown_rows = 1;              // the height of the 3D picture once the view shows
    std::unordered_set<CoveredDraw, CoveredDrawHash> covered_draws;
    bool failed = false;         // a built-in program did not compile
    bool warned_camera = false;  // a camera that cannot be drawn from said so once
    bool warned_wait = false;    // a frame the GPU did not finish in time said so once
};

// ---- gl_resources.cpp ----------------------------------------------------------------------

// Reports (and clears) GL errors raised since the last check, naming what was being done, so
// a failure is told where it happens and not by whatever checks next.
bool gl_ok(const std::string& what);
// The programs, buffers, textures and samplers every frame uses; false when a built-in
// program does not compile.
bool create_resources(GlState& s, bool values_as_inputs, bool gles);
void release_all(GlState& s);

GLuint texture_for(GlState& s, const Texture* t);  // white for none (or a refused one)
// The sampler of a filter and wrap modes in u and v.
GLuint sampler_for(GlState& s, TextureFilter filter, TextureWrap u, TextureWrap v);
// The sampler of a material's data maps (normal, roughness, metallic, occlusion) with a mip
// chain: bilinear from the nearest level.
GLuint data_sampler_for(GlState& s, TextureWrap u, TextureWrap v);
MeshGpu& mesh_for(GlState& s, const Mesh& mesh);
// The material's packed normal, roughness and occlusion map, made the first time it is asked
// for (the three maps then let their own pixels go); a flat stand-in when they cannot be packed.
const Texture* packed_maps_for(GlState& s, const SurfaceMaterial& m);
void sweep_packed_maps(GlState& s, int64_t unused_since);
GLuint batch_buffer(GlState& s, const InstancedBatch& b);
// Drops GPU copies nobody drew for a while (their owners are most likely gone), but not a
// texture's only copy while the texture lives; hands memory freed by released pixels back
// to the system.
void sweep(GlState& s);

const Program* surface_program(GlState& s, const ShaderKey& key);
const Program* custom_program(GlState& s, const ShaderMaterial& m, const ShaderKey& key);
const Program* sky_program(GlState& s, const ShaderKey& key);
// Makes p current, with this frame's values.
void use_program(const GlState& s, const Program& p);

void ensure_atlas(GlState& s, int size, bool b16);
void ensure_targets(GlState& s, IVec2 size, int samples);
// This frame's loose instances into the shared instance buffer.
void upload_instances(GlState& s, const std::vector<InstanceData>& instances);

}  // namespace orv
