/*
 * Makes, caches and frees the GL objects that drawing needs: programs, vertex and instance
 * buffers, textures, samplers, the shadow atlas and the off-screen targets. All of it hangs off
 * one GlState, which create_resources() fills first, since the shader header it stores goes in
 * front of each program linked later. During a frame the *_for() and *_program() lookups create an
 * object on first use and stamp meshes, textures and batches with the frame number. sweep() reads
 * those stamps to free what has gone unused, and release_all() deletes the rest. Everything here
 * needs the renderer's GL context to be current.
 */
#include <algorithm>
#include <cstring>
#ifdef __GLIBC__
#include <malloc.h>
#endif

#include "engine/core/clock.h"
#include "engine/core/format.h"
#include "engine/core/log.h"
#include "engine/material/shader_material.h"
#include "engine/render/counters.h"
#include "engine/render/gl/gl_program.h"
#include "engine/render/gl/gl_state.h"
#include "engine/render/gpu_memory.h"
#include "engine/scene/instanced_batch.h"

namespace orv {

namespace {

// Compared in sweep(), which looks only at frames divisible by 60, so a copy really goes 181 to
// 240 frames after its last use. One last used in frame 100 survives frame 240 (limit 60) and goes
// in frame 300 (limit 120).
constexpr int UNUSED_FRAMES_BEFORE_FREE = 180;  // GPU copies nobody drew for this long go
// 1,048,576 bytes of released texture pixels; reaching it makes sweep() trim at once instead of
// waiting for its 60-frame step.
constexpr size_t RELEASED_BYTES_BEFORE_TRIM = size_t(1) << 20;

// Gives the pages of freed memory back to the system (every arena of the C library's
// allocator; elsewhere nothing to do).
void return_free_memory() {
#ifdef __GLIBC__
    // The argument is the slack to keep at the top of the heap: none.
    malloc_trim(0);
#endif
}

// Returns 0 when the build fails. On success the new program is left in use, and custom_program()
// relies on that to set its own sampler uniforms straight after.
GLuint link_program(const std::string& header, const std::string& vs, const std::string& fs,
                    const std::string& what) {
    GLuint p = build_gl_program(header, vs, fs, what);
    if (!p) return 0;
    glUseProgram(p);
    // Sampler uniforms belong to the program and keep their value, so setting the texture units
    // once after linking is enough. A name the linker dropped has location -1 and is passed over,
    // which lets one list serve the surface, sky, depth and blit programs.
    auto unit = [p](const char* name, int u) {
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
    unit("t_source", 0);
    return p;
}

// A uniform the program does not use gets location -1, which glUniform calls ignore, so the same
// list fits every kind of program.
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

// ---- one release path for every GPU copy ---------------------------------------------------

void release(SurfaceGpu& sf) {
    // The memory accounting is told first, while the ids are still known; the reset at the end
    // zeroes them. Because the GL ignores deletion of id 0, releasing an already released surface
    // deletes nothing twice.
    gpu_memory_forget(GpuObject::Buffer, sf.vbo);
    gpu_memory_forget(GpuObject::Buffer, sf.ibo);
    gpu_memory_forget(GpuObject::Buffer, sf.instances);
    glDeleteVertexArrays(1, &sf.vao);
    glDeleteBuffers(1, &sf.vbo);
    if (sf.ibo) glDeleteBuffers(1, &sf.ibo);
    if (sf.instances) glDeleteBuffers(1, &sf.instances);
    sf = SurfaceGpu{};
}
void release(MeshGpu& m) {
    // The revision is left as it was: upload_mesh() sets it anew after its own release, and
    // sweep() erases the whole entry.
    for (SurfaceGpu& sf : m.surfaces) release(sf);
    m.surfaces.clear();
}
void release(TextureGpu& t) {
    gpu_memory_forget(GpuObject::Texture, t.id);
    if (t.id) glDeleteTextures(1, &t.id);
    t.id = 0;
}
void release(BatchGpu& b) {
    // Revision and capacity stay behind, so batch_buffer() has to test vbo before it trusts them.
    gpu_memory_forget(GpuObject::Buffer, b.vbo);
    glDeleteBuffers(1, &b.vbo);
    b.vbo = 0;
}
void release(Targets& t) {
    gpu_memory_forget(GpuObject::Texture, t.color_tex);
    gpu_memory_forget(GpuObject::Renderbuffer, t.depth_rb);
    gpu_memory_forget(GpuObject::Renderbuffer, t.ms_color_rb);
    gpu_memory_forget(GpuObject::Renderbuffer, t.ms_depth_rb);
    glDeleteFramebuffers(1, &t.fbo);
    glDeleteFramebuffers(1, &t.ms_fbo);
    glDeleteTextures(1, &t.color_tex);
    GLuint rbs[3] = {t.depth_rb, t.ms_color_rb, t.ms_depth_rb};
    glDeleteRenderbuffers(3, rbs);
    // Clears the size and sample count along with the ids, so the early return in ensure_targets()
    // cannot match targets that are gone.
    t = Targets{};
}
void release(Program& p) {
    if (p.id) glDeleteProgram(p.id);
    p.id = 0;
}

// ---- GPU copies -------------------------------------------------------------------------

void upload_mesh(MeshGpu& g, const Mesh& mesh) {
    // The old surfaces go first, as the new mesh may have a different number of them or another
    // vertex layout. The scratch vector below is shared by all surfaces to save allocations.
    release(g);
    std::vector<float> v;
    for (const Surface& src : mesh.surfaces()) {
        SurfaceGpu sf;
        size_t n = src.positions.size();
        // Position, normal, uv, tangent; then the colour and the second uv set where the
        // surface has them.
        const bool colors = !src.colors.empty(), uvs2 = !src.uvs2.empty();
        // Offsets are in floats. With colours and a second uv set the colour starts at 12, uv2 at
        // 16, and a vertex takes 18 floats (72 bytes); with uv2 alone it starts at 12 and a vertex
        // takes 14; with neither, 12 floats (48 bytes).
        const size_t color_at = 12, uv2_at = color_at + (colors ? 4 : 0);
        const size_t floats = uv2_at + (uvs2 ? 2 : 0);
        v.assign(n * floats, 0.0f);
        for (size_t i = 0; i < n; ++i) {
            float* o = &v[i * floats];
            const Vec3& p = src.positions[i];
            // The position count rules the vertex count. Shorter attribute lists are filled up
            // with defaults: normal up, uv zero, tangent along +x with handedness 1, and white for
            // the colours, so a partly filled surface still uploads without reading past a list's
            // end.
            Vec3 nn = i < src.normals.size() ? src.normals[i] : Vec3(0, 1, 0);
            Vec2 uv = i < src.uvs.size() ? src.uvs[i] : Vec2(0.0f);
            Vec4 t = i < src.tangents.size() ? src.tangents[i] : Vec4(1, 0, 0, 1);
            o[0] = p.x, o[1] = p.y, o[2] = p.z;
            o[3] = nn.x, o[4] = nn.y, o[5] = nn.z;
            o[6] = uv.x, o[7] = uv.y;
            o[8] = t.x, o[9] = t.y, o[10] = t.z, o[11] = t.w;
            if (colors) {
                Vec4 c = i < src.colors.size() ? src.colors[i] : Vec4(1.0f);
                o[color_at] = c.x, o[color_at + 1] = c.y, o[color_at + 2] = c.z,
                o[color_at + 3] = c.w;
            }
            if (uvs2) {
                Vec2 uv2 = i < src.uvs2.size() ? src.uvs2[i] : Vec2(0.0f);
                o[uv2_at] = uv2.x, o[uv2_at + 1] = uv2.y;
            }
        }
        glGenVertexArrays(1, &sf.vao);
        // From here to the unbinding below, the attribute layout and the index buffer binding are
        // recorded in this vertex array; each pointer call also captures the buffer bound to
        // GL_ARRAY_BUFFER at that moment, so the vertex buffer must be bound before them.
        glBindVertexArray(sf.vao);
        glGenBuffers(1, &sf.vbo);
        glBindBuffer(GL_ARRAY_BUFFER, sf.vbo);
        glBufferData(GL_ARRAY_BUFFER, GLsizeiptr(v.size() * sizeof(float)), v.data(),
                     GL_STATIC_DRAW);
        gpu_memory_set(GpuObject::Buffer, sf.vbo, int64_t(v.size() * sizeof(float)));
        const GLsizei stride = GLsizei(floats * sizeof(float));
        glEnableVertexAttribArray(0);
        glVertexAttribPointer(0, 3, GL_FLOAT, GL_FALSE, stride, (void*)0);
        glEnableVertexAttribArray(1);
        glVertexAttribPointer(1, 3, GL_FLOAT, GL_FALSE, stride, (void*)(3 * sizeof(float)));
        glEnableVertexAttribArray(2);
        glVertexAttribPointer(2, 2, GL_FLOAT, GL_FALSE, stride, (void*)(6 * sizeof(float)));
        glEnableVertexAttribArray(3);
        glVertexAttribPointer(3, 4, GL_FLOAT, GL_FALSE, stride, (void*)(8 * sizeof(float)));
        // Attributes 4 to 7 advance once per instance, not per vertex. Only their switches and
        // divisors are set here; their pointers must be set to an instance buffer before a draw
        // reads them.
        for (GLuint a = 4; a <= 7; ++a) {
            glEnableVertexAttribArray(a);
            glVertexAttribDivisor(a, 1);
        }
        // Without colours the array stays disabled, and a shader that reads attribute 8 gets the
        // context's current constant value for it.
        if (colors) {
            glEnableVertexAttribArray(8);
            glVertexAttribPointer(8, 4, GL_FLOAT, GL_FALSE, stride,
                                  (void*)(color_at * sizeof(float)));
        }
        // Without a second set, maps that ask for it read the first.
        glEnableVertexAttribArray(9);
        glVertexAttribPointer(9, 2, GL_FLOAT, GL_FALSE, stride,
                              (void*)((uvs2 ? uv2_at : 6) * sizeof(float)));
        if (!src.indices.empty()) {
            glGenBuffers(1, &sf.ibo);
            // The element buffer binding is part of the vertex array's state, so this has to
            // happen while sf.vao is bound. Indices are 32-bit, hence the 4 bytes each.
            glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, sf.ibo);
            glBufferData(GL_ELEMENT_ARRAY_BUFFER, GLsizeiptr(src.indices.size() * 4),
                         src.indices.data(), GL_STATIC_DRAW);
            gpu_memory_set(GpuObject::Buffer, sf.ibo, int64_t(src.indices.size() * 4));
            sf.indexed = true;
            sf.count = GLsizei(src.indices.size());
        } else {
            sf.count = GLsizei(n);
        }
        sf.triangles = src.triangle_count();
        // Unbound so that a later element buffer binding cannot replace the one recorded in this
        // surface's vertex array.
        glBindVertexArray(0);
        g.surfaces.push_back(sf);
    }
    // Recorded last; mesh_for() compares it with the mesh's own revision to decide whether to
    // upload again.
    g.revision = mesh.revision();
    gl_ok("uploading a mesh");
}

std::string texture_name(const Texture& t) {
    return t.path().empty() ? strprintf("a %dx%d texture", t.width(), t.height())
                            : strprintf("texture '%s'", t.path().c_str());
}

GLuint upload_texture(const Texture& t) {
    // An error left by earlier calls is theirs, not this upload's.
    gl_ok("drawing (seen before uploading " + texture_name(t) + ")");
    // The upload goes through the active unit; what a draw has bound there stays bound.
    GLint bound = 0;
    // Reads the binding of whichever texture unit is active and puts it back after the upload, so
    // a first use in the middle of setting up a draw does not disturb a map bound earlier.
    glGetIntegerv(GL_TEXTURE_BINDING_2D, &bound);
    GLuint id = 0;
    glGenTextures(1, &id);
    glBindTexture(GL_TEXTURE_2D, id);
    // Rows are tightly packed. Under the GL's default alignment of 4, a 5-texel RGB row of 15
    // bytes would be read as 16 and each following row would shift.
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    int ch = t.channels();
    bool gpu_mips = !t.has_mipmaps();
    // sRGB formats exist for three and four channels only, and the GL makes mips only of
    // formats it can render to, which among sRGB ones is four channels alone: widen the
    // colour images it has to, to RGB or to RGBA.
    int wide_ch = !t.is_srgb() || ch == 4 ? ch : gpu_mips ? 4 : std::max(ch, 3);
    // For example, a one-channel sRGB image becomes RGBA when the GL makes its mips and RGB when
    // it brings its own, while a two-channel linear image stays RG8.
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
    std::vector<uint8_t> wide;
    int64_t bytes = 0;
    for (size_t i = 0; i < t.level_count(); ++i) {
        const TextureLevel& lv = t.level(i);
        const uint8_t* px = lv.pixels.data();
        if (wide_ch != ch) {
            // Each level is widened into the same scratch buffer, which glTexImage2D copies from
            // before the next level overwrites it.
            size_t n = size_t(lv.width) * size_t(lv.height);
            wide.resize(n * size_t(wide_ch));
            for (size_t k = 0; k < n; ++k) {
                const uint8_t* in = px + k * size_t(ch);
                uint8_t* out = &wide[k * size_t(wide_ch)];
                // Grey (and grey-alpha) to RGB; RGB gets an opaque alpha.
                for (int c = 0; c < 3; ++c) out[c] = ch < 3 ? in[0] : in[c];
                // So with four channels out, a grey-alpha texel (200, 90) becomes (200, 200, 200,
                // 90), and a plain grey 200 becomes (200, 200, 200, 255).
                if (wide_ch == 4) out[3] = ch == 2 ? in[1] : 255;
            }
            px = wide.data();
        }
        glTexImage2D(GL_TEXTURE_2D, GLint(i), GLint(internal), lv.width, lv.height, 0, fmt,
                     GL_UNSIGNED_BYTE, px);
        // Counts the widened channels, since those are what the GL was given.
        bytes += int64_t(lv.width) * lv.height * wide_ch;
    }
    // Has to follow the base level's upload, from which the chain is computed. A 1024x1024 RGBA
    // image is then booked as 4,194,304 + 1,398,101 bytes.
    if (gpu_mips) glGenerateMipmap(GL_TEXTURE_2D);
    // A full chain the GL made adds a third to the base level.
    gpu_memory_set(GpuObject::Texture, id, gpu_mips ? bytes + bytes / 3 : bytes);
    // These filters count only where no sampler object is bound to the unit; a bound sampler
    // overrides them.
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR_MIPMAP_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    bool ok = gl_ok("uploading " + texture_name(t));
    glBindTexture(GL_TEXTURE_2D, GLuint(bound));
    // On a GL error the half-made texture is dropped and 0 returned, which texture_for() remembers
    // and draws as white.
    if (!ok) {
        gpu_memory_forget(GpuObject::Texture, id);
        glDeleteTextures(1, &id);
        return 0;
    }
    return id;
}

// Erases the entries of a GPU cache last used before `old`, releasing each one first.
template <class Map, class Release>
void drop_unused(Map& cache, int64_t old, Release release) {
    // erase() returns the next entry, so the iterator moves on by itself after a removal and is
    // stepped only when the entry stays.
    for (auto it = cache.begin(); it != cache.end();) {
        if (it->second.last_used < old) {
            release(it->second);
            it = cache.erase(it);
        } else {
            ++it;
        }
    }
}

// ---- start-up resources ------------------------------------------------------------------

GLenum gl_wrap(TextureWrap w) {
    switch (w) {
        case TextureWrap::ClampToEdge:
            return GL_CLAMP_TO_EDGE;
        case TextureWrap::MirroredRepeat:
            return GL_MIRRORED_REPEAT;
        case TextureWrap::Repeat:
            break;
    }
    return GL_REPEAT;
}

// A sampler of a material's filter (by TextureFilter) and wrap modes.
GLuint make_sampler(const GlState& s, int filter, TextureWrap u, TextureWrap v) {
    // Indexed by the filter number, so the caller must pass 0 to 3. Filters 2 and 3 share the
    // trilinear mode; 3 differs only in the anisotropy set below.
    const GLenum mins[4] = {GL_NEAREST, GL_LINEAR, GL_LINEAR_MIPMAP_LINEAR,
                            GL_LINEAR_MIPMAP_LINEAR};
    GLuint id = 0;
    glGenSamplers(1, &id);
    glSamplerParameteri(id, GL_TEXTURE_MIN_FILTER, GLint(mins[filter]));
    glSamplerParameteri(id, GL_TEXTURE_MAG_FILTER, filter == 0 ? GL_NEAREST : GL_LINEAR);
    glSamplerParameteri(id, GL_TEXTURE_WRAP_S, GLint(gl_wrap(u)));
    glSamplerParameteri(id, GL_TEXTURE_WRAP_T, GLint(gl_wrap(v)));
    // Without the extension, filter 3 is plain trilinear. With it the level is capped at 8: a GL
    // offering 16 gets 8, one offering 4 gets 4.
    if (filter == int(TextureFilter::Anisotropic) && s.anisotropic)
        glSamplerParameterf(id, GL_TEXTURE_MAX_ANISOTROPY_EXT, std::min(8.0f, s.max_aniso));
    return id;
}

void create_samplers(GlState& s) {
    // Must come before the samplers are made, because make_sampler() reads both the flag and the
    // limit.
    s.anisotropic = gl_has_extension("GL_EXT_texture_filter_anisotropic");
    if (s.anisotropic) glGetFloatv(GL_MAX_TEXTURE_MAX_ANISOTROPY_EXT, &s.max_aniso);
    for (int i = 0; i < 4; ++i)
        s.samplers[i] = make_sampler(s, i, TextureWrap::Repeat, TextureWrap::Repeat);
    auto edge_sampler = [](GLuint& id, GLint filter) {
        glGenSamplers(1, &id);
        glSamplerParameteri(id, GL_TEXTURE_MIN_FILTER, filter);
        glSamplerParameteri(id, GL_TEXTURE_MAG_FILTER, filter);
        glSamplerParameteri(id, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
        glSamplerParameteri(id, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    };
    // The same depth texture can be read in two ways. Through this sampler a lookup returns the
    // result of comparing a reference depth with the stored one, and linear filtering blends
    // neighbouring results; through the raw sampler it returns the nearest stored depth itself.
    edge_sampler(s.shadow_cmp_sampler, GL_LINEAR);
    glSamplerParameteri(s.shadow_cmp_sampler, GL_TEXTURE_COMPARE_MODE, GL_COMPARE_REF_TO_TEXTURE);
    glSamplerParameteri(s.shadow_cmp_sampler, GL_TEXTURE_COMPARE_FUNC, GL_LEQUAL);
    edge_sampler(s.shadow_raw_sampler, GL_NEAREST);
}

// The white texture that stands in for missing maps, and the far depth that stands in for
// the shadow atlas when there is none.
void create_defaults(GlState& s) {
    glGenBuffers(1, &s.instance_vbo);
    glGenVertexArrays(1, &s.empty_vao);
    glGenTextures(1, &s.white_tex);
    glBindTexture(GL_TEXTURE_2D, s.white_tex);
    const uint8_t white[4] = {255, 255, 255, 255};
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, 1, 1, 0, GL_RGBA, GL_UNSIGNED_BYTE, white);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
    // No filter is set on this one, and the GL's default minifying filter expects mipmaps, so it
    // must be read through a sampler object, as the two shadow samplers provide.
    glGenTextures(1, &s.dummy_depth);
    glBindTexture(GL_TEXTURE_2D, s.dummy_depth);
    // All bits set is depth 1.0, the far end. Under GL_LEQUAL every reference from 0 to 1 passes
    // against it, so nothing counts as shadowed.
    const uint16_t far_depth = 0xffff;
    glTexImage2D(GL_TEXTURE_2D, 0, GL_DEPTH_COMPONENT16, 1, 1, 0, GL_DEPTH_COMPONENT,
                 GL_UNSIGNED_SHORT, &far_depth);
}

Program built(GlState& s, const std::string& vs, const std::string& fs, const std::string& what) {
    // Set even if the build fails, since compiling uses scratch memory either way; sweep() hands
    // it back later. A failed build yields a Program with id 0, which callers must test.
    s.trim_due = true;
    Program p;
    p.id = link_program(s.header, vs, fs, what);
    if (p.id) fill_locations(p);
    return p;
}

std::string key_text(const ShaderKey& k) {
    return strprintf("0x%llx, %d lights", (unsigned long long)k.bits, int(k.lights));
}

}  // namespace

bool gl_ok(const std::string& what) {
    // The GL may hold several error flags, so the rest are drained after the first. Only the first
    // is logged, and the next check starts with none left over. Some callers use this purely to
    // clear and report earlier errors.
    GLenum err = glGetError();
    if (err == GL_NO_ERROR) return true;
    while (glGetError() != GL_NO_ERROR) {
    }
    log_warning(strprintf("GL error 0x%04x while %s", err, what.c_str()));
    return false;
}

bool create_resources(GlState& s, bool values_as_inputs, bool gles) {
    // With room for them, surfaces take the values every pixel reads as flat inputs.
    s.header = shader_header(gles) + (values_as_inputs ? "#define VALUES_AS_INPUTS\n" : "");
    // built() reads s.header, so the header has to be complete by now. These two programs are
    // required: if either fails, the state is marked failed and no samplers or default textures
    // are made.
    s.depth_program = built(s, depth_vertex_source(), depth_fragment_source(), "the depth program");
    s.blit_program = built(s, blit_vertex_source(), blit_fragment_source(), "the blit program");
    if (!s.depth_program.id || !s.blit_program.id) {
        s.failed = true;
        return false;
    }
    GLint max_tex = 0, max_samples = 0;
    glGetIntegerv(GL_MAX_TEXTURE_SIZE, &max_tex);
    // If the query yields nothing, the limit already in the state stays.
    if (max_tex > 0) s.max_texture_size = max_tex;
    glGetIntegerv(GL_MAX_SAMPLES, &max_samples);
    s.max_samples = max_samples;
    create_defaults(s);
    create_samplers(s);
    return gl_ok("making the renderer's resources");
}

void release_all(GlState& s) {
    if (s.last_frame_done) glDeleteSync(s.last_frame_done);
    s.last_frame_done = nullptr;
    for (auto& [k, p] : s.surface_programs) release(p);
    // Custom programs are nested: by material id, then by shader key.
    for (auto& [id, by_key] : s.custom_programs)
        for (auto& [k, c] : by_key) release(c.program);
    for (auto& [k, p] : s.sky_programs) release(p);
    release(s.depth_program);
    release(s.blit_program);
    for (auto& [k, m] : s.meshes) release(m);
    for (auto& [k, t] : s.textures) release(t);
    for (auto& [k, b] : s.batches) release(b);
    gpu_memory_forget(GpuObject::Buffer, s.instance_vbo);
    gpu_memory_forget(GpuObject::Texture, s.atlas_tex);
    glDeleteBuffers(1, &s.instance_vbo);
    glDeleteVertexArrays(1, &s.empty_vao);
    GLuint texs[3] = {s.white_tex, s.atlas_tex, s.dummy_depth};
    glDeleteTextures(3, texs);
    glDeleteSamplers(4, s.samplers);
    // The three-dimensional array is passed as one flat run of ids. Samplers are made on demand,
    // so many slots may be 0, which the GL ignores. Zeroing the array afterwards makes the slots
    // read as not yet made; data_samplers gets the same treatment.
    glDeleteSamplers(GLsizei(sizeof(s.wrap_samplers) / sizeof(GLuint)), &s.wrap_samplers[0][0][0]);
    std::memset(s.wrap_samplers, 0, sizeof(s.wrap_samplers));
    glDeleteSamplers(GLsizei(sizeof(s.data_samplers) / sizeof(GLuint)), &s.data_samplers[0][0]);
    std::memset(s.data_samplers, 0, sizeof(s.data_samplers));
    glDeleteSamplers(1, &s.shadow_cmp_sampler);
    glDeleteSamplers(1, &s.shadow_raw_sampler);
    glDeleteFramebuffers(1, &s.atlas_fbo);
    release(s.targets);
}

// ---- caches ------------------------------------------------------------------------------

// A texture the GL cannot hold is drawn as white (said once, when first used).
GLuint texture_for(GlState& s, const Texture* t) {
    if (!t) return s.white_tex;
    auto it = s.textures.find(t->id());
    // The entry is stored even when there is no usable texture, with id 0. Later lookups then find
    // it and return white without trying the upload or logging again while the entry lives.
    if (it == s.textures.end()) {
        GLuint id = 0;
        if (t->width() > s.max_texture_size || t->height() > s.max_texture_size)
            log_warning(
                strprintf("%s is %dx%d texels, more than this GL's limit of %d a side: "
                          "drawn without it",
                          texture_name(*t).c_str(), t->width(), t->height(), s.max_texture_size));
        else
            id = upload_texture(*t);
        TextureGpu g;
        g.id = id;
        if (id) {
            // The GL holds the pixels now; a texture that can read them again lets its own go.
            size_t freed = t->release_pixels();
            s.released_bytes += freed;
            if (freed) {
                // A weak reference, so the cache does not keep the texture alive; sweep() uses it
                // to tell whether the only copy still has an owner.
                g.source = t->weak_from_this();
                g.only_copy = true;
            }
        }
        it = s.textures.emplace(t->id(), std::move(g)).first;
    }
    it->second.last_used = s.frame;
    return it->second.id ? it->second.id : s.white_tex;
}

GLuint sampler_for(GlState& s, TextureFilter filter, TextureWrap u, TextureWrap v) {
    // All three values index arrays, so numbers outside the enums are pulled into range rather
    // than read past the end.
    int f = std::clamp(int(filter), 0, 3), wu = std::clamp(int(u), 0, 2),
        wv = std::clamp(int(v), 0, 2);
    // samplers[] was made with Repeat on both axes, so this shortcut needs Repeat to be the enum's
    // value 0. Other combinations are made on first use and kept until release_all().
    if (wu == 0 && wv == 0) return s.samplers[f];
    GLuint& id = s.wrap_samplers[f][wu][wv];
    if (!id) id = make_sampler(s, f, TextureWrap(wu), TextureWrap(wv));
    return id;
}

GLuint data_sampler_for(GlState& s, TextureWrap u, TextureWrap v) {
    int wu = std::clamp(int(u), 0, 2), wv = std::clamp(int(v), 0, 2);
    GLuint& id = s.data_samplers[wu][wv];
    if (!id) {
        glGenSamplers(1, &id);
        // Bilinear within the single nearest mip level, which reads 4 texels where trilinear reads
        // 8. The material's filter setting has no say here.
        glSamplerParameteri(id, GL_TEXTURE_MIN_FILTER, GL_LINEAR_MIPMAP_NEAREST);
        glSamplerParameteri(id, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
        glSamplerParameteri(id, GL_TEXTURE_WRAP_S, GLint(gl_wrap(TextureWrap(wu))));
        glSamplerParameteri(id, GL_TEXTURE_WRAP_T, GLint(gl_wrap(TextureWrap(wv))));
    }
    return id;
}

MeshGpu& mesh_for(GlState& s, const Mesh& mesh) {
    // A first lookup inserts an entry with the default revision, which must differ from the mesh's
    // own, or the first upload would be skipped.
    MeshGpu& g = s.meshes[mesh.id()];
    if (g.revision != mesh.revision()) upload_mesh(g, mesh);
    g.last_used = s.frame;
    return g;
}

GLuint batch_buffer(GlState& s, const InstancedBatch& b) {
    BatchGpu& g = s.batches[&b];
    g.last_used = s.frame;
    // The instance count is checked beside the revision, because draws read that many records from
    // the buffer.
    if (g.vbo && g.revision == b.revision() && g.capacity == b.instance_count()) return g.vbo;
    // Expects one transform per counted instance. Colours may be fewer: with 10 instances and 4
    // colours, instances 4 to 9 are white. Colours are converted to linear here, once per upload.
    std::vector<InstanceData> data(b.instance_count());
    const auto& xf = b.transforms();
    const auto& cols = b.colors();
    for (size_t i = 0; i < data.size(); ++i)
        data[i] = make_instance(xf[i], i < cols.size() ? cols[i].linear() : Vec4(1.0f));
    // The buffer id is kept across revisions; glBufferData below replaces its storage at the new
    // size.
    if (!g.vbo) glGenBuffers(1, &g.vbo);
    glBindBuffer(GL_ARRAY_BUFFER, g.vbo);
    glBufferData(GL_ARRAY_BUFFER, GLsizeiptr(data.size() * sizeof(InstanceData)), data.data(),
                 GL_STATIC_DRAW);
    gpu_memory_set(GpuObject::Buffer, g.vbo, int64_t(data.size() * sizeof(InstanceData)));
    g.revision = b.revision();
    g.capacity = b.instance_count();
    gl_ok("uploading a batch's instances");
    return g.vbo;
}

void sweep(GlState& s) {
    // Looking through the caches is limited to each 60th frame, while the memory test at the end
    // runs every frame.
    const bool second = s.frame % 60 == 0;
    if (second) {
        int64_t old = s.frame - UNUSED_FRAMES_BEFORE_FREE;
        const size_t held = s.meshes.size() + s.textures.size() + s.batches.size();
        drop_unused(s.meshes, old, [](MeshGpu& m) { release(m); });
        for (auto it = s.textures.begin(); it != s.textures.end();) {
            TextureGpu& t = it->second;
            // Dropping the only copy of a live texture would mean decoding its file again
            // when it next comes into view.
            bool keep = t.only_copy && !t.source.expired();
            // A texture whose pixels were let go stays on the GPU, however long unseen, until its
            // owner is destroyed; the others go by age alone.
            if (t.last_used < old && !keep) {
                release(t);
                it = s.textures.erase(it);
            } else {
                ++it;
            }
        }
        drop_unused(s.batches, old, [](BatchGpu& b) { release(b); });
        sweep_packed_maps(s, old);
        // Compared with the count from before the drops: only if something went is there memory
        // worth handing back.
        if (s.meshes.size() + s.textures.size() + s.batches.size() < held) s.trim_due = true;
    }
    // Freed memory sits in the allocator's free lists until it is handed back: pixels let go
    // (often in the loader threads' arenas, which the main thread never allocates from), the
    // driver's compile scratch after a program build, dropped copies. Handed back in the
    // frame after a megabyte or more of pixels, else at most once a second after such frames.
    if (s.released_bytes >= RELEASED_BYTES_BEFORE_TRIM ||
        (second && (s.released_bytes > 0 || s.trim_due))) {
        return_free_memory();
        // Both reasons are cleared together, since one trim serves them both.
        s.released_bytes = 0;
        s.trim_due = false;
    }
}

void use_program(const GlState& s, const Program& p) {
    glUseProgram(p.id);
    // Uniform values are stored per program, so each program needs its own copy of the frame's
    // values. The serial remembered in the program limits that to one upload per set of values,
    // however often it is switched to.
    if (p.frame >= 0 && p.frame_serial != s.frame_serial) {
        // Copies FRAME_VEC4S four-float vectors in one go, starting at view_proj. That matrix must
        // therefore stay the first member of the frame values, the rest must follow without gaps,
        // and the order must match the shader's u_frame array.
        glUniform4fv(p.frame, FRAME_VEC4S, &s.frame_values.view_proj[0][0]);
        p.frame_serial = s.frame_serial;
    }
}

// Programs carry the frame's switches too (shadows, fog, debanding) in their key.
const Program* surface_program(GlState& s, const ShaderKey& key) {
    auto it = s.surface_programs.find(key);
    // A hidden frame out of time builds no more, but at least one: a device whose hidden
    // frames take longer than the budget on their own still gets on.
    if (it == s.surface_programs.end() && s.build_deadline > 0.0 && !s.slow_builds &&
        s.builds_this_frame > 0 && ticks_sec_precise() > s.build_deadline) {
        // Nothing is stored for the key here, so the next request tries again. That differs from a
        // failed build, which is stored and not repeated, though the caller gets nullptr in both
        // cases.
        s.counters->add_deferred_build();
        return nullptr;  // a hidden frame out of time: a later one builds it
    }
    if (it == s.surface_programs.end()) {
        // Counted before building, so a failed build also uses up the one that a hidden frame is
        // always granted.
        ++s.builds_this_frame;
        s.counters->add_build();
        it = s.surface_programs
                 .emplace(key, built(s, surface_vertex_source(key, nullptr),
                                     surface_fragment_source(key, nullptr),
                                     "surface program " + key_text(key)))
                 .first;
    }
    // A program that failed stays in the cache with id 0, which avoids compiling the same broken
    // source every frame.
    return it->second.id ? &it->second : nullptr;
}

const Program* custom_program(GlState& s, const ShaderMaterial& m, const ShaderKey& key) {
    auto& by_key = s.custom_programs[m.id()];
    // Looking at the first entry is enough: entries are added under the current revision only, and
    // a change of revision clears them all, so they share one.
    if (!by_key.empty() && by_key.begin()->second.revision != m.program_revision()) {
        for (auto& [k, old] : by_key) release(old.program);  // its bodies changed
        by_key.clear();
    }
    CustomProgram& c = by_key[key];
    if (c.program.id && c.revision == m.program_revision() && c.key == key) return &c.program;
    if (c.revision == m.program_revision() && c.key == key) return nullptr;  // did not build
    release(c.program);
    // Noted before the build, so that a failure is remembered too: the next call finds a matching
    // revision and key with no program and gives up until the material's program changes.
    c.revision = m.program_revision();
    c.key = key;
    c.program = built(s, surface_vertex_source(key, &m), surface_fragment_source(key, &m),
                      "custom surface program '" + m.name + "'");
    Program& p = c.program;
    if (!p.id) return nullptr;
    // Texture parameters take consecutive units in the order of params(). With texture, number,
    // texture, the first gets UNIT_CUSTOM and the second UNIT_CUSTOM + 1.
    int unit = UNIT_CUSTOM;
    for (const auto& [name, param] : m.params()) {
        GLint loc = glGetUniformLocation(p.id, name.c_str());
        p.params.emplace_back(name, loc);
        if (param.type == ParamType::Texture) {
            // Acts on the program in use, which is still the one link_program() just made. The
            // unit is counted up even when the shader does not read the texture, so the units in
            // param_units do not depend on what the linker kept.
            if (loc >= 0) glUniform1i(loc, unit);
            p.param_units.emplace_back(name, unit++);
        }
    }
    return &p;
}

const Program* sky_program(GlState& s, const ShaderKey& key) {
    // Unlike surface programs, the sky's is built at once, whatever the hidden frame's deadline. A
    // failure is cached here as well.
    auto it = s.sky_programs.find(key);
    if (it == s.sky_programs.end())
        it = s.sky_programs
                 .emplace(key, built(s, sky_vertex_source(), sky_fragment_source(key),
                                     "the sky program"))
                 .first;
    return it->second.id ? &it->second : nullptr;
}

void ensure_atlas(GlState& s, int size, bool b16) {
    if (s.atlas_tex && s.atlas_size == size && s.atlas_16 == b16) return;
    if (!s.atlas_fbo) glGenFramebuffers(1, &s.atlas_fbo);
    // A fresh texture object: immutable storage cannot be re-specified at another size.
    gpu_memory_forget(GpuObject::Texture, s.atlas_tex);
    if (s.atlas_tex) glDeleteTextures(1, &s.atlas_tex);
    glGenTextures(1, &s.atlas_tex);
    glBindTexture(GL_TEXTURE_2D, s.atlas_tex);
    glTexStorage2D(GL_TEXTURE_2D, 1, b16 ? GL_DEPTH_COMPONENT16 : GL_DEPTH_COMPONENT24, size, size);
    // A 24-bit depth texel is booked as 4 bytes, its usual padded size. A 2048 atlas at 16 bits
    // comes to 8,388,608 bytes.
    gpu_memory_set(GpuObject::Texture, s.atlas_tex, int64_t(size) * size * (b16 ? 2 : 4));
    glBindFramebuffer(GL_FRAMEBUFFER, s.atlas_fbo);
    glFramebufferTexture2D(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_TEXTURE_2D, s.atlas_tex, 0);
    // The framebuffer has depth alone. Desktop GL 3.3 calls a framebuffer incomplete if its draw
    // or read buffer names an attachment that is not there, so both are set to none.
    GLenum none = GL_NONE;
    glDrawBuffers(1, &none);
    glReadBuffer(GL_NONE);
    if (glCheckFramebufferStatus(GL_FRAMEBUFFER) != GL_FRAMEBUFFER_COMPLETE)
        log_warning(strprintf("shadow atlas %dx%d is not usable", size, size));
    // Stored even if the check failed, so the warning comes once per size and format and not each
    // frame. The atlas framebuffer is left bound.
    s.atlas_size = size;
    s.atlas_16 = b16;
    gl_ok(strprintf("making the %dx%d shadow atlas", size, size));
}

static void ensure_multisampled(Targets& t, IVec2 size, int samples);

void ensure_targets(GlState& s, IVec2 size, int samples) {
    Targets& t = s.targets;
    if (t.fbo && t.size == size && t.samples == samples) return;
    // Resets the whole struct, so size and samples have to be written after it. The old storage is
    // immutable and could not be resized in place.
    release(t);
    t.size = size;
    t.samples = samples;
    glGenTextures(1, &t.color_tex);
    glBindTexture(GL_TEXTURE_2D, t.color_tex);
    glTexStorage2D(GL_TEXTURE_2D, 1, GL_RGBA8, size.x, size.y);
    const int64_t texels = int64_t(size.x) * size.y;
    gpu_memory_set(GpuObject::Texture, t.color_tex, texels * 4);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    glGenRenderbuffers(1, &t.depth_rb);
    glBindRenderbuffer(GL_RENDERBUFFER, t.depth_rb);
    glRenderbufferStorage(GL_RENDERBUFFER, GL_DEPTH_COMPONENT24, size.x, size.y);
    gpu_memory_set(GpuObject::Renderbuffer, t.depth_rb, texels * 4);
    glGenFramebuffers(1, &t.fbo);
    glBindFramebuffer(GL_FRAMEBUFFER, t.fbo);
    glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, t.color_tex, 0);
    glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_RENDERBUFFER, t.depth_rb);
    if (glCheckFramebufferStatus(GL_FRAMEBUFFER) != GL_FRAMEBUFFER_COMPLETE)
        log_warning(strprintf("3D target %dx%d is not usable", size.x, size.y));
    // Zero samples means the single-sampled target alone. Whichever framebuffer was made last
    // stays bound, so callers that go on drawing must bind the one they want.
    if (samples > 0) ensure_multisampled(t, size, samples);
    gl_ok(strprintf("making the %dx%d 3D target", size.x, size.y));
}

void ensure_multisampled(Targets& t, IVec2 size, int samples) {
    glGenRenderbuffers(1, &t.ms_color_rb);
    glBindRenderbuffer(GL_RENDERBUFFER, t.ms_color_rb);
    // Same size and colour format as the single-sampled target, as GLES 3.0 demands when a
    // multisampled picture is resolved into another framebuffer.
    glRenderbufferStorageMultisample(GL_RENDERBUFFER, samples, GL_RGBA8, size.x, size.y);
    // Colour and depth both take 4 bytes a sample, so one figure serves both: 1920x1080 with 4
    // samples is 33,177,600 bytes each.
    const int64_t bytes = int64_t(size.x) * size.y * samples * 4;
    gpu_memory_set(GpuObject::Renderbuffer, t.ms_color_rb, bytes);
    glGenRenderbuffers(1, &t.ms_depth_rb);
    glBindRenderbuffer(GL_RENDERBUFFER, t.ms_depth_rb);
    glRenderbufferStorageMultisample(GL_RENDERBUFFER, samples, GL_DEPTH_COMPONENT24, size.x,
                                     size.y);
    gpu_memory_set(GpuObject::Renderbuffer, t.ms_depth_rb, bytes);
    glGenFramebuffers(1, &t.ms_fbo);
    glBindFramebuffer(GL_FRAMEBUFFER, t.ms_fbo);
    glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, t.ms_color_rb);
    glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_RENDERBUFFER, t.ms_depth_rb);
    if (glCheckFramebufferStatus(GL_FRAMEBUFFER) != GL_FRAMEBUFFER_COMPLETE)
        log_warning(strprintf("multisampled 3D target (%d samples) is not usable", samples));
}

void upload_instances(GlState& s, const std::vector<InstanceData>& instances) {
    glBindVertexArray(0);
    glBindBuffer(GL_ARRAY_BUFFER, s.instance_vbo);
    // At least one record's worth, so the buffer has storage even in a frame without instances.
    size_t bytes = std::max<size_t>(instances.size(), 1) * sizeof(InstanceData);
    // Grows to double or to what is needed, whichever is more, and never shrinks: from 1000 bytes,
    // a need of 1100 gives 2000 and a need of 5000 gives 5000. Slowly rising counts thus seldom
    // change the size.
    if (bytes > s.instance_capacity) s.instance_capacity = std::max(bytes, s.instance_capacity * 2);
    // Orphan last frame's storage so the driver need not wait for draws still reading it.
    glBufferData(GL_ARRAY_BUFFER, GLsizeiptr(s.instance_capacity), nullptr, GL_STREAM_DRAW);
    gpu_memory_set(GpuObject::Buffer, s.instance_vbo, int64_t(s.instance_capacity));
    // Fills only the part in use; what lies beyond is undefined after the orphaning, so draws must
    // stay within this frame's records.
    if (!instances.empty())
        glBufferSubData(GL_ARRAY_BUFFER, 0, GLsizeiptr(instances.size() * sizeof(InstanceData)),
                        instances.data());
}

}  // namespace orv
