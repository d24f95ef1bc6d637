/*
 * Draws a scene tree through OpenGL 3.3 or GLES 3. After init, which needs a current GL context,
 * draw gathers what is visible, plans colour and shadow draws into one instance array, uploads it
 * with the frame's values, fills the shadow atlas, draws opaque surfaces, sky and transparent
 * ones, scales the picture to the window if needed and ends with the overlays. Programs, meshes,
 * textures and batches are made on first use and cached in GlState, which the helpers share.
 * MaterialBinder picks and fills the program for a material from its own features and the frame's.
 */
#include "engine/render/gl_renderer.h"

#include <epoxy/gl.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <unordered_map>
#include <vector>

#include "engine/core/clock.h"
#include "engine/core/format.h"
#include "engine/core/log.h"
#include "engine/material/shader_material.h"
#include "engine/render/gl_program.h"
#include "engine/render/draw_plan.h"
#include "engine/render/gl_shaders.h"
#include "engine/render/shadow_cascades.h"
#include "engine/render/sky_model.h"
#include "engine/scene/camera.h"
#include "engine/scene/directional_light.h"
#include "engine/scene/environment.h"
#include "engine/scene/gather.h"
#include "engine/scene/instanced_batch.h"
#include "engine/scene/mesh_instance.h"

namespace orv {

namespace {

constexpr int MAX_LIGHTS = 4;
// With a far distance of 1000 the fade starts 800 units from the camera. draw keeps this distance
// in fog.w and hands it to draw_reach to find the draws that stay short of it.
constexpr float FAR_FADE_START = 0.8f;  // of the far distance: surfaces begin to fade into the sky
constexpr int UNUSED_FRAMES_BEFORE_FREE = 180;  // GPU copies nobody drew for this long go

// Light colours, emission and fog go through here, so the uniforms hold linear values. The alpha
// is dropped.
Vec3 lin3(const Color& c) {
    return Vec3(c.linear());
}

// A linked program with the uniform locations the draws need. A location of -1 means that the
// program has no such uniform; GL ignores a glUniform call on it, so setters can go without a
// test. An id of 0 in a cache records a link that failed.
struct Program {
    GLuint id = 0;
    GLint base = -1, albedo = -1, pbr = -1, emission = -1, ao = -1, rough_mask = -1,
          metal_mask = -1, ao_mask = -1, uv_scale = -1, uv_offset = -1, light_vp = -1;
    GLint frame = -1;                   // u_frame, the frame's values
    // Mutable because use_program takes a const Program yet has to record its upload. It starts at
    // 0, while GlState's serial is raised before a frame's first program is used, so a new program
    // does not pass for up to date.
    mutable uint64_t frame_serial = 0;  // which frame's values it holds
    std::vector<std::pair<std::string, GLint>> params;  // custom program parameters
    // Texture parameters of a custom program, with the unit each was given when the program was
    // linked.
    std::vector<std::pair<std::string, int>> param_units;
};

// Builds a program and points its samplers at their fixed texture units. Uniform values stay with
// the program object, so doing this once after linking is enough. The new program is left current,
// and custom_program relies on that when it sets the units of its own textures. Returns 0 if the
// build fails.
GLuint link_program(const std::string& header, const std::string& vs, const std::string& fs,
                    const std::string& what) {
    GLuint p = build_gl_program(header, vs, fs, what);
    if (!p) return 0;
    glUseProgram(p);
    auto unit = [p](const char* name, int u) {
        // A sampler the program does not use has no location, so the same list can serve surface,
        // sky, depth and blit programs.
        GLint loc = glGetUniformLocation(p, name);
        if (loc >= 0) glUniform1i(loc, u);
    };
    unit("t_albedo", UNIT_ALBEDO);
    unit("t_normal", UNIT_NORMAL);
    unit("t_rough", UNIT_ROUGH);
    unit("t_metal", UNIT_METAL);
    unit("t_ao", UNIT_AO);
    unit("t_emission", UNIT_EMISSION);
    unit("t_shadow", UNIT_SHADOW);
    unit("t_shadow_raw", UNIT_SHADOW_RAW);
    unit("t_panorama", UNIT_PANORAMA);
    // Unit 0 is where draw binds the scene picture for the scaling pass.
    unit("t_source", 0);
    return p;
}

// Needs pr.id to be a linked program. Uniforms that the chosen features leave out come back as -1.
// The blit program does not pass through here, as draw sets no uniforms on it.
void fill_locations(Program& pr) {
    GLuint p = pr.id;
    pr.base = glGetUniformLocation(p, "u_base");
    pr.albedo = glGetUniformLocation(p, "u_albedo");
    pr.pbr = glGetUniformLocation(p, "u_pbr");
    pr.emission = glGetUniformLocation(p, "u_emission");
    pr.ao = glGetUniformLocation(p, "u_ao");
    pr.rough_mask = glGetUniformLocation(p, "u_rough_mask");
    pr.metal_mask = glGetUniformLocation(p, "u_metal_mask");
    pr.ao_mask = glGetUniformLocation(p, "u_ao_mask");
    pr.uv_scale = glGetUniformLocation(p, "u_uv_scale");
    pr.uv_offset = glGetUniformLocation(p, "u_uv_offset");
    pr.light_vp = glGetUniformLocation(p, "u_light_view_proj");
    pr.frame = glGetUniformLocation(p, "u_frame");
}

// Weights that pick one channel out of a packed texture: Blue gives (0, 0, 1, 0), so a dot product
// with a texel yields its blue value. Grey averages red, green and blue and ignores alpha.
Vec4 channel_mask(TextureChannel c) {
    switch (c) {
        case TextureChannel::Red: return Vec4(1, 0, 0, 0);
        case TextureChannel::Green: return Vec4(0, 1, 0, 0);
        case TextureChannel::Blue: return Vec4(0, 0, 1, 0);
        case TextureChannel::Alpha: return Vec4(0, 0, 0, 1);
        case TextureChannel::Grey: return Vec4(1.0f / 3.0f, 1.0f / 3.0f, 1.0f / 3.0f, 0);
    }
    // Reached when the enum holds a value outside the named ones; red is used then.
    return Vec4(1, 0, 0, 0);
}

// One surface's buffers. The vertex array remembers the vertex layout and the index buffer, but
// bind_instances rewrites its per-instance pointers before a draw. There is no destructor, so
// whoever drops one has to delete the GL names, as upload_mesh, sweep and the renderer's
// destructor do.
struct SurfaceGpu {
    GLuint vao = 0, vbo = 0, ibo = 0;
    GLsizei count = 0;   // indices, or vertices without indices
    bool indexed = false;
    size_t triangles = 0;
};

struct MeshGpu {
    // All ones marks an entry that has not been uploaded, so mesh_for sees a difference from the
    // mesh's revision on first use.
    uint64_t revision = ~0ull;
    std::vector<SurfaceGpu> surfaces;
    // GlState::frame at the last draw that used the entry; sweep compares it to find copies to
    // free.
    int64_t last_used = 0;
};

struct TextureGpu {
    GLuint id = 0;
    int64_t last_used = 0;
};

// The instance data of one batch. Capacity counts instances here, unlike
// GlState::instance_capacity, which counts bytes.
struct BatchGpu {
    GLuint vbo = 0;
    uint64_t revision = ~0ull;
    size_t capacity = 0;
    int64_t last_used = 0;
};

// Off-screen framebuffers for a scene that is not drawn straight into the window. With samples at
// 0 the ms_ names stay 0 and the scene goes into fbo; otherwise it goes into ms_fbo and is
// resolved into fbo.
struct Targets {
    IVec2 size{0, 0};
    int samples = 0;
    GLuint fbo = 0, color_tex = 0, depth_rb = 0;          // single-sample scene target
    GLuint ms_fbo = 0, ms_color_rb = 0, ms_depth_rb = 0;  // multisampled scene target
};

// The inputs of the ambient light, kept to notice when it has to be computed again. update_ambient
// compares two keys byte by byte, so members must hold plain values rather than own memory. A new
// input of the ambient light needs a field here, or changes to it would go unnoticed. A false
// difference costs no more than one extra computation.
struct AmbientKey {
    ProceduralSky sky;
    Background background;
    Color background_color;
    AmbientSource source;
    Color ambient_color;
    float ambient_energy, contribution;
    Vec3 sun_dir, sun_color;
    float sun_size;
    const void* panorama;
    float panorama_energy;
};

}  // namespace

// What the renderer keeps between frames. The caches own the GL names in them until sweep, a
// replacement or the destructor deletes them; sweep leaves programs alone. Pointers into the
// program maps stay valid when the maps grow, because unordered_map does not move its elements,
// and MaterialBinder::current depends on this.
struct GlState {
    VisibleSet set;
    DrawPlanner planner;
    FramePlan plan;
    std::vector<InstanceData> shadow_instances;

    // Keyed by the feature bits of the material and of the frame together.
    std::unordered_map<uint32_t, Program> surface_programs;
    std::unordered_map<uint64_t, Program> custom_programs;  // by material id
    // By material id: the program revision in the high 32 bits and the feature bits in the low 32,
    // as they were when the program was built.
    std::unordered_map<uint64_t, uint64_t> custom_revisions;
    Program depth_program;
    std::unordered_map<uint32_t, Program> sky_programs;
    Program blit_program;

    std::unordered_map<uint64_t, MeshGpu> meshes;
    std::unordered_map<uint64_t, TextureGpu> textures;
    std::unordered_map<const InstancedBatch*, BatchGpu> batches;

    // Holds the instances of the frame's colour and shadow plans in one buffer. instance_capacity
    // is its size in bytes and does not shrink.
    GLuint instance_vbo = 0;
    size_t instance_capacity = 0;
    std::string header;  // first lines of every program
    FrameBlock frame_values;  // this frame's values, set on each program as it is used
    uint64_t frame_serial = 0;
    // The core profile needs a vertex array bound for a draw; this one has no attributes enabled
    // and serves the full-screen triangles.
    GLuint empty_vao = 0;
    // One white texel, used where a texture is absent or could not be uploaded. White leaves a
    // product unchanged.
    GLuint white_tex = 0;
    GLuint samplers[4] = {0, 0, 0, 0};  // by TextureFilter
    GLuint shadow_cmp_sampler = 0, shadow_raw_sampler = 0;
    bool anisotropic = false;
    float max_aniso = 1.0f;
    int max_texture_size = 2048;  // GL_MAX_TEXTURE_SIZE, the least every GLES 3 has
    bool warned_camera = false;   // a camera that cannot be drawn from said so once
    bool warned_wait = false;     // a frame the GPU did not finish in time said so once

    // dummy_depth takes the atlas's place while no light casts shadows, since the shadow units are
    // filled either way.
    GLuint atlas_tex = 0, atlas_fbo = 0, dummy_depth = 0;
    int atlas_size = 0;
    bool atlas_16 = true;

    Targets targets;
    // Zero after a frame without a 3D view.
    IVec2 last_scene_size{0, 0};

    bool have_ambient_key = false;
    // The key that ambient was computed from; it means nothing until have_ambient_key is set.
    AmbientKey ambient_key;
    AmbientSh ambient;

    // End of the last frame's GL work. Drivers without a blocking swap (offscreen
    // surfaces, software rasterisers) would otherwise queue frame after frame and stall
    // for seconds on one of them; a frame waits for the one before it instead.
    GLsync last_frame_done = nullptr;

    // Counts calls of draw. It dates the cache entries and also advances in frames that show no 3D
    // view.
    int64_t frame = 0;
    double cpu_ms = 0.0;
    int64_t shadow_draws = 0;
    bool failed = false;  // a built-in program did not compile
};

GlRenderer::GlRenderer() : s_(std::make_unique<GlState>()) {}

GlRenderer::~GlRenderer() {
    // version_ is 0 when init found no usable context, and then there is nothing to free.
    if (!version_ || !s_) return;
    // The context may already be gone when the app tears down in another order; GL
    // ignores names it does not know.
    if (epoxy_gl_version() == 0) return;
    GlState& s = *s_;
    if (s.last_frame_done) glDeleteSync(s.last_frame_done);
    // Failed programs are stored with id 0. glDeleteProgram ignores 0, as the glDelete calls for
    // textures, buffers and framebuffers below do, so names that were not created need no test.
    for (auto& [k, p] : s.surface_programs) glDeleteProgram(p.id);
    for (auto& [k, p] : s.custom_programs) glDeleteProgram(p.id);
    for (auto& [k, p] : s.sky_programs) glDeleteProgram(p.id);
    if (s.depth_program.id) glDeleteProgram(s.depth_program.id);
    if (s.blit_program.id) glDeleteProgram(s.blit_program.id);
    for (auto& [k, m] : s.meshes)
        for (auto& sf : m.surfaces) {
            glDeleteVertexArrays(1, &sf.vao);
            glDeleteBuffers(1, &sf.vbo);
            if (sf.ibo) glDeleteBuffers(1, &sf.ibo);
        }
    for (auto& [k, t] : s.textures) glDeleteTextures(1, &t.id);
    for (auto& [k, b] : s.batches) glDeleteBuffers(1, &b.vbo);
    glDeleteBuffers(1, &s.instance_vbo);
    glDeleteVertexArrays(1, &s.empty_vao);
    GLuint texs[3] = {s.white_tex, s.atlas_tex, s.dummy_depth};
    glDeleteTextures(3, texs);
    glDeleteSamplers(4, s.samplers);
    glDeleteSamplers(1, &s.shadow_cmp_sampler);
    glDeleteSamplers(1, &s.shadow_raw_sampler);
    glDeleteFramebuffers(1, &s.atlas_fbo);
    Targets& t = s.targets;
    glDeleteFramebuffers(1, &t.fbo);
    glDeleteFramebuffers(1, &t.ms_fbo);
    glDeleteTextures(1, &t.color_tex);
    GLuint rbs[3] = {t.depth_rb, t.ms_color_rb, t.ms_depth_rb};
    glDeleteRenderbuffers(3, rbs);
}

// Sets up what does not depend on the scene. Returns false when there is no context, when it is
// too old, or when the depth or blit program fails. In the first two cases version_ ends as 0; in
// the third it keeps its value, so the destructor still frees what was made, and s.failed limits
// draw to the clear colour and the overlays.
bool GlRenderer::init(IVec2 view_size) {
    view_size_ = view_size;
    version_ = epoxy_gl_version();
    if (version_ == 0) {
        log_warning("no current GL context for the renderer");
        return false;
    }
    gles_ = !epoxy_is_desktop_gl();
    // Versions are ten times the major number plus the minor one: 33 is desktop GL 3.3, 30 is GLES
    // 3.0, and a GLES 3.2 context reports 32.
    int needed = gles_ ? 30 : 33;
    if (version_ < needed) {
        log_warning(strprintf("GL %s %d.%d is too old (need %d.%d)", gles_ ? "ES" : "",
                              version_ / 10, version_ % 10, needed / 10, needed % 10));
        // Zero tells the destructor that no GL object was made.
        version_ = 0;
        return false;
    }
    const GLubyte* name = glGetString(GL_RENDERER);
    renderer_name_ = name ? reinterpret_cast<const char*>(name) : "";

    GlState& s = *s_;
    // With room for them, surfaces take the values every pixel reads as flat inputs.
    GLint inputs = 0;
    // Flat inputs use up fragment input components, so a GL with too few turns the option off; it
    // is not turned on here. This has to be settled before the first link, because the define goes
    // into the header of the programs.
    glGetIntegerv(GL_MAX_FRAGMENT_INPUT_COMPONENTS, &inputs);
    values_as_inputs_ = values_as_inputs_ && inputs >= VALUES_AS_INPUTS_MIN_COMPONENTS;
    s.header = shader_header(gles_) + (values_as_inputs_ ? "#define VALUES_AS_INPUTS\n" : "");
    const std::string& header = s.header;
    s.depth_program.id =
        link_program(header, depth_vertex_source(), depth_fragment_source(), "the depth program");
    s.blit_program.id =
        link_program(header, blit_vertex_source(), blit_fragment_source(), "the blit program");
    if (!s.depth_program.id || !s.blit_program.id) {
        // Kept for draw, which may still be called after init has returned false.
        s.failed = true;
        return false;
    }
    fill_locations(s.depth_program);

    glGenBuffers(1, &s.instance_vbo);
    glGenVertexArrays(1, &s.empty_vao);

    glGenTextures(1, &s.white_tex);
    glBindTexture(GL_TEXTURE_2D, s.white_tex);
    const uint8_t white[4] = {255, 255, 255, 255};
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, 1, 1, 0, GL_RGBA, GL_UNSIGNED_BYTE, white);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);

    glGenTextures(1, &s.dummy_depth);
    glBindTexture(GL_TEXTURE_2D, s.dummy_depth);
    // The largest 16-bit value is depth 1.0, the far plane. A less-or-equal comparison against it
    // passes for references from 0 to 1, which reads as unshadowed.
    const uint16_t far_depth = 0xffff;
    glTexImage2D(GL_TEXTURE_2D, 0, GL_DEPTH_COMPONENT16, 1, 1, 0, GL_DEPTH_COMPONENT,
                 GL_UNSIGNED_SHORT, &far_depth);

    GLint max_tex = 0;
    glGetIntegerv(GL_MAX_TEXTURE_SIZE, &max_tex);
    if (max_tex > 0) s.max_texture_size = max_tex;
    // Without the extension samplers[3] stays a plain trilinear sampler like samplers[2], so a
    // material may ask for anisotropic filtering on either kind of GL.
    s.anisotropic = epoxy_has_gl_extension("GL_EXT_texture_filter_anisotropic");
    if (s.anisotropic) glGetFloatv(GL_MAX_TEXTURE_MAX_ANISOTROPY_EXT, &s.max_aniso);
    glGenSamplers(4, s.samplers);
    // Indexed by TextureFilter: nearest, linear, trilinear over mips, and anisotropic, which
    // starts out as trilinear.
    const GLenum mins[4] = {GL_NEAREST, GL_LINEAR, GL_LINEAR_MIPMAP_LINEAR,
                            GL_LINEAR_MIPMAP_LINEAR};
    for (int i = 0; i < 4; ++i) {
        glSamplerParameteri(s.samplers[i], GL_TEXTURE_MIN_FILTER, GLint(mins[i]));
        glSamplerParameteri(s.samplers[i], GL_TEXTURE_MAG_FILTER, i == 0 ? GL_NEAREST : GL_LINEAR);
        glSamplerParameteri(s.samplers[i], GL_TEXTURE_WRAP_S, GL_REPEAT);
        glSamplerParameteri(s.samplers[i], GL_TEXTURE_WRAP_T, GL_REPEAT);
    }
    // A GL that offers 16 is held to 8, while one that offers 4 stays at 4.
    if (s.anisotropic)
        glSamplerParameterf(s.samplers[3], GL_TEXTURE_MAX_ANISOTROPY_EXT,
                            std::min(8.0f, s.max_aniso));
    // Linear filtering in comparison mode lets the GL blend the results of neighbouring depth
    // tests rather than the depths themselves, which softens shadow edges. A lookup passes where
    // its own depth is less than or equal to the stored one.
    glGenSamplers(1, &s.shadow_cmp_sampler);
    glSamplerParameteri(s.shadow_cmp_sampler, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    glSamplerParameteri(s.shadow_cmp_sampler, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    glSamplerParameteri(s.shadow_cmp_sampler, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    glSamplerParameteri(s.shadow_cmp_sampler, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    glSamplerParameteri(s.shadow_cmp_sampler, GL_TEXTURE_COMPARE_MODE, GL_COMPARE_REF_TO_TEXTURE);
    glSamplerParameteri(s.shadow_cmp_sampler, GL_TEXTURE_COMPARE_FUNC, GL_LEQUAL);
    // Reads the same depth texture as plain numbers. GLES 3 does not filter depth formats linearly
    // without a comparison, hence nearest.
    glGenSamplers(1, &s.shadow_raw_sampler);
    glSamplerParameteri(s.shadow_raw_sampler, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
    glSamplerParameteri(s.shadow_raw_sampler, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
    glSamplerParameteri(s.shadow_raw_sampler, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    glSamplerParameteri(s.shadow_raw_sampler, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    return true;
}

IVec2 GlRenderer::scene_target_size() const {
    return s_->last_scene_size;
}
void GlRenderer::set_auto_instancing(bool on) {
    s_->planner.auto_group = on;
}
double GlRenderer::cpu_ms() const {
    return s_->cpu_ms;
}
int64_t GlRenderer::shadow_draw_calls() const {
    return s_->shadow_draws;
}

namespace {

// ---- GPU copies -------------------------------------------------------------------------

// Reports (and clears) GL errors raised since the last check, naming what was being done, so
// a failure is told where it happens and not by whatever checks next.
bool gl_ok(const std::string& what) {
    GLenum err = glGetError();
    if (err == GL_NO_ERROR) return true;
    // One glGetError call returns and clears one flag, and several can be set. Draining them keeps
    // old errors from being blamed on the next check; the first one is what gets logged.
    while (glGetError() != GL_NO_ERROR) {
    }
    log_warning(strprintf("GL error 0x%04x while %s", err, what.c_str()));
    return false;
}

// Replaces the GPU copy of a mesh with its current surfaces, interleaved into 12 floats a vertex.
// Old buffers are deleted first, so the same entry can be refilled when the revision changes. No
// vertex array is bound afterwards, so callers have to bind theirs after mesh_for, not before.
void upload_mesh(MeshGpu& g, const Mesh& mesh) {
    for (auto& sf : g.surfaces) {
        glDeleteVertexArrays(1, &sf.vao);
        glDeleteBuffers(1, &sf.vbo);
        if (sf.ibo) glDeleteBuffers(1, &sf.ibo);
    }
    g.surfaces.clear();
    std::vector<float> v;
    for (const Surface& src : mesh.surfaces()) {
        SurfaceGpu sf;
        size_t n = src.positions.size();
        v.assign(n * 12, 0.0f);
        // Attribute lists shorter than the positions are filled up: normal (0, 1, 0), texture
        // coordinate 0, tangent along x with w = 1. A surface with 10 positions and 4 normals gets
        // the upward normal for vertices 4 to 9.
        for (size_t i = 0; i < n; ++i) {
            float* o = &v[i * 12];
            const Vec3& p = src.positions[i];
            Vec3 nn = i < src.normals.size() ? src.normals[i] : Vec3(0, 1, 0);
            Vec2 uv = i < src.uvs.size() ? src.uvs[i] : Vec2(0.0f);
            Vec4 t = i < src.tangents.size() ? src.tangents[i] : Vec4(1, 0, 0, 1);
            o[0] = p.x, o[1] = p.y, o[2] = p.z;
            o[3] = nn.x, o[4] = nn.y, o[5] = nn.z;
            o[6] = uv.x, o[7] = uv.y;
            o[8] = t.x, o[9] = t.y, o[10] = t.z, o[11] = t.w;
        }
        glGenVertexArrays(1, &sf.vao);
        glBindVertexArray(sf.vao);
        glGenBuffers(1, &sf.vbo);
        glBindBuffer(GL_ARRAY_BUFFER, sf.vbo);
        glBufferData(GL_ARRAY_BUFFER, GLsizeiptr(v.size() * sizeof(float)), v.data(),
                     GL_STATIC_DRAW);
        // 48 bytes a vertex: position from float 0, normal from 3, texture coordinate from 6 and
        // tangent from 8. The offsets must match the order in which o is written above.
        const GLsizei stride = 12 * sizeof(float);
        glEnableVertexAttribArray(0);
        glVertexAttribPointer(0, 3, GL_FLOAT, GL_FALSE, stride, (void*)0);
        glEnableVertexAttribArray(1);
        glVertexAttribPointer(1, 3, GL_FLOAT, GL_FALSE, stride, (void*)(3 * sizeof(float)));
        glEnableVertexAttribArray(2);
        glVertexAttribPointer(2, 2, GL_FLOAT, GL_FALSE, stride, (void*)(6 * sizeof(float)));
        glEnableVertexAttribArray(3);
        glVertexAttribPointer(3, 4, GL_FLOAT, GL_FALSE, stride, (void*)(8 * sizeof(float)));
        // Attributes 4 to 7 advance once per instance. They get no pointer here, so bind_instances
        // has to set one before the surface is drawn.
        for (GLuint a = 4; a <= 7; ++a) {
            glEnableVertexAttribArray(a);
            glVertexAttribDivisor(a, 1);
        }
        if (!src.indices.empty()) {
            // The element buffer binding is part of the vertex array, so it has to be made while
            // sf.vao is bound and comes back whenever that is bound again.
            glGenBuffers(1, &sf.ibo);
            glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, sf.ibo);
            // Four bytes an index, which the GL_UNSIGNED_INT in draw_surface has to match.
            glBufferData(GL_ELEMENT_ARRAY_BUFFER, GLsizeiptr(src.indices.size() * 4),
                         src.indices.data(), GL_STATIC_DRAW);
            sf.indexed = true;
            sf.count = GLsizei(src.indices.size());
        } else {
            sf.count = GLsizei(n);
        }
        sf.triangles = src.triangle_count();
        // Keeps later element buffer bindings out of this vertex array.
        glBindVertexArray(0);
        g.surfaces.push_back(sf);
    }
    // From here on mesh_for finds the copy up to date until the mesh's revision changes.
    g.revision = mesh.revision();
}

std::string texture_name(const Texture& t) {
    return t.path().empty() ? strprintf("a %dx%d texture", t.width(), t.height())
                            : strprintf("texture '%s'", t.path().c_str());
}

// Creates a GL texture with its mips on the active texture unit and leaves it bound there. Returns
// 0 when the GL reports an error, after deleting the half-made texture.
GLuint upload_texture(const Texture& t) {
    GLuint id = 0;
    glGenTextures(1, &id);
    glBindTexture(GL_TEXTURE_2D, id);
    // Rows are packed without gaps. With the default alignment of 4, a row of three RGB texels, 9
    // bytes, would be read as 12.
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    // ch is what the image holds, wide_ch below what the GL is given. A grey sRGB image becomes
    // RGBA when the GL makes its mips and RGB when it brings its own. An RGB sRGB image becomes
    // RGBA in the first case and stays as it is in the second. Linear images are not widened.
    int ch = t.channels();
    bool gpu_mips = !t.has_mipmaps();
    // sRGB formats exist for three and four channels only, and the GL makes mips only of
    // formats it can render to, which among sRGB ones is four channels alone: widen the
    // colour images it has to, to RGB or to RGBA.
    int wide_ch = !t.is_srgb() || ch == 4 ? ch : gpu_mips ? 4 : std::max(ch, 3);
    GLenum fmt, internal;
    if (wide_ch == 4) {
        fmt = GL_RGBA;
        internal = t.is_srgb() ? GL_SRGB8_ALPHA8 : GL_RGBA8;
    } else if (wide_ch == 3) {
        fmt = GL_RGB;
        internal = t.is_srgb() ? GL_SRGB8 : GL_RGB8;
    } else if (wide_ch == 2) {
        fmt = GL_RG;
        internal = GL_RG8;
    } else {
        fmt = GL_RED;
        internal = GL_R8;
    }
    // Reused from level to level; px points into it until the next level is widened, by which time
    // glTexImage2D has copied the data.
    std::vector<uint8_t> wide;
    for (size_t i = 0; i < t.level_count(); ++i) {
        const TextureLevel& lv = t.level(i);
        const uint8_t* px = lv.pixels.data();
        if (wide_ch != ch) {
            size_t n = size_t(lv.width) * size_t(lv.height);
            wide.resize(n * size_t(wide_ch));
            for (size_t k = 0; k < n; ++k) {
                const uint8_t* in = px + k * size_t(ch);
                uint8_t* out = &wide[k * size_t(wide_ch)];
                // Grey (and grey-alpha) to RGB; RGB gets an opaque alpha.
                for (int c = 0; c < 3; ++c) out[c] = ch < 3 ? in[0] : in[c];
                if (wide_ch == 4) out[3] = ch == 2 ? in[1] : 255;
            }
            px = wide.data();
        }
        glTexImage2D(GL_TEXTURE_2D, GLint(i), GLint(internal), lv.width, lv.height, 0, fmt,
                     GL_UNSIGNED_BYTE, px);
    }
    if (gpu_mips) glGenerateMipmap(GL_TEXTURE_2D);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR_MIPMAP_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    // Checked after the mips are made, so the test covers them as well as the uploaded levels.
    if (!gl_ok("uploading " + texture_name(t))) {
        glDeleteTextures(1, &id);
        return 0;
    }
    return id;
}

}  // namespace


// ---- caches ------------------------------------------------------------------------------

namespace {

// A texture the GL cannot hold is drawn as white (said once, when first used).
GLuint texture_for(GlState& s, const Texture* t) {
    // Callers make their texture unit active first, because an upload binds the new texture to
    // whichever unit is active and would otherwise displace another map.
    if (!t) return s.white_tex;
    auto it = s.textures.find(t->id());
    if (it == s.textures.end()) {
        GLuint id = 0;
        if (t->width() > s.max_texture_size || t->height() > s.max_texture_size)
            log_warning(strprintf("%s is %dx%d texels, more than this GL's limit of %d a side: "
                                  "drawn without it",
                                  texture_name(*t).c_str(), t->width(), t->height(),
                                  s.max_texture_size));
        else
            id = upload_texture(*t);
        // An id of 0 is cached too, so an oversized or failed texture is neither retried nor
        // reported on each draw.
        it = s.textures.emplace(t->id(), TextureGpu{id, 0}).first;
    }
    it->second.last_used = s.frame;
    return it->second.id ? it->second.id : s.white_tex;
}

// Returns the up-to-date GPU copy, creating the entry on first use. The reference stays valid
// while other meshes are added, but not past sweep, which may erase the entry.
MeshGpu& mesh_for(GlState& s, const Mesh& mesh) {
    MeshGpu& g = s.meshes[mesh.id()];
    if (g.revision != mesh.revision()) upload_mesh(g, mesh);
    g.last_used = s.frame;
    return g;
}

// Returns the buffer with a batch's instances, refilled when its revision or instance count
// differs from what was stored. A refill rewrites the whole buffer; instances beyond the end of
// the colour list get white.
GLuint batch_buffer(GlState& s, const InstancedBatch& b) {
    BatchGpu& g = s.batches[&b];
    g.last_used = s.frame;
    if (g.vbo && g.revision == b.revision() && g.capacity == b.instance_count()) return g.vbo;
    std::vector<InstanceData> data(b.instance_count());
    const auto& xf = b.transforms();
    const auto& cols = b.colors();
    for (size_t i = 0; i < data.size(); ++i)
        data[i] = make_instance(xf[i], i < cols.size() ? cols[i].linear() : Vec4(1.0f));
    if (!g.vbo) glGenBuffers(1, &g.vbo);
    glBindBuffer(GL_ARRAY_BUFFER, g.vbo);
    glBufferData(GL_ARRAY_BUFFER, GLsizeiptr(data.size() * sizeof(InstanceData)), data.data(),
                 GL_STATIC_DRAW);
    g.revision = b.revision();
    g.capacity = b.instance_count();
    return g.vbo;
}

// Erases the entries of a GPU cache last used before `old`, releasing each one first.
template <class Map, class Release>
void drop_unused(Map& cache, int64_t old, Release release) {
    // erase returns the next entry, so that branch must not advance the iterator as well, or one
    // entry would be skipped.
    for (auto it = cache.begin(); it != cache.end();) {
        if (it->second.last_used < old) {
            release(it->second);
            it = cache.erase(it);
        } else {
            ++it;
        }
    }
}

// Drops GPU copies of meshes, textures and batches nobody drew for a while (their owners
// are most likely gone; a later draw simply uploads again).
void sweep(GlState& s) {
    // The scan runs on frames divisible by 60. A mesh last drawn in frame 100 stays at frame 240,
    // where the limit is 60, and goes at frame 300, where it is 120. What this frame drew carries
    // the current frame number and cannot be dropped.
    if (s.frame % 60 != 0) return;
    int64_t old = s.frame - UNUSED_FRAMES_BEFORE_FREE;
    drop_unused(s.meshes, old, [](auto& mesh) {
        for (auto& sf : mesh.surfaces) {
            glDeleteVertexArrays(1, &sf.vao);
            glDeleteBuffers(1, &sf.vbo);
            if (sf.ibo) glDeleteBuffers(1, &sf.ibo);
        }
    });
    drop_unused(s.textures, old, [](auto& tex) { glDeleteTextures(1, &tex.id); });
    drop_unused(s.batches, old, [](auto& batch) { glDeleteBuffers(1, &batch.vbo); });
}

// Makes p current, with this frame's values.
void use_program(const GlState& s, const Program& p) {
    glUseProgram(p.id);
    // Uniforms belong to the program, so the frame's values go to a program once per frame,
    // however often it becomes current. The upload reads FRAME_VEC4S vec4s from view_proj on, so
    // that has to stay at the start of the block, with the rest following it without gaps in the
    // shader's order.
    if (p.frame >= 0 && p.frame_serial != s.frame_serial) {
        glUniform4fv(p.frame, FRAME_VEC4S, &s.frame_values.view_proj[0][0]);
        p.frame_serial = s.frame_serial;
    }
}

// Chooses the shader variant for a material. Materials that differ in values alone can share a
// program: roughness 0.2 and 0.8 give the same bits, while metallic 0 and 0.1 do not, as a
// metallic of 0 without a map leaves the metallic code out.
uint32_t surface_features(const SurfaceMaterial& m) {
    uint32_t f = 0;
    if (m.albedo_texture) f |= FEAT_ALBEDO_MAP;
    // The texture alone is not enough for normal, occlusion and emission maps; their switch has to
    // be on too.
    if (m.normal_enabled && m.normal_texture) f |= FEAT_NORMAL_MAP;
    if (m.roughness_texture) f |= FEAT_ROUGH_MAP;
    if (m.metallic_texture) f |= FEAT_METAL_MAP;
    if (m.metallic_texture || m.metallic > 0.0f) f |= FEAT_METALLIC;
    if (m.both_faces) f |= FEAT_BOTH_FACES;
    if (m.ao_enabled && m.ao_texture) f |= FEAT_AO_MAP;
    if (m.emission_enabled && m.emission_texture) f |= FEAT_EMISSION_MAP;
    if (m.triplanar) f |= FEAT_TRIPLANAR;
    if (m.unlit) f |= FEAT_UNLIT;
    return f;
}

// Programs carry the frame's switches too (shadows, fog, debanding) in their key.
Program* surface_program(GlState& s, uint32_t features) {
    auto it = s.surface_programs.find(features);
    // A failed program is cached with id 0 and returned as null, so a broken variant is compiled
    // and reported once, not on each draw.
    if (it != s.surface_programs.end()) return it->second.id ? &it->second : nullptr;
    Program p;
    p.id = link_program(s.header, surface_vertex_source(features, nullptr),
                        surface_fragment_source(features, nullptr),
                        strprintf("surface program 0x%x", features));
    if (p.id) fill_locations(p);
    auto& slot = s.surface_programs[features] = p;
    return slot.id ? &slot : nullptr;
}

Program* custom_program(GlState& s, const ShaderMaterial& m, uint32_t features) {
    uint64_t key = m.id();
    // Revision 2 with features 0x30 gives 0x0000000200000030. A change in either half means that
    // the stored program no longer fits and has to be linked again.
    uint64_t rev = (uint64_t(m.program_revision()) << 32) | features;
    auto it = s.custom_programs.find(key);
    if (it != s.custom_programs.end() && s.custom_revisions[key] == rev)
        return it->second.id ? &it->second : nullptr;
    if (it != s.custom_programs.end() && it->second.id) glDeleteProgram(it->second.id);
    Program p;
    p.id = link_program(s.header, surface_vertex_source(features, &m),
                        surface_fragment_source(features, &m),
                        "custom surface program '" + m.name + "'");
    if (p.id) {
        fill_locations(p);
        int unit = UNIT_CUSTOM;
        // Locations are looked up once here, also for parameters the program does not use; those
        // get -1 and are passed over in bind.
        for (const auto& [name, param] : m.params()) {
            GLint loc = glGetUniformLocation(p.id, name.c_str());
            p.params.emplace_back(name, loc);
            if (param.type == ParamType::Texture) {
                // Works without a glUseProgram here because link_program left the new program
                // current.
                if (loc >= 0) glUniform1i(loc, unit);
                // Texture parameters take consecutive units from UNIT_CUSTOM up, and the unit is
                // counted even if the sampler has no location.
                p.param_units.emplace_back(name, unit++);
            }
        }
    }
    s.custom_revisions[key] = rev;
    auto& slot = s.custom_programs[key] = p;
    return slot.id ? &slot : nullptr;
}

Program* sky_program(GlState& s, uint32_t features) {
    auto it = s.sky_programs.find(features);
    if (it != s.sky_programs.end()) return it->second.id ? &it->second : nullptr;
    Program p;
    p.id = link_program(s.header, sky_vertex_source(), sky_fragment_source(features),
                        "the sky program");
    if (p.id) fill_locations(p);
    auto& slot = s.sky_programs[features] = p;
    return slot.id ? &slot : nullptr;
}

// Makes the shadow atlas match a size and depth format, or returns at once when it already does.
// The framebuffer object is kept and gets the new texture attached. It is left bound, so draw
// binds its own target afterwards.
void ensure_atlas(GlState& s, int size, bool b16) {
    if (s.atlas_tex && s.atlas_size == size && s.atlas_16 == b16) return;
    if (!s.atlas_fbo) glGenFramebuffers(1, &s.atlas_fbo);
    // A fresh texture object: immutable storage cannot be re-specified at another size.
    if (s.atlas_tex) glDeleteTextures(1, &s.atlas_tex);
    glGenTextures(1, &s.atlas_tex);
    glBindTexture(GL_TEXTURE_2D, s.atlas_tex);
    glTexStorage2D(GL_TEXTURE_2D, 1, b16 ? GL_DEPTH_COMPONENT16 : GL_DEPTH_COMPONENT24, size, size);
    glBindFramebuffer(GL_FRAMEBUFFER, s.atlas_fbo);
    glFramebufferTexture2D(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_TEXTURE_2D, s.atlas_tex, 0);
    // The atlas has depth alone. Naming no colour buffer for drawing or reading keeps a
    // framebuffer without a colour attachment complete on desktop GL.
    GLenum none = GL_NONE;
    glDrawBuffers(1, &none);
    glReadBuffer(GL_NONE);
    if (glCheckFramebufferStatus(GL_FRAMEBUFFER) != GL_FRAMEBUFFER_COMPLETE)
        log_warning(strprintf("shadow atlas %dx%d is not usable", size, size));
    s.atlas_size = size;
    s.atlas_16 = b16;
}

// Makes the off-screen targets for a size and sample count, or returns at once when they fit.
// Otherwise both framebuffers and their storage are made anew, so a render scale that changes from
// frame to frame costs a reallocation per change. A target is left bound; draw binds the one it
// needs later.
void ensure_targets(GlState& s, IVec2 size, int samples) {
    Targets& t = s.targets;
    if (t.fbo && t.size == size && t.samples == samples) return;
    // Deleting name 0 is ignored, which covers the first call and targets without multisampling.
    glDeleteFramebuffers(1, &t.fbo);
    glDeleteFramebuffers(1, &t.ms_fbo);
    glDeleteTextures(1, &t.color_tex);
    GLuint rbs[3] = {t.depth_rb, t.ms_color_rb, t.ms_depth_rb};
    glDeleteRenderbuffers(3, rbs);
    // Resets the names too, so the ms_ ones are 0 when the new targets have no samples, and old
    // names are not deleted a second time.
    t = Targets{};
    t.size = size;
    t.samples = samples;
    glGenTextures(1, &t.color_tex);
    glBindTexture(GL_TEXTURE_2D, t.color_tex);
    glTexStorage2D(GL_TEXTURE_2D, 1, GL_RGBA8, size.x, size.y);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    // Depth can be a renderbuffer because no pass samples it, while colour is a texture since the
    // scaling pass reads it.
    glGenRenderbuffers(1, &t.depth_rb);
    glBindRenderbuffer(GL_RENDERBUFFER, t.depth_rb);
    glRenderbufferStorage(GL_RENDERBUFFER, GL_DEPTH_COMPONENT24, size.x, size.y);
    glGenFramebuffers(1, &t.fbo);
    glBindFramebuffer(GL_FRAMEBUFFER, t.fbo);
    glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, t.color_tex, 0);
    glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_RENDERBUFFER, t.depth_rb);
    if (glCheckFramebufferStatus(GL_FRAMEBUFFER) != GL_FRAMEBUFFER_COMPLETE)
        log_warning(strprintf("3D target %dx%d is not usable", size.x, size.y));
    // These need the size and colour format of the single-sample target, since the resolve copies
    // between them one to one.
    if (samples > 0) {
        glGenRenderbuffers(1, &t.ms_color_rb);
        glBindRenderbuffer(GL_RENDERBUFFER, t.ms_color_rb);
        glRenderbufferStorageMultisample(GL_RENDERBUFFER, samples, GL_RGBA8, size.x, size.y);
        glGenRenderbuffers(1, &t.ms_depth_rb);
        glBindRenderbuffer(GL_RENDERBUFFER, t.ms_depth_rb);
        glRenderbufferStorageMultisample(GL_RENDERBUFFER, samples, GL_DEPTH_COMPONENT24, size.x,
                                         size.y);
        glGenFramebuffers(1, &t.ms_fbo);
        glBindFramebuffer(GL_FRAMEBUFFER, t.ms_fbo);
        glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER,
                                  t.ms_color_rb);
        glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_RENDERBUFFER,
                                  t.ms_depth_rb);
        if (glCheckFramebufferStatus(GL_FRAMEBUFFER) != GL_FRAMEBUFFER_COMPLETE)
            log_warning(strprintf("multisampled 3D target (%d samples) is not usable", samples));
    }
}

// Points the per-instance attributes at `first` in `vbo`.
void bind_instances(GLuint vbo, size_t first) {
    // The pointers are stored in the vertex array that is bound at the moment, so the surface's
    // own must be bound first. Moving their start does the job of a base instance, which GL 3.3
    // and GLES 3.0 lack: with first = 10 the draw's instance 0 reads element 10 of the buffer.
    glBindBuffer(GL_ARRAY_BUFFER, vbo);
    const GLsizei stride = sizeof(InstanceData);
    const char* base = reinterpret_cast<const char*>(first * sizeof(InstanceData));
    // Attributes 4 to 7 are four vec4s, 16 bytes apart, at the start of an InstanceData.
    for (GLuint a = 0; a < 4; ++a)
        glVertexAttribPointer(4 + a, 4, GL_FLOAT, GL_FALSE, stride, base + a * 16);
}

// Sends one transform common to the whole draw, as the three vec4 rows that make_instance builds.
// Needs p to be the current program; a program without u_base is left alone.
void set_base(const Program& p, const Transform& t) {
    if (p.base < 0) return;
    InstanceData d = make_instance(t);
    glUniform4fv(p.base, 3, d.rows);
}

// Needs the surface's vertex array bound with its instance pointers set. The null offset reads the
// index buffer recorded in that vertex array from its start.
void draw_surface(const SurfaceGpu& sf, GLsizei instances) {
    if (sf.indexed)
        glDrawElementsInstanced(GL_TRIANGLES, sf.count, GL_UNSIGNED_INT, nullptr, instances);
    else
        glDrawArraysInstanced(GL_TRIANGLES, 0, sf.count, instances);
}

// Irradiance of an equirectangular image: its SH projection, read on the CPU from a small
// mip level.
AmbientSh panorama_sh(const Texture& t, float energy) {
    // A small level is cheap to read and has fine detail averaged out already: an image 2048 wide
    // with stored mips is read at level 5, which is 64 wide. One without stored mips is read at
    // level 0.
    size_t lv = 0;
    while (lv + 1 < t.level_count() && t.level(lv).width > 64) ++lv;
    const TextureLevel& L = t.level(lv);
    SkyModel flat;
    AmbientSh radiance;
    // 16 rows by 32 columns of directions. The half steps below keep samples off the poles, where
    // sin(theta) is 0.
    const int nt = 16, np = 32;
    double wsum = 0.0;
    for (int i = 0; i < nt; ++i) {
        float theta = float(PI) * (float(i) + 0.5f) / float(nt);
        for (int j = 0; j < np; ++j) {
            float phi = float(TAU) * (float(j) + 0.5f) / float(np);
            float st = std::sin(theta);
            // theta runs from straight up to straight down. phi = 0 looks along -z and grows
            // towards +x.
            Vec3 d(st * std::sin(phi), std::cos(theta), -st * std::cos(phi));
            // The left edge of the image is phi = 0 and its top row is up. On a level 64 wide,
            // column j = 8 reads x = 16; the min keeps the index inside the image.
            int x = std::min(L.width - 1, int(float(j) / float(np) * float(L.width)));
            int y = std::min(L.height - 1, int(float(i) / float(nt) * float(L.height)));
            Vec4 px = t.texel(x, y, lv);
            Vec3 c = t.is_srgb() ? Vec3(srgb_to_linear(px.r), srgb_to_linear(px.g),
                                        srgb_to_linear(px.b))
                                 : Vec3(px);
            c *= energy;
            // The nine real spherical harmonics up to degree 2, in the order constant, y, z, x,
            // xy, yz, 3zz-1, xz, xx-yy. update_ambient mixes these coefficients with those of
            // ambient_sh index by index, so both have to keep the same order.
            const float b[9] = {0.282095f, 0.488603f * d.y, 0.488603f * d.z, 0.488603f * d.x,
                                1.092548f * d.x * d.y, 1.092548f * d.y * d.z,
                                0.315392f * (3.0f * d.z * d.z - 1.0f), 1.092548f * d.x * d.z,
                                0.546274f * (d.x * d.x - d.y * d.y)};
            // sin(theta) weighs a sample by the area it covers: a row near a pole has as many
            // samples as one at the equator, but far less of the sphere.
            for (int k = 0; k < 9; ++k) radiance.c[k] += c * (b[k] * st);
            wsum += st;
        }
    }
    // The cosine lobe's factors for degrees 0, 1 and 2, divided by pi. They turn incoming radiance
    // into the light a diffuse surface facing a direction receives.
    const float band[9] = {1.0f, 2.0f / 3, 2.0f / 3, 2.0f / 3, 0.25f, 0.25f, 0.25f, 0.25f, 0.25f};
    // Scales the weights so that they add up to 4 pi, the whole sphere, whatever the number of
    // samples.
    float norm = float(4.0 * PI / wsum);
    for (int k = 0; k < 9; ++k) radiance.c[k] *= norm * band[k];
    return radiance;
}

// Recomputes s.ambient when one of its inputs has changed. A still scene then pays for a key
// comparison per frame rather than for projecting the sky again.
void update_ambient(GlState& s, const Environment& env, const SkyModel& sky, const Vec3& sun_dir,
                    const Vec3& sun_color, float sun_size) {
    AmbientKey k;
    std::memset(static_cast<void*>(&k), 0, sizeof k);  // padding too, for the comparison below
    k.sky = env.sky;
    k.background = env.background;
    k.background_color = env.background_color;
    k.source = env.ambient_source;
    k.ambient_color = env.ambient_color;
    k.ambient_energy = env.ambient_energy;
    k.contribution = env.ambient_sky_contribution;
    k.sun_dir = sun_dir;
    k.sun_color = sun_color;
    k.sun_size = sun_size;
    k.panorama = env.panorama.texture.get();
    k.panorama_energy = env.panorama.energy;
    if (s.have_ambient_key && std::memcmp(&k, &s.ambient_key, sizeof k) == 0) return;
    s.ambient_key = k;
    s.have_ambient_key = true;
    if (env.background == Background::Panorama && env.panorama.texture &&
        env.ambient_source == AmbientSource::Sky) {
        // ambient_sh is asked for the flat colour part alone, since the sky part comes from the
        // image. The two are blended by the sky contribution: at 0.25 a coefficient is three
        // quarters colour and one quarter panorama. The panorama is multiplied by the ambient
        // energy because the colour part already contains it.
        Environment e = env;
        e.ambient_source = AmbientSource::Color;
        AmbientSh flat = ambient_sh(e, sky);  // colour part, times energy
        AmbientSh pano = panorama_sh(*env.panorama.texture, env.panorama.energy);
        float mixk = std::clamp(env.ambient_sky_contribution, 0.0f, 1.0f);
        for (int i = 0; i < 9; ++i)
            flat.c[size_t(i)] = glm::mix(flat.c[size_t(i)], pano.c[size_t(i)] * env.ambient_energy, mixk);
        s.ambient = flat;
    } else {
        s.ambient = ambient_sh(env, sky);
    }
}

}  // namespace

// ---- drawing -------------------------------------------------------------------------------

namespace {

// Binds materials for the colour pass and remembers the last one with its options, so a run of
// draws with the same ones makes no GL calls here. It assumes that nobody else switches programs
// in between; code that does must clear current and last_material, as the sky pass does.
struct MaterialBinder {
    GlState& s;
    uint32_t frame_features;  // the frame's look: shadows, fog, sky, tone mapping
    const Program* current = nullptr;
    const Material* last_material = nullptr;
    bool last_axis = false;
    uint32_t last_drop = 0;
    bool last_flat = false;
    bool last_albedo_per_instance = false;

    // Binds the program and values of m; returns the program, or null when it cannot draw.
    // axis_aligned: the draw's faces all look along world axes (see DrawGroup).
    // drop: frame bits this draw cannot reach (see draw_reach), left out of its program.
    // flat_faces: every triangle of the draw has one normal at its corners (see DrawGroup).
    // albedo_per_instance: the instances carry the base colour (see DrawGroup).
    const Program* bind(const Material& m, bool axis_aligned = false, uint32_t drop = 0,
                        bool flat_faces = false, bool albedo_per_instance = false) {
        if (&m == last_material && axis_aligned == last_axis && drop == last_drop &&
            flat_faces == last_flat && albedo_per_instance == last_albedo_per_instance &&
            current)
            return current;
        // Lights and shadows only reach the programs of lit materials.
        auto frame_bits = [&](bool unlit) {
            // Without these bits an unlit material keeps one program whatever the lights do. drop
            // works the same way for a single draw: passing FEAT_SHADOW_BITS gives a lit material
            // a program without shadow code.
            uint32_t lit_only = FEAT_SHADOW_BITS | FEAT_LIGHTS_BITS;
            return frame_features & ~drop & (unlit ? ~lit_only : ~0u);
        };
        const Program* p = nullptr;
        if (m.kind() == MaterialKind::Shader) {
            const auto& sm = static_cast<const ShaderMaterial&>(m);
            uint32_t f = FEAT_CUSTOM | FEAT_METALLIC | (sm.both_faces ? FEAT_BOTH_FACES : 0u) |
                         (sm.unlit ? FEAT_UNLIT : 0u) | frame_bits(sm.unlit);
            p = custom_program(s, sm, f);
            if (!p) return nullptr;
            use(p);
            // A custom material supplies no values for the built-in inputs, so they get neutral
            // ones before its own parameters are set.
            set_defaults(*p);
            for (const auto& [name, loc] : p->params) {
                const ShaderParam* prm = sm.param(name);
                // The list dates from when the program was linked. A parameter the material no
                // longer has, or the shader does not use, is passed over.
                if (!prm || loc < 0) continue;
                switch (prm->type) {
                    case ParamType::Float: glUniform1f(loc, prm->value.x); break;
                    case ParamType::Vec2: glUniform2f(loc, prm->value.x, prm->value.y); break;
                    case ParamType::Vec3:
                        glUniform3f(loc, prm->value.x, prm->value.y, prm->value.z);
                        break;
                    case ParamType::Vec4:
                        glUniform4f(loc, prm->value.x, prm->value.y, prm->value.z, prm->value.w);
                        break;
                    case ParamType::Color: {
                        // Colours reach the program in linear light, like every other colour.
                        Vec4 l = Color(prm->value.x, prm->value.y, prm->value.z, prm->value.w).linear();
                        glUniform4f(loc, l.x, l.y, l.z, l.w);
                        break;
                    }
                    // Bound below through param_units; the sampler uniform itself was set when the
                    // program was linked.
                    case ParamType::Texture: break;
                }
            }
            for (const auto& [name, unit] : p->param_units) {
                // The unit is made active before texture_for, which may upload and then binds to
                // the active unit. A parameter without a texture reads as white.
                const ShaderParam* prm = sm.param(name);
                glActiveTexture(GLenum(GL_TEXTURE0 + unit));
                glBindTexture(GL_TEXTURE_2D, texture_for(s, prm ? prm->texture.get() : nullptr));
                glBindSampler(GLuint(unit), s.samplers[int(TextureFilter::LinearMipmap)]);
            }
        } else {
            const auto& sm = static_cast<const SurfaceMaterial&>(m);
            uint32_t f = surface_features(sm) | frame_bits(sm.unlit);
            // This bit and the next depend on the mesh as well, so one material can need several
            // programs in a frame.
            if (sm.triplanar && axis_aligned) f |= FEAT_TRI_AXIS;
            if (flat_faces) f |= FEAT_FLAT_FACES;
            p = surface_program(s, f);
            if (!p) return nullptr;
            use(p);
            // White when the instances carry the colour, or it would be applied twice. A material
            // that is not transparent sends alpha 1 even if its colour has less.
            Vec4 a = albedo_per_instance ? Vec4(1.0f) : sm.albedo.linear();
            glUniform4f(p->albedo, a.x, a.y, a.z, sm.transparent ? a.w : 1.0f);
            glUniform4f(p->pbr, sm.roughness, sm.metallic, sm.specular, sm.normal_strength);
            // The energy multiplies the linear colour, so an energy of 2 doubles the emitted
            // light.
            Vec3 e = sm.emission_enabled ? lin3(sm.emission) * sm.emission_energy : Vec3(0.0f);
            glUniform4f(p->emission, e.x, e.y, e.z, 0.0f);
            glUniform4f(p->ao, sm.ao_light_affect, 0, 0, 0);
            Vec4 rm = channel_mask(sm.roughness_channel), mm = channel_mask(sm.metallic_channel),
                 am = channel_mask(sm.ao_channel);
            glUniform4fv(p->rough_mask, 1, &rm.x);
            glUniform4fv(p->metal_mask, 1, &mm.x);
            glUniform4fv(p->ao_mask, 1, &am.x);
            // The fourth component is the triplanar sharpness, not a scale.
            glUniform4f(p->uv_scale, sm.uv_scale.x, sm.uv_scale.y, sm.uv_scale.z,
                        sm.triplanar_sharpness);
            glUniform4f(p->uv_offset, sm.uv_offset.x, sm.uv_offset.y, sm.uv_offset.z, 0.0f);
            // Keeps the index inside samplers even if the material holds a filter value out of
            // range.
            int filter = std::clamp(int(sm.filter), 0, 3);
            // Blended triplanar planes include ones seen edge-on, whose pixel footprints
            // are needles: anisotropic filtering of a plane that weighs next to nothing
            // there is the most expensive fetch a software rasteriser does. One-plane
            // (axis-aligned) triplanar keeps it; the blend filters trilinearly.
            if (sm.triplanar && !axis_aligned && filter == int(TextureFilter::Anisotropic))
                filter = int(TextureFilter::LinearMipmap);
            GLuint sampler = s.samplers[filter];
            // Anisotropic filtering is for what the eye reads at a glance, the colour; the
            // other maps shade and filter trilinearly at a fraction of the cost.
            GLuint data_sampler = filter == int(TextureFilter::Anisotropic)
                                      ? s.samplers[int(TextureFilter::LinearMipmap)]
                                      : sampler;
            auto bind_map = [&](int unit, const std::shared_ptr<Texture>& t, uint32_t bit) {
                // A map without its bit is not read by this program. A normal texture on a
                // material with normal mapping turned off is neither bound nor uploaded.
                if (!(f & bit)) return;
                glActiveTexture(GLenum(GL_TEXTURE0 + unit));
                glBindTexture(GL_TEXTURE_2D, texture_for(s, t.get()));
                glBindSampler(GLuint(unit),
                              unit == UNIT_ALBEDO || unit == UNIT_EMISSION ? sampler : data_sampler);
            };
            bind_map(UNIT_ALBEDO, sm.albedo_texture, FEAT_ALBEDO_MAP);
            bind_map(UNIT_NORMAL, sm.normal_texture, FEAT_NORMAL_MAP);
            bind_map(UNIT_ROUGH, sm.roughness_texture, FEAT_ROUGH_MAP);
            bind_map(UNIT_METAL, sm.metallic_texture, FEAT_METAL_MAP);
            bind_map(UNIT_AO, sm.ao_texture, FEAT_AO_MAP);
            bind_map(UNIT_EMISSION, sm.emission_texture, FEAT_EMISSION_MAP);
        }
        // These have to cover the arguments that decide the program or its uniforms. One left out
        // would let the early return keep values meant for another draw.
        last_material = &m;
        last_axis = axis_aligned;
        last_drop = drop;
        last_flat = flat_faces;
        last_albedo_per_instance = albedo_per_instance;
        return p;
    }

    void use(const Program* p) {
        if (p != current) use_program(s, *p);
        current = p;
    }
    // White albedo, roughness 1, metallic 0, specular 0.5, normal strength 1 and no emission, in
    // the same component order as the uniforms set for a SurfaceMaterial.
    void set_defaults(const Program& p) {
        glUniform4f(p.albedo, 1, 1, 1, 1);
        glUniform4f(p.pbr, 1.0f, 0.0f, 0.5f, 1.0f);
        glUniform4f(p.emission, 0, 0, 0, 0);
        glUniform4f(p.ao, 0, 0, 0, 0);
    }
};

// Culling and front faces for a draw: mirrored instances wind the other way round.
void set_faces(bool both_faces, const DrawGroup& g) {
    // One front-face setting holds for a whole draw, so a group that mixes mirrored and plain
    // instances cannot be culled and is drawn from both sides. Which faces go is the pass's
    // choice: back faces in the colour pass, front faces in the shadow pass.
    if (both_faces || g.mixed_winding)
        glDisable(GL_CULL_FACE);
    else
        glEnable(GL_CULL_FACE);
    glFrontFace(g.mirrored ? GL_CW : GL_CCW);
}

}  // namespace

namespace {

bool finite_mat(const Mat4& m) {
    for (int c = 0; c < 4; ++c)
        for (int r = 0; r < 4; ++r)
            if (!std::isfinite(m[c][r])) return false;
    return true;
}

// A camera draws only from a finite place through a finite, invertible projection.
bool camera_usable(const Transform& world, const Mat4& view_proj) {
    // A determinant of 0, as from a camera scaled flat, means that the matrix has no inverse, and
    // the frame block needs one.
    return placeable(world, Aabb{}) && finite_mat(view_proj) &&
           std::isfinite(glm::determinant(view_proj)) && glm::determinant(view_proj) != 0.0f;
}

bool finite3(const Vec3& v) {
    return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z);
}

// Guards both the light list and the choice of the sun. The product is tested because a finite
// colour times a finite energy can still overflow, and a direction of length 0 points nowhere.
bool light_usable(const LightItem& l) {
    return finite3(l.direction) && finite3(lin3(l.node->color) * l.node->energy) &&
           glm::length(l.direction) > 0.0f;
}

// Waits until the GPU has finished the previous frame (at most one frame in flight), but
// never longer than the settings' limit: a GPU that does not finish must not freeze the
// game, which then goes on (and says so once).
void wait_for_last_frame(GlState& s) {
    // Null in the first frame and after a frame that already waited at its end.
    if (!s.last_frame_done) return;
    const double limit = render_settings().effective_wait_limit();
    // The wait goes in steps of 50 ms with the clock read in between. With a limit of 0.12 s and a
    // busy GPU it ends after the third step, at about 0.15 s. A result other than a timeout, a
    // failed wait included, ends the loop at once.
    const uint64_t step_ns = 50000000ull;
    double start = ticks_sec_precise();
    GLenum r = GL_TIMEOUT_EXPIRED;
    do {
        r = glClientWaitSync(s.last_frame_done, GL_SYNC_FLUSH_COMMANDS_BIT, step_ns);
    } while (r == GL_TIMEOUT_EXPIRED && ticks_sec_precise() - start < limit);
    if (r == GL_TIMEOUT_EXPIRED && !s.warned_wait) {
        log_warning(strprintf("the GPU did not finish a frame in %.1f s; drawing on without "
                              "waiting for it",
                              limit));
        s.warned_wait = true;
    }
    // Dropped after a timeout too, so the same fence is not waited for again.
    glDeleteSync(s.last_frame_done);
    s.last_frame_done = nullptr;
}

void mark_frame_end(GlState& s) {
    if (s.last_frame_done) glDeleteSync(s.last_frame_done);
    s.last_frame_done = glFenceSync(GL_SYNC_GPU_COMMANDS_COMPLETE, 0);
    glFlush();  // the fence has to reach the GPU for the next frame's wait to end
}

}  // namespace

// Draws one frame into the window's framebuffer. The colour plan is made before the cascades are
// fitted, as it tells where shadows can land, and both plans are made before the instance upload.
// Without a usable camera, or with a built-in program missing, it clears the window, draws the
// overlays and returns early.
void GlRenderer::draw(SceneTree& tree) {
    GlState& s = *s_;
    wait_for_last_frame(s);
    // Started after the wait, so cpu_ms does not include the time spent waiting for the GPU to
    // finish the previous frame.
    double t_start = ticks_sec_precise();
    counters_.begin_frame();
    ++s.frame;
    s.shadow_draws = 0;
    const RenderSettings& rs = render_settings();
    // A side of at least 1 keeps the aspect ratio finite when the view has no size.
    IVec2 view = glm::max(view_size_, IVec2(1));
    float aspect = float(view.x) / float(view.y);

    Camera* cam = tree.current_camera();
    Mat4 view_proj(1.0f);
    if (cam) view_proj = cam->view_projection(aspect);
    collect_visible(tree.root(), s.set, {.view_projection = cam ? &view_proj : nullptr});
    bool can_see = s.set.camera && camera_usable(s.set.camera_world, view_proj);
    if (s.set.camera && !can_see && !s.warned_camera) {
        log_warning("the camera's placement or projection is not finite: drawing no 3D view");
        s.warned_camera = true;
    }

    if (!can_see || s.failed) {
        glBindFramebuffer(GL_FRAMEBUFFER, 0);
        glViewport(0, 0, view.x, view.y);
        // glClear obeys the scissor and the write masks, so they are reset first, or parts of the
        // window could keep old pixels.
        glDisable(GL_SCISSOR_TEST);
        glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
        glDepthMask(GL_TRUE);
        glClearColor(CLEAR_COLOR[0], CLEAR_COLOR[1], CLEAR_COLOR[2], CLEAR_COLOR[3]);
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT | GL_STENCIL_BUFFER_BIT);
        s.last_scene_size = IVec2(0);
        draw_overlays(tree);
        s.cpu_ms = (ticks_sec_precise() - t_start) * 1000.0;
        counters_.set_cpu_ms(s.cpu_ms);
        mark_frame_end(s);
        if (rs.finish_each_frame) wait_for_last_frame(s);
        counters_.end_frame(ticks_sec_precise());
        return;
    }

    // Used by scenes without an environment, so the code below needs no null test.
    static const Environment default_env;
    const Environment& env = s.set.environment ? *s.set.environment : default_env;
    const Camera& camera = *s.set.camera;
    const Transform& cam_world = s.set.camera_world;
    Vec3 cam_pos = cam_world.origin;
    // The camera looks along its negative z axis.
    Vec3 cam_fwd = -glm::normalize(cam_world.basis[2]);

    // Targets: draw straight into the window when nothing needs an off-screen picture.
    float scale = rs.effective_scale();
    // A 1920x1080 window at scale 0.75 gives a 1440x810 scene; a tiny scale still leaves one pixel
    // a side.
    IVec2 scene_size = glm::max(IVec2(glm::round(Vec2(view) * scale)), IVec2(1));
    int samples = rs.effective_samples();
    if (samples > 0) {
        // Fewer samples than asked for are accepted: 8 becomes 4 on a GL that allows 4. One sample
        // is no better than none, so it turns multisampling off.
        GLint max_samples = 0;
        glGetIntegerv(GL_MAX_SAMPLES, &max_samples);
        samples = std::min(samples, int(max_samples));
        if (samples < 2) samples = 0;
    }
    // Tone mapping and colour adjustment are feature bits of the surface and sky programs. They
    // need no pass of their own and so do not stand in the way of drawing straight into the
    // window.
    bool direct = scene_size == view && samples == 0;
    if (!direct) ensure_targets(s, scene_size, samples);
    s.last_scene_size = scene_size;

    // Lights: the first four in tree order; the first with shadows on gets the cascades.
    FrameBlock fb;
    // Light and cascade slots that stay unused below are then zero.
    std::memset(&fb, 0, sizeof fb);
    int nlights = 0, shadow_index = -1;
    const DirectionalLight* shadow_light = nullptr;
    for (const LightItem& l : s.set.lights) {
        if (nlights >= MAX_LIGHTS) break;
        // A light without energy is skipped unless it casts shadows. Skipped and unusable lights
        // do not take up one of the places.
        if (l.node->energy <= 0.0f && !l.node->shadow_enabled) continue;
        if (!light_usable(l)) continue;
        // Stored as the direction towards the light, the reverse of the way it travels.
        fb.light_dir[nlights] = Vec4(-l.direction, 1.0f);
        fb.light_color[nlights] = Vec4(lin3(l.node->color) * l.node->energy, 1.0f);
        if (shadow_index < 0 && l.node->shadow_enabled && l.node->shadow_max_distance > 0.0f) {
            shadow_index = nlights;
            shadow_light = l.node;
        }
        ++nlights;
    }
    // The shadowed light goes first, so the programs know where it is.
    if (shadow_index > 0) {
        std::swap(fb.light_dir[0], fb.light_dir[shadow_index]);
        std::swap(fb.light_color[0], fb.light_color[shadow_index]);
        shadow_index = 0;
    }

    // Draw plan: colour pass, then the casters of each cascade into the same instance array.
    s.plan.clear();
    s.planner.plan_color(s.set, cam_pos, s.plan);
    CascadeSetup cascades;
    if (shadow_light) {
        int atlas = rs.effective_atlas();
        ensure_atlas(s, atlas, rs.shadow_16_bit);
        CascadeInput ci;
        ci.camera_world = cam_world;
        ci.fov_y = float(deg_to_rad(camera.fov_deg));
        ci.aspect = aspect;
        ci.near = camera.near;
        // Turns the stored direction round again, to the way the light travels. The swap above has
        // already put the shadowed light at this index.
        ci.light_dir = -Vec3(fb.light_dir[shadow_index]);
        ci.count = shadow_light->split_count();
        // Shadows end at the light's distance or the camera's far one, whichever is nearer. With
        // four cascades, split ends of 10, 30, 70 and 100 and a reach of 60 become 10, 30, 60 and
        // 60. The last cascade in use is set to the reach itself, so that none of the distance is
        // left uncovered.
        float reach = std::min(shadow_light->shadow_max_distance, camera.far);
        std::array<float, 4> ends = shadow_light->split_distances();
        for (int i = 0; i < 4; ++i)
            ci.splits[size_t(i)] = std::min(ends[size_t(i)], reach);
        ci.splits[size_t(ci.count - 1)] = reach;
        ci.atlas_size = atlas;
        // Needs the colour plan made above: the surfaces in it are what shadows can fall on.
        ShadowReceivers receivers = shadow_receivers(s.plan);
        ci.has_receivers = receivers.known;
        ci.receivers = std::move(receivers.boxes);
        // Padding in texels: the normal bias, not below 0, plus one. A bias of 2 gives 3.
        ci.receiver_pad_texels = std::max(shadow_light->shadow_normal_bias, 0.0f) + 1.0f;
        cascades = fit_cascades(ci);
        s.plan.shadow.resize(cascades.cascades.size());
        // A cascade without a used part gets no casters, and the shadow pass skips it by the same
        // test. The instances of the casters go into the same array as those of the colour pass,
        // and DrawGroup::first tells where a draw's begin.
        for (size_t i = 0; i < cascades.cascades.size(); ++i)
            if (cascades.cascades[i].has_used_part())
                s.planner.plan_shadow(s.set,
                                      Frustum::from_matrix(used_view_proj(cascades.cascades[i])),
                                      s.plan.shadow[i], s.plan.instances);
    }

    glBindVertexArray(0);
    glBindBuffer(GL_ARRAY_BUFFER, s.instance_vbo);
    // Room for at least one instance, so the buffer is not of size 0 when nothing is drawn.
    // Growing at least doubles it: a need of 1100 bytes after 1000 allocates 2000, which keeps a
    // slowly growing scene from enlarging it frame after frame.
    size_t bytes = std::max<size_t>(s.plan.instances.size(), 1) * sizeof(InstanceData);
    if (bytes > s.instance_capacity) s.instance_capacity = std::max(bytes, s.instance_capacity * 2);
    // Orphan last frame's storage so the driver need not wait for draws still reading it.
    glBufferData(GL_ARRAY_BUFFER, GLsizeiptr(s.instance_capacity), nullptr, GL_STREAM_DRAW);
    if (!s.plan.instances.empty())
        glBufferSubData(GL_ARRAY_BUFFER, 0, GLsizeiptr(s.plan.instances.size() * sizeof(InstanceData)),
                        s.plan.instances.data());

    // Frame block.
    Mat4 proj = camera.projection(aspect);
    Mat4 view_m = glm::inverse(cam_world.to_mat4());
    fb.view_proj = proj * view_m;
    fb.inv_view_proj = glm::inverse(fb.view_proj);
    // Spare fourth components carry scalars: the running time here and the far distance in
    // camera_fwd.
    fb.camera_pos = Vec4(cam_pos, float(tree.running_time()));
    fb.camera_fwd = Vec4(cam_fwd, camera.far);
    // The last component is set below to the end of the last cascade. It stays 0 without shadows,
    // and draw_reach and split_rows get it as the shadow distance.
    fb.counts = Vec4(float(nlights), float(shadow_index), float(cascades.cascades.size()), 0.0f);
    if (shadow_light) {
        const auto& cs = cascades.cascades;
        for (size_t i = 0; i < cs.size(); ++i) {
            fb.shadow_mat[i] = cs[i].atlas_matrix;
            fb.split_far[int(i)] = cs[i].far_depth;
            fb.texel_world[int(i)] = cs[i].texel_world;
            fb.depth_range[int(i)] = cs[i].depth_range;
            fb.atlas_rect[i] = cs[i].atlas_rect;
        }
        float end = cs.back().far_depth;
        fb.counts.w = end;
        // The tangent taken below is that of half the light's angular size: 0.5 degrees give about
        // 0.0044. A size of 0 gives 0, which leaves FEAT_SHADOW_BLOCKER out of the programs.
        float half_angle = float(deg_to_rad(std::max(shadow_light->angular_size_deg, 0.0f))) * 0.5f;
        // Depth bias in texels of each cascade (0.1 of the light's bias is one texel), so it
        // scales with the cascade instead of being one distance for all of them.
        fb.shadow = Vec4(std::max(shadow_light->shadow_depth_bias * 10.0f, 0.25f),
                         std::max(shadow_light->shadow_normal_bias, 0.0f),
                         std::max(shadow_light->shadow_blur, 0.0f), std::tan(half_angle));
        // A band of 0 turns blending between cascades off, and FEAT_SHADOW_BLEND follows from it.
        // The second value is the size of one atlas texel in texture coordinates; the third is 90
        // for shadows that end at 100.
        fb.shadow2 = Vec4(shadow_light->blend_splits ? CASCADE_BLEND_BAND : 0.0f, 1.0f / float(s.atlas_size),
                          end * 0.9f, 0.0f);
    }
    // Sky and ambient, lit from the first directional light.
    Vec3 sun_travel(0.0f), sun_color(0.0f);
    float sun_size = 0.0f;
    // Searched in the gathered list and not in light_dir, whose order may have changed for the
    // shadowed light. Without a usable light the sun's colour stays zero.
    auto sun = std::find_if(s.set.lights.begin(), s.set.lights.end(), light_usable);
    if (sun != s.set.lights.end()) {
        const LightItem& l = *sun;
        sun_travel = l.direction;
        sun_color = lin3(l.node->color) * l.node->energy;
        sun_size = l.node->angular_size_deg;
    }
    SkyModel sky = SkyModel::from(env, sun_travel, sun_color, sun_size);
    update_ambient(s, env, sky, sun_travel, sun_color, sun_size);
    for (int i = 0; i < 9; ++i) fb.sh[i] = Vec4(s.ambient.c[size_t(i)], 0.0f);
    bool fog = env.fog_enabled && env.fog_density > 0.0f;
    // A density of 0 stands for no fog. The last component is the fade distance, which is set
    // whether there is fog or not.
    fb.fog = Vec4(fog ? env.fog_density : 0.0f, std::clamp(env.fog_aerial_perspective, 0.0f, 1.0f),
                  std::clamp(env.fog_sky_affect, 0.0f, 1.0f), camera.far * FAR_FADE_START);
    fb.fog_color = Vec4(lin3(env.fog_light_color), 1.0f);
    fb.sky_top = Vec4(sky.top, sky.sky_curve);
    fb.sky_horizon = Vec4(sky.horizon, sky.ground_curve);
    fb.ground_bottom = Vec4(sky.ground_bottom, std::cos(sky.sun_angle_max));
    fb.ground_horizon = Vec4(sky.ground_horizon, sky.sun_curve);
    fb.sun_dir = Vec4(sky.to_sun, sky.has_sun ? sky.sun_disc_radius : 0.0f);
    fb.sun_color = Vec4(sky.sun_color, std::cos(sky.sun_disc_radius));
    bool panorama = env.background == Background::Panorama && env.panorama.texture;
    // 0 is a plain colour, 1 the procedural sky and 2 a panorama. A panorama background without a
    // texture falls back to 0.
    float mode = env.background == Background::Sky ? 1.0f : panorama ? 2.0f : 0.0f;
    fb.sky_mode = Vec4(mode, env.panorama.energy, 0.0f, 0.0f);
    fb.background = Vec4(lin3(env.background_color), 1.0f);
    fb.tone = Vec4(env.exposure, 0.0f, filmic_scale(env.white), 0.0f);
    fb.adjust = Vec4(env.adjustment_enabled ? 1.0f : 0.0f, env.brightness, env.contrast,
                     env.saturation);
    s.frame_values = fb;
    // The block is complete by now. The new serial makes a program take these values the next time
    // use_program is called for it, so the block must not change after this point.
    ++s.frame_serial;

    // Set outright, so the passes below do not depend on how the previous frame's overlays left
    // GL.
    glDisable(GL_BLEND);
    glDisable(GL_SCISSOR_TEST);
    glEnable(GL_DEPTH_TEST);
    glFrontFace(GL_CCW);
    glCullFace(GL_BACK);

    // Shadow cascades.
    if (shadow_light) {
        glBindFramebuffer(GL_FRAMEBUFFER, s.atlas_fbo);
        glColorMask(GL_FALSE, GL_FALSE, GL_FALSE, GL_FALSE);
        glDepthMask(GL_TRUE);
        glDepthFunc(GL_LESS);
        glEnable(GL_SCISSOR_TEST);
        // Casters draw their faces turned away from the light: the lit faces then never
        // meet their own depth (no acne), and a ground plane, which shades nothing below
        // it, costs nothing.
        glCullFace(GL_FRONT);
        use_program(s, s.depth_program);
        for (size_t i = 0; i < cascades.cascades.size(); ++i) {
            const Cascade& c = cascades.cascades[i];
            if (!c.has_used_part()) continue;  // nothing reads this map
            // The viewport maps the whole cascade, while the scissor limits work to the part that
            // is read. glClear obeys the scissor but not the viewport, so without it the clear
            // would wipe the cascades drawn before.
            glViewport(c.viewport_origin.x, c.viewport_origin.y, c.viewport_size, c.viewport_size);
            glScissor(c.used_origin.x, c.used_origin.y, c.used_size.x, c.used_size.y);
            glClear(GL_DEPTH_BUFFER_BIT);
            glUniformMatrix4fv(s.depth_program.light_vp, 1, GL_FALSE, &c.view_proj[0][0]);
            for (const DrawGroup& g : s.plan.shadow[i]) {
                // This may upload the mesh and change the vertex array binding, so it comes before
                // glBindVertexArray.
                MeshGpu& mg = mesh_for(s, *g.mesh);
                if (g.surface >= mg.surfaces.size()) continue;
                const SurfaceGpu& sf = mg.surfaces[g.surface];
                glBindVertexArray(sf.vao);
                // A batch has its own buffer, drawn from its start, with the placement of the
                // whole in u_base. Other draws find their instances in the shared buffer and need
                // no common transform, so their base is the identity.
                if (g.batch) {
                    bind_instances(batch_buffer(s, *g.batch), 0);
                    set_base(s.depth_program, g.base);
                } else {
                    bind_instances(s.instance_vbo, g.first);
                    set_base(s.depth_program, Transform());
                }
                set_faces(g.both_faces, g);
                draw_surface(sf, GLsizei(g.count));
                counters_.add_shadow_draw(int64_t(sf.triangles * g.count));
                ++s.shadow_draws;
            }
        }
        // The colour pass clears and draws the whole target, so the scissor, the colour mask and
        // the culled side are put back first.
        glDisable(GL_SCISSOR_TEST);
        glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
        glCullFace(GL_BACK);
    }

    // Colour pass.
    GLuint target = direct ? 0 : (samples > 0 ? s.targets.ms_fbo : s.targets.fbo);
    glBindFramebuffer(GL_FRAMEBUFFER, target);
    glViewport(0, 0, scene_size.x, scene_size.y);
    // glClear leaves depth alone while the depth mask is off, so this has to precede the clear
    // below.
    glDepthMask(GL_TRUE);
    // Less-or-equal lets the sky, drawn at the far plane, pass against the cleared depth of 1;
    // GL_LESS would reject it.
    glDepthFunc(GL_LEQUAL);

    // The atlas is bound to two units, to be read with and without depth comparison. Sampler
    // objects make that possible for one texture. Without shadows a single far texel takes its
    // place.
    glActiveTexture(GL_TEXTURE0 + UNIT_SHADOW);
    glBindTexture(GL_TEXTURE_2D, shadow_light ? s.atlas_tex : s.dummy_depth);
    glBindSampler(UNIT_SHADOW, s.shadow_cmp_sampler);
    glActiveTexture(GL_TEXTURE0 + UNIT_SHADOW_RAW);
    glBindTexture(GL_TEXTURE_2D, shadow_light ? s.atlas_tex : s.dummy_depth);
    glBindSampler(UNIT_SHADOW_RAW, s.shadow_raw_sampler);
    glActiveTexture(GL_TEXTURE0 + UNIT_PANORAMA);
    glBindTexture(GL_TEXTURE_2D, panorama ? texture_for(s, env.panorama.texture.get()) : s.white_tex);
    glBindSampler(UNIT_PANORAMA, s.samplers[int(TextureFilter::Linear)]);

    // The light count is part of the program key, so another number of lights selects other
    // programs for lit materials.
    uint32_t frame_features = uint32_t(nlights) << FEAT_LIGHTS_SHIFT;
    if (shadow_light) {
        frame_features |= FEAT_SHADOWS;
        // One cascade sets neither cascade bit, two set FEAT_CASCADES_2, and three use the same
        // program as four.
        size_t n = cascades.cascades.size();
        if (n == 2) frame_features |= FEAT_CASCADES_2;
        if (n > 2) frame_features |= FEAT_CASCADES_4;
        if (fb.shadow.w > 0.0f) frame_features |= FEAT_SHADOW_BLOCKER;
        // The wider filter is chosen for a light with an angular size or a blur above 1; a
        // point-like light with blur 1 goes without it.
        if (fb.shadow.w > 0.0f || fb.shadow.z > 1.0f) frame_features |= FEAT_SHADOW_SOFT;
        if (n > 1 && fb.shadow2.x > 0.0f) frame_features |= FEAT_SHADOW_BLEND;
    }
    if (fog) frame_features |= FEAT_FOG;
    if (fog && fb.fog.y > 0.0f) frame_features |= FEAT_AERIAL;
    if (rs.deband || env.deband) frame_features |= FEAT_DEBAND;
    if (env.tonemap == Tonemap::Filmic) frame_features |= FEAT_TONE_FILMIC;
    if (env.tonemap == Tonemap::Aces) frame_features |= FEAT_TONE_ACES;
    if (env.adjustment_enabled) frame_features |= FEAT_ADJUST;
    if (mode == 1.0f) frame_features |= FEAT_SKY_PROCEDURAL;
    if (mode == 2.0f) frame_features |= FEAT_SKY_PANORAMA;
    if (mode == 1.0f && sky.has_sun) frame_features |= FEAT_SKY_SUN;
    if (mode > 0.0f) frame_features |= FEAT_SKY_FADE;
    MaterialBinder binder{s, frame_features};

    // The sky pass fills every pixel no surface covers, so only depth needs clearing then.
    uint32_t sky_features = frame_features & ~(FEAT_SHADOW_BITS | FEAT_LIGHTS_BITS | FEAT_SKY_FADE);
    const Program* sky_prog = sky_program(s, sky_features);
    Vec3 bg = glm::clamp(Vec3(fb.background), Vec3(0.0f), Vec3(1.0f));
    // Shows only if the sky program failed to link, as the sky otherwise covers the open pixels.
    glClearColor(bg.x, bg.y, bg.z, 1.0f);
    glClear(sky_prog ? GL_DEPTH_BUFFER_BIT : GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);

    // Turns a draw's reach into the bits it can do without: a surface nearer than the fade
    // distance loses the sky fade, one beyond the shadow distance the shadow code.
    auto drop_bits = [](const DrawReach& r) {
        return (r.sky_fade ? 0u : FEAT_SKY_FADE) | (r.shadow ? 0u : FEAT_SHADOW_BITS);
    };
    // objects: how many nodes this draw counts for (a draw cut into bands counts them once).
    auto draw_colour = [&](const DrawGroup& g, uint32_t drop, uint32_t objects) {
        // The program is bound first because set_base writes to the current one. A material whose
        // program failed is not drawn at all.
        const Program* p =
            binder.bind(*g.material, g.axis_aligned, drop, g.flat_faces, g.albedo_per_instance);
        if (!p) return;
        MeshGpu& mg = mesh_for(s, *g.mesh);
        if (g.surface >= mg.surfaces.size()) return;
        const SurfaceGpu& sf = mg.surfaces[g.surface];
        glBindVertexArray(sf.vao);
        if (g.batch) {
            bind_instances(batch_buffer(s, *g.batch), 0);
            set_base(*p, g.base);
        } else {
            bind_instances(s.instance_vbo, g.first);
            set_base(*p, Transform());
        }
        set_faces(g.material->both_faces, g);
        draw_surface(sf, GLsizei(g.count));
        counters_.add_draw(int64_t(sf.triangles * g.count), objects);
    };

    // A point can be past the fade start only if its view depth is past the start times the
    // cosine of the widest angle in the frustum.
    float tan_half = std::tan(float(deg_to_rad(camera.fov_deg)) * 0.5f);
    float scene_aspect = float(scene_size.x) / float(std::max(scene_size.y, 1));
    float fade_depth =
        fb.fog.w / std::sqrt(1.0f + tan_half * tan_half * (1.0f + scene_aspect * scene_aspect));
    for (const DrawGroup& g : s.plan.opaque) {
        glDepthMask(g.material->no_depth_write ? GL_FALSE : GL_TRUE);
        DrawReach reach = draw_reach(g.bounds, cam_pos, cam_fwd, fb.fog.w, fb.counts.w);
        RowBand bands[5];
        int n = 0;
        // Draws that could use the fade or the shadow in part of their rows are cut into
        // bands of rows, each drawn by the program it needs. Only a few large objects are:
        // a group of many small ones would be sent once per band.
        if ((reach.sky_fade || reach.shadow) && g.count <= 2)
            n = split_rows(g.bounds, fb.view_proj, cam_pos, cam_fwd, camera.near, camera.far,
                           fade_depth, fb.counts.w, scene_size.y, bands);
        // Cutting costs a draw per band, so the bands have to span enough rows: at least 135 of
        // 1080. With one band or none there is nothing to cut, and the draw goes out whole with
        // its own reach.
        bool worth = n > 1 && bands[n - 1].y1 - bands[0].y0 >= scene_size.y / 8;
        if (!worth) {
            draw_colour(g, drop_bits(reach), g.objects);
            continue;
        }
        glEnable(GL_SCISSOR_TEST);
        for (int k = 0; k < n; ++k) {
            glScissor(0, bands[k].y0, scene_size.x, bands[k].y1 - bands[k].y0);
            // A band keeps a feature when both the draw as a whole and the band's own rows can
            // reach it.
            DrawReach r{reach.sky_fade && bands[k].reach.sky_fade,
                        reach.shadow && bands[k].reach.shadow};
            draw_colour(g, drop_bits(r), k == 0 ? g.objects : 0);
        }
        glDisable(GL_SCISSOR_TEST);
    }

    // The sky fills what no surface covered: drawn on the far plane after the opaque ones.
    if (const Program* sp = sky_prog) {
        glDepthMask(GL_FALSE);
        glDisable(GL_CULL_FACE);
        use_program(s, *sp);
        // The sky program was made current without the binder knowing. Clearing its record makes
        // the next bind send everything again; otherwise a transparent draw with the last opaque
        // material would run with the sky program.
        binder.current = nullptr;
        binder.last_material = nullptr;
        glBindVertexArray(s.empty_vao);
        // One triangle covers the picture. Its vertices carry no attributes, so the vertex shader
        // has to place them by itself.
        glDrawArrays(GL_TRIANGLES, 0, 3);
        counters_.add_draw(1, 0);
    }

    if (!s.plan.transparent.empty()) {
        glEnable(GL_BLEND);
        // Alpha has its own factors, so that covering an opaque pixel leaves it opaque: 0.5 over 1
        // gives 0.5 + 1 * 0.5 = 1, whereas the colour factors would give 0.75.
        glBlendFuncSeparate(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA, GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
        // Transparent surfaces are still tested against the opaque depth but write none, so they
        // do not hide one another. They are drawn in the order the plan lists them.
        glDepthMask(GL_FALSE);
        for (const DrawGroup& g : s.plan.transparent)
            draw_colour(g, drop_bits(draw_reach(g.bounds, cam_pos, cam_fwd, fb.fog.w, fb.counts.w)),
                        g.objects);
        glDisable(GL_BLEND);
    }
    glDepthMask(GL_TRUE);
    glFrontFace(GL_CCW);
    glBindVertexArray(0);

    // Scale the 3D picture up to the output (resolving the samples first).
    if (!direct) {
        if (samples > 0) {
            // A multisample resolve cannot scale, so the samples go one to one into the
            // single-sample target first, and the triangle below does the scaling. It counts as a
            // draw without triangles.
            glBindFramebuffer(GL_READ_FRAMEBUFFER, s.targets.ms_fbo);
            glBindFramebuffer(GL_DRAW_FRAMEBUFFER, s.targets.fbo);
            glBlitFramebuffer(0, 0, scene_size.x, scene_size.y, 0, 0, scene_size.x, scene_size.y,
                              GL_COLOR_BUFFER_BIT, GL_NEAREST);
            counters_.add_draw(0, 0);
        }
        glBindFramebuffer(GL_FRAMEBUFFER, 0);
        glViewport(0, 0, view.x, view.y);
        glDisable(GL_DEPTH_TEST);
        glDisable(GL_CULL_FACE);
        // Made current directly, without use_program, as this program is given none of the frame's
        // values.
        glUseProgram(s.blit_program.id);
        glActiveTexture(GL_TEXTURE0);
        glBindTexture(GL_TEXTURE_2D, s.targets.color_tex);
        glBindSampler(0, s.samplers[int(TextureFilter::Linear)]);
        glBindVertexArray(s.empty_vao);
        glDrawArrays(GL_TRIANGLES, 0, 3);
        counters_.add_draw(1, 0);
    }

    // Leave GL as the overlays expect it: window framebuffer at full size, no depth test,
    // culling or blending, and no sampler objects overriding their textures' filtering.
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    glViewport(0, 0, view.x, view.y);
    glDisable(GL_DEPTH_TEST);
    glDisable(GL_CULL_FACE);
    glDisable(GL_BLEND);
    glDepthMask(GL_TRUE);
    for (GLuint u = 0; u < GLuint(UNIT_CUSTOM + 8); ++u) glBindSampler(u, 0);
    glActiveTexture(GL_TEXTURE0);
    glBindVertexArray(0);
    glUseProgram(0);

    // Runs after the 3D passes, when the entries this frame used have been dated.
    sweep(s);
    draw_overlays(tree);
    s.cpu_ms = (ticks_sec_precise() - t_start) * 1000.0;
    counters_.set_cpu_ms(s.cpu_ms);
    // Placed after the overlays, so the fence covers their GL work too.
    mark_frame_end(s);
    // This wait uses up the fence, so the one at the start of the next frame returns at once.
    if (rs.finish_each_frame) wait_for_last_frame(s);
    counters_.end_frame(ticks_sec_precise());
}

// Copies the window's picture into out, top row first. It has to run after draw and before the
// buffers are swapped, because a swap may leave the back buffer undefined. The size is that of the
// window, whatever scale the 3D view had. Returns false for an empty view, leaving out untouched,
// or on a GL error, when out has already been resized.
bool GlRenderer::read_pixels(Image& out) {
    if (view_size_.x <= 0 || view_size_.y <= 0) return false;
    out.resize(view_size_.x, view_size_.y);
    glBindFramebuffer(GL_READ_FRAMEBUFFER, 0);
    glReadBuffer(GL_BACK);
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadPixels(0, 0, out.width, out.height, GL_RGBA, GL_UNSIGNED_BYTE, out.rgba.data());
    GLenum err = glGetError();
    if (err != GL_NO_ERROR) {
        log_warning(strprintf("reading the frame back failed (GL error 0x%04x)", err));
        return false;
    }
    out.flip_rows();  // GL rows start at the bottom
    // The window's alpha is whatever blending left there; a captured frame is opaque.
    for (size_t i = 3; i < out.rgba.size(); i += 4) out.rgba[i] = 255;
    return true;
}

}  // namespace orv
