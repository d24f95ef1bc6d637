#include "engine/render/gl/gl_renderer.h"

#include <algorithm>
#include <cmath>

#include "engine/core/clock.h"
#include "engine/core/format.h"
#include "engine/core/log.h"
#include "engine/material/shader_material.h"
#include "engine/render/gl/gl_state.h"
#include "engine/render/gpu_memory.h"
#include "engine/render/packed_maps.h"
#include "engine/scene/camera.h"
#include "engine/scene/instanced_batch.h"
#include "engine/scene/mesh_instance.h"

namespace orv {

GlRenderer::GlRenderer() : s_(std::make_unique<GlState>()) {}

GlRenderer::~GlRenderer() {
    if (!version_ || !s_) return;
    // The context may already be gone when the app tears down in another order; GL
    // ignores names it does not know.
    if (gl_context_version() == 0) return;
    release_all(*s_);
}

bool GlRenderer::init(IVec2 view_size) {
    view_size_ = view_size;
    version_ = gl_context_version();
    if (version_ == 0) {
        log_warning("no current GL context for the renderer");
        return false;
    }
    gles_ = !gl_is_desktop();
    int needed = gles_ ? 30 : 33;
    if (version_ < needed) {
        log_warning(strprintf("GL %s %d.%d is too old (need %d.%d)", gles_ ? "ES" : "",
                              version_ / 10, version_ % 10, needed / 10, needed % 10));
        version_ = 0;
        return false;
    }
    const GLubyte* name = glGetString(GL_RENDERER);
    renderer_name_ = name ? reinterpret_cast<const char*>(name) : "";
    if (is_software_rasteriser(renderer_name_)) s_->flush_triangles = SOFTWARE_FLUSH_TRIANGLES;
    GLint inputs = 0;
    glGetIntegerv(GL_MAX_FRAGMENT_INPUT_COMPONENTS, &inputs);
    values_as_inputs_ = values_as_inputs_ && inputs >= VALUES_AS_INPUTS_MIN_COMPONENTS;
    return create_resources(*s_, values_as_inputs_, gles_);
}

IVec2 GlRenderer::scene_target_size() const {
    return s_->last_scene_size;
}
void GlRenderer::set_auto_instancing(bool on) {
    s_->planner.auto_group = on;
}
void GlRenderer::set_packed_maps(bool on) {
    s_->pack_maps = on;
}
void GlRenderer::set_flush_triangles(int64_t n) {
    s_->flush_triangles = std::max<int64_t>(n, 0);
}
int64_t GlRenderer::flush_triangles() const {
    return s_->flush_triangles;
}

bool is_software_rasteriser(const std::string& renderer) {
    for (const char* name : {"llvmpipe", "softpipe", "SwiftShader"})
        if (renderer.find(name) != std::string::npos) return true;
    return false;
}
double GlRenderer::cpu_ms() const {
    return s_->cpu_ms;
}
int64_t GlRenderer::shadow_draw_calls() const {
    return s_->shadow_draws;
}

namespace {

// ---- GL state of a pass, applied whole ------------------------------------------------------

// Everything a pass relies on, set at once when it starts (what a draw changes for itself,
// culling, front faces, depth writes, scissor boxes, goes back to this at the next pass).
struct PassState {
    GLuint framebuffer = 0;
    IVec2 viewport{1, 1};
    bool color_write = true;
    bool depth_test = false;
    bool depth_write = true;
    GLenum depth_func = GL_LESS;
    bool blend = false;  // straight alpha over what is there
    bool cull = false;
    GLenum cull_face = GL_BACK;
    bool scissor = false;
};

void enable(GLenum cap, bool on) {
    if (on)
        glEnable(cap);
    else
        glDisable(cap);
}

void apply(const PassState& p) {
    glBindFramebuffer(GL_FRAMEBUFFER, p.framebuffer);
    glViewport(0, 0, p.viewport.x, p.viewport.y);
    GLboolean c = p.color_write ? GL_TRUE : GL_FALSE;
    glColorMask(c, c, c, c);
    enable(GL_DEPTH_TEST, p.depth_test);
    glDepthMask(p.depth_write ? GL_TRUE : GL_FALSE);
    glDepthFunc(p.depth_func);
    enable(GL_BLEND, p.blend);
    if (p.blend)
        glBlendFuncSeparate(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA, GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
    enable(GL_CULL_FACE, p.cull);
    glCullFace(p.cull_face);
    glFrontFace(GL_CCW);
    enable(GL_SCISSOR_TEST, p.scissor);
}

// Culling for a draw. Front faces stay anticlockwise (the programs tell a mirrored
// instance's outside by its winding sign), so a group whose instances all mirror culls the
// other face than its pass does; a group of both kinds culls nothing.
void set_faces(bool both_faces, const DrawGroup& g, GLenum pass_cull) {
    enable(GL_CULL_FACE, !both_faces && !g.mixed_winding);
    GLenum other = pass_cull == GL_BACK ? GL_FRONT : GL_BACK;
    glCullFace(g.mirrored ? other : pass_cull);
}

// ---- materials ----------------------------------------------------------------------------

// Binds a draw's program and its material's values, skipping what the last draw already
// bound.
struct MaterialBinder {
    MaterialBinder(GlState& state, const ShaderKey& frame) : s(state), frame_key(frame) {}

    GlState& s;
    const ShaderKey& frame_key;  // the frame's look: shadows, fog, sky, tone mapping
    const Program* current = nullptr;
    const Material* last_material = nullptr;
    DrawSwitches last_switches;
    bool last_albedo_per_instance = false;

    // Returns the program, or null when the material cannot draw. albedo_per_instance: the
    // instances carry the base colour (see DrawGroup).
    const Program* bind(const Material& m, const DrawSwitches& d, bool albedo_per_instance) {
        if (&m == last_material && d.axis_aligned == last_switches.axis_aligned &&
            d.drop == last_switches.drop && d.flat_faces == last_switches.flat_faces &&
            d.vertex_colors == last_switches.vertex_colors &&
            albedo_per_instance == last_albedo_per_instance && current)
            return current;
        ShaderKey key = key_for(m, d);
        if (m.kind() == MaterialKind::Surface) key = ready_key(m, key, d);
        const Program* p = m.kind() == MaterialKind::Shader
                               ? bind_custom(static_cast<const ShaderMaterial&>(m), key)
                               : bind_surface(static_cast<const SurfaceMaterial&>(m), key,
                                              d.axis_aligned, albedo_per_instance);
        if (!p) return nullptr;
        last_material = &m;
        last_switches = d;
        last_albedo_per_instance = albedo_per_instance;
        return p;
    }
    // Another program was used: the next bind binds again.
    void forget() {
        current = nullptr;
        last_material = nullptr;
    }

  private:
    ShaderKey key_for(const Material& m, const DrawSwitches& d) const {
        ShaderKey key = draw_key(m, frame_key, d);
        if (!s.pack_maps) key.set(FEAT_PACKED_MAPS, false);
        return key;
    }

    // A program that leaves out what its draw cannot reach (the shadow of a far draw) only
    // saves pixel work, and the full program draws the same picture. So while the narrow one
    // is not built, a shown frame that has built a program already draws with the full one
    // when that one is ready: each build is a long compile on a software GL with nothing
    // cached, and a frame meets at most one it could do without. Later frames build it.
    ShaderKey ready_key(const Material& m, const ShaderKey& key, const DrawSwitches& d) {
        if (d.drop == 0 || s.build_deadline > 0.0 || s.builds_this_frame == 0 ||
            s.surface_programs.count(key))
            return key;
        DrawSwitches all = d;
        all.drop = 0;
        ShaderKey full = key_for(m, all);
        auto it = s.surface_programs.find(full);
        return it != s.surface_programs.end() && it->second.id ? full : key;
    }

    void use(const Program* p) {
        if (p != current) use_program(s, *p);
        current = p;
    }

    const Program* bind_custom(const ShaderMaterial& sm, const ShaderKey& key) {
        const Program* p = custom_program(s, sm, key);
        if (!p) return nullptr;
        use(p);
        glUniform4f(p->albedo, 1, 1, 1, 1);
        glUniform4f(p->pbr, 1.0f, 0.0f, 0.5f, 1.0f);
        glUniform4f(p->emission, 0, 0, 0, 0);
        glUniform4f(p->ao, 0, 0, 0, 0);
        for (const auto& [name, loc] : p->params) {
            const ShaderParam* prm = sm.param(name);
            if (!prm || loc < 0) continue;
            const Vec4& v = prm->value;
            switch (prm->type) {
                case ParamType::Float:
                    glUniform1f(loc, v.x);
                    break;
                case ParamType::Vec2:
                    glUniform2f(loc, v.x, v.y);
                    break;
                case ParamType::Vec3:
                    glUniform3f(loc, v.x, v.y, v.z);
                    break;
                case ParamType::Vec4:
                    glUniform4f(loc, v.x, v.y, v.z, v.w);
                    break;
                case ParamType::Color: {
                    // Colours reach the program in linear light, like every other colour.
                    Vec4 l = Color(v.x, v.y, v.z, v.w).linear();
                    glUniform4f(loc, l.x, l.y, l.z, l.w);
                    break;
                }
                case ParamType::Texture:
                    break;
            }
        }
        for (const auto& [name, unit] : p->param_units) {
            const ShaderParam* prm = sm.param(name);
            glActiveTexture(GLenum(GL_TEXTURE0 + unit));
            glBindTexture(GL_TEXTURE_2D, texture_for(s, prm ? prm->texture.get() : nullptr));
            glBindSampler(GLuint(unit), s.samplers[int(TextureFilter::LinearMipmap)]);
        }
        return p;
    }

    const Program* bind_surface(const SurfaceMaterial& sm, const ShaderKey& key, bool axis_aligned,
                                bool albedo_per_instance) {
        const Program* p = surface_program(s, key);
        if (!p) return nullptr;
        use(p);
        Vec4 a = albedo_per_instance ? Vec4(1.0f) : sm.albedo.linear();
        glUniform4f(p->albedo, a.x, a.y, a.z, sm.transparent ? a.w : 1.0f);
        glUniform4f(p->pbr, sm.roughness, sm.metallic, sm.specular, sm.normal_strength);
        Vec3 e = sm.emission_enabled ? Vec3(sm.emission.linear()) * sm.emission_energy : Vec3(0.0f);
        glUniform4f(p->emission, e.x, e.y, e.z, 0.0f);
        glUniform4f(p->ao, sm.ao_light_affect, 0, 0, 0);
        Vec4 rm = channel_weights(sm.roughness_channel, sm.roughness_texture.get()),
             mm = channel_weights(sm.metallic_channel, sm.metallic_texture.get()),
             am = channel_weights(sm.ao_channel, sm.ao_texture.get());
        glUniform4fv(p->rough_mask, 1, &rm.x);
        glUniform4fv(p->metal_mask, 1, &mm.x);
        glUniform4fv(p->ao_mask, 1, &am.x);
        glUniform4f(p->uv_scale, sm.uv_scale.x, sm.uv_scale.y, sm.uv_scale.z,
                    sm.triplanar_sharpness);
        glUniform4f(p->uv_offset, sm.uv_offset.x, sm.uv_offset.y, sm.uv_offset.z, 0.0f);
        bind_maps(sm, key, axis_aligned);
        return p;
    }

    void bind_maps(const SurfaceMaterial& sm, const ShaderKey& key, bool axis_aligned) {
        int filter = std::clamp(int(sm.filter), 0, 3);
        // Blended triplanar planes include ones seen edge-on, whose pixel footprints are
        // needles: anisotropic filtering of a plane that weighs next to nothing there is the
        // most expensive fetch a software rasteriser does. One-plane (axis-aligned)
        // triplanar keeps it; the blend filters trilinearly.
        if (sm.triplanar && !axis_aligned && filter == int(TextureFilter::Anisotropic))
            filter = int(TextureFilter::LinearMipmap);
        // Programs that filter the colour along its footprint themselves (FEAT_ANISO) take
        // trilinear taps.
        if (key.has(FEAT_ANISO) && filter == int(TextureFilter::Anisotropic))
            filter = int(TextureFilter::LinearMipmap);
        GLuint sampler = sampler_for(s, TextureFilter(filter), sm.wrap_u, sm.wrap_v);
        // The finer filtering is for what the eye reads at a glance, the colour. The other
        // maps only shade it: they read the nearest level of their chain, one bilinear fetch
        // where trilinear filtering takes two (no seam between levels shows in the shading).
        GLuint data_sampler = filter >= int(TextureFilter::LinearMipmap)
                                  ? data_sampler_for(s, sm.wrap_u, sm.wrap_v)
                                  : sampler;
        auto bind_map = [&](int unit, const std::shared_ptr<Texture>& t, SurfaceFeature bit) {
            if (!key.has(bit)) return;
            glActiveTexture(GLenum(GL_TEXTURE0 + unit));
            glBindTexture(GL_TEXTURE_2D, texture_for(s, t.get()));
            glBindSampler(GLuint(unit),
                          unit == UNIT_ALBEDO || unit == UNIT_EMISSION ? sampler : data_sampler);
        };
        bind_map(UNIT_ALBEDO, sm.albedo_texture, FEAT_ALBEDO_MAP);
        if (key.has(FEAT_PACKED_MAPS)) {
            // The packed map on each of its three units, so the driver meets the same state
            // on units the program does not read as on the one it does.
            GLuint packed = texture_for(s, packed_maps_for(s, sm));
            for (int unit : {UNIT_NORMAL, UNIT_ROUGH, UNIT_AO}) {
                glActiveTexture(GLenum(GL_TEXTURE0 + unit));
                glBindTexture(GL_TEXTURE_2D, packed);
                glBindSampler(GLuint(unit), data_sampler);
            }
        } else {
            bind_map(UNIT_NORMAL, sm.normal_texture, FEAT_NORMAL_MAP);
            bind_map(UNIT_ROUGH, sm.roughness_texture, FEAT_ROUGH_MAP);
            bind_map(UNIT_AO, sm.ao_texture, FEAT_AO_MAP);
        }
        bind_map(UNIT_METAL, sm.metallic_texture, FEAT_METAL_MAP);
        bind_map(UNIT_EMISSION, sm.emission_texture, FEAT_EMISSION_MAP);
    }
};

// ---- drawing one group --------------------------------------------------------------------

// Copies `count` instances from `first` in `src` into the surface's own instance buffer,
// which its vertex array reads from the start. Pointing the array's instance attributes at
// another place for every draw would do without the copy, but the software GL then stops
// merging the array's bindings into shared vertex buffers, and every program meets a second
// variant of its vertex stage (a compile of 0.1-0.3 s each with an empty shader cache).
void feed_instances(SurfaceGpu& sf, GLuint src, size_t first, size_t count) {
    const size_t bytes = count * sizeof(InstanceData);
    if (!sf.instances) {
        glGenBuffers(1, &sf.instances);
        glBindBuffer(GL_ARRAY_BUFFER, sf.instances);
        const GLsizei stride = sizeof(InstanceData);
        for (GLuint a = 0; a < 4; ++a)
            glVertexAttribPointer(4 + a, 4, GL_FLOAT, GL_FALSE, stride,
                                  reinterpret_cast<const void*>(size_t(a) * 16));
    }
    glBindBuffer(GL_COPY_WRITE_BUFFER, sf.instances);
    if (bytes > sf.instance_bytes) {
        sf.instance_bytes = std::max(bytes, 2 * sf.instance_bytes);
        glBufferData(GL_COPY_WRITE_BUFFER, GLsizeiptr(sf.instance_bytes), nullptr, GL_STREAM_DRAW);
        gpu_memory_set(GpuObject::Buffer, sf.instances, int64_t(sf.instance_bytes));
    }
    if (bytes == 0) return;
    glBindBuffer(GL_COPY_READ_BUFFER, src);
    glCopyBufferSubData(GL_COPY_READ_BUFFER, GL_COPY_WRITE_BUFFER,
                        GLintptr(first * sizeof(InstanceData)), 0, GLsizeiptr(bytes));
}

void set_base(const Program& p, const Transform& t) {
    if (p.base < 0) return;
    InstanceData d = make_instance(t);
    glUniform4fv(p.base, 3, d.rows);
}

// Draws every instance of a group with program p (current already); the shadow and the
// colour passes share it. Returns the triangles drawn, or -1 when there was nothing to draw.
int64_t draw_group(GlState& s, const DrawGroup& g, const Program& p, bool both_faces,
                   GLenum pass_cull) {
    MeshGpu& mg = mesh_for(s, *g.mesh);
    if (g.surface >= mg.surfaces.size()) return -1;
    SurfaceGpu& sf = mg.surfaces[g.surface];
    glBindVertexArray(sf.vao);
    if (g.batch) {
        feed_instances(sf, batch_buffer(s, *g.batch), 0, g.count);
        set_base(p, g.base);
    } else {
        feed_instances(sf, s.instance_vbo, g.first, g.count);
        set_base(p, g.base);  // a batch's instances in view keep their base
    }
    set_faces(both_faces, g, pass_cull);
    GLsizei n = GLsizei(g.count);
    if (sf.indexed)
        glDrawElementsInstanced(GL_TRIANGLES, sf.count, GL_UNSIGNED_INT, nullptr, n);
    else
        glDrawArraysInstanced(GL_TRIANGLES, 0, sf.count, n);
    return int64_t(sf.triangles * g.count);
}

// ---- passes -------------------------------------------------------------------------------

// Nothing to see: the clear colour only.
void clear_pass(const PreparedFrame& f) {
    apply({.framebuffer = 0, .viewport = f.view});
    const float* c = GlRenderer::CLEAR_COLOR;
    glClearColor(c[0], c[1], c[2], c[3]);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT | GL_STENCIL_BUFFER_BIT);
}

// The sun's cascades into the atlas. Casters draw their faces turned away from the light:
// the lit faces then never meet their own depth (no acne), and a ground plane, which shades
// nothing below it, costs nothing.
void shadow_pass(GlState& s, const PreparedFrame& f) {
    apply({.framebuffer = s.atlas_fbo,
           .viewport = IVec2(s.atlas_size),
           .color_write = false,
           .depth_test = true,
           .cull = true,
           .cull_face = GL_FRONT,
           .scissor = true});
    use_program(s, s.depth_program);
    const auto& cs = f.cascades.cascades;
    for (size_t i = 0; i < cs.size(); ++i) {
        const Cascade& c = cs[i];
        if (!c.has_used_part()) continue;  // nothing reads this map
        glViewport(c.viewport_origin.x, c.viewport_origin.y, c.viewport_size, c.viewport_size);
        glScissor(c.used_origin.x, c.used_origin.y, c.used_size.x, c.used_size.y);
        glClear(GL_DEPTH_BUFFER_BIT);
        glUniformMatrix4fv(s.depth_program.light_vp, 1, GL_FALSE, &c.view_proj[0][0]);
        for (const DrawGroup& g : f.plan.shadow[i]) {
            int64_t tris = draw_group(s, g, s.depth_program, g.both_faces, GL_FRONT);
            if (tris < 0) continue;
            s.counters->add_shadow_draw(tris);
            ++s.shadow_draws;
        }
        if (s.flush_triangles > 0) glFlush();  // this cascade fills while the next is set up
    }
}

GLuint scene_target(const GlState& s, const PreparedFrame& f) {
    return f.direct ? 0 : (f.samples > 0 ? s.targets.ms_fbo : s.targets.fbo);
}

PassState colour_state(const GlState& s, const PreparedFrame& f) {
    return {.framebuffer = scene_target(s, f),
            .viewport = f.scene_size,
            .depth_test = true,
            .depth_func = GL_LEQUAL,
            .cull = true};
}

// The frame's own textures: the shadow atlas and the panorama.
void bind_frame_textures(GlState& s, const PreparedFrame& f) {
    GLuint shadow = f.shadow_light ? s.atlas_tex : s.dummy_depth;
    glActiveTexture(GL_TEXTURE0 + UNIT_SHADOW);
    glBindTexture(GL_TEXTURE_2D, shadow);
    glBindSampler(UNIT_SHADOW, s.shadow_cmp_sampler);
    glActiveTexture(GL_TEXTURE0 + UNIT_SHADOW_RAW);
    glBindTexture(GL_TEXTURE_2D, shadow);
    glBindSampler(UNIT_SHADOW_RAW, s.shadow_raw_sampler);
    glActiveTexture(GL_TEXTURE0 + UNIT_PANORAMA);
    glBindTexture(GL_TEXTURE_2D, f.panorama ? texture_for(s, f.panorama) : s.white_tex);
    glBindSampler(UNIT_PANORAMA, s.samplers[int(TextureFilter::Linear)]);
}

// One colour draw of a group, by the program its reach needs. objects: how many nodes it
// counts for (a draw cut into bands counts them once).
void draw_colour(GlState& s, MaterialBinder& binder, const DrawGroup& g, const DrawReach& r,
                 uint32_t objects) {
    DrawSwitches d{g.axis_aligned, g.flat_faces, g.vertex_colors, unreachable_features(r)};
    const Material& m = *g.material;
    const uint8_t state = uint8_t((m.both_faces ? 1 : 0) | (g.batch ? 2 : 0) |
                                  (m.transparent ? 4 : 0) | (m.no_depth_write ? 8 : 0));
    // A surface first drawn beneath the cover brings its material's work with it (textures
    // going up, maps packed, programs built); once a hidden frame is out of time it waits
    // for a later one, like a program would, but every frame gets at least one on.
    const GlState::CoveredDraw met{0, m.id(), g.mesh->id(), g.surface, state};
    const bool fresh = s.covered && !s.covered_draws.count(met);
    if (fresh && s.fresh_draws_this_frame > 0 && s.build_deadline > 0.0 && !s.slow_builds &&
        ticks_sec_precise() > s.build_deadline) {
        s.counters->add_deferred_build();
        return;
    }
    const Program* p = binder.bind(m, d, g.albedo_per_instance);
    if (!p) return;
    if (s.covered) {
        if (fresh) {
            s.covered_draws.insert(met);
            ++s.fresh_draws_this_frame;
        }
        GlState::CoveredDraw key{p->id, m.id(), g.mesh->id(), g.surface, state};
        if (!s.covered_draws.insert(key).second) {
            // A mesh or a batch that changed still goes up before it shows.
            mesh_for(s, *g.mesh);
            if (g.batch) batch_buffer(s, *g.batch);
            return;
        }
    }
    int64_t tris = draw_group(s, g, *p, m.both_faces, GL_BACK);
    if (tris >= 0) s.counters->add_draw(tris, objects);
}

DrawReach reach_of(const DrawGroup& g, const PreparedFrame& f) {
    return draw_reach(g.bounds, f.cam_pos, f.cam_fwd, f.values.counts.w);
}

// Draws that could use the shadow in part of their rows are cut into bands of rows, each
// drawn by the program it needs. Only a few large objects are: a group of many
// small ones would be sent once per band.
void draw_opaque_group(GlState& s, MaterialBinder& binder, const DrawGroup& g,
                       const PreparedFrame& f) {
    glDepthMask(g.material->no_depth_write ? GL_FALSE : GL_TRUE);
    DrawReach reach = reach_of(g, f);
    // Beneath a cover the bands are those of the view as it will show, so that the programs
    // its bands need are built beforehand; the few rows drawn here need no scissor.
    const int rows = s.covered ? s.shown_rows : f.scene_size.y;
    RowBand bands[3];
    int n = 0;
    if (reach.shadow && g.count <= 2)
        n = split_rows(g.bounds, f.values.view_proj, f.cam_pos, f.cam_fwd, f.camera->near,
                       f.camera->far, f.values.counts.w, rows, bands);
    bool worth = n > 1 && bands[n - 1].y1 - bands[0].y0 >= rows / 8;
    if (!worth) {
        draw_colour(s, binder, g, reach, g.objects);
        return;
    }
    if (!s.covered) glEnable(GL_SCISSOR_TEST);
    for (int k = 0; k < n; ++k) {
        if (!s.covered) glScissor(0, bands[k].y0, f.scene_size.x, bands[k].y1 - bands[k].y0);
        DrawReach r{reach.shadow && bands[k].reach.shadow};
        draw_colour(s, binder, g, r, k == 0 ? g.objects : 0);
    }
    if (!s.covered) glDisable(GL_SCISSOR_TEST);
}

// Opaque surfaces, roughly front to back. The sky pass fills every pixel no surface covers,
// so only depth needs clearing when it runs. With a software rasteriser the draws go to it in
// parts (see GlState::flush_triangles).
void opaque_pass(GlState& s, MaterialBinder& binder, const PreparedFrame& f, bool sky) {
    apply(colour_state(s, f));
    bind_frame_textures(s, f);
    Vec3 bg = glm::clamp(Vec3(f.values.background), Vec3(0.0f), Vec3(1.0f));
    glClearColor(bg.x, bg.y, bg.z, 1.0f);
    glClear(sky ? GL_DEPTH_BUFFER_BIT : GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    int64_t handed = s.counters->frame_triangles();
    for (const DrawGroup& g : f.plan.opaque) {
        draw_opaque_group(s, binder, g, f);
        if (s.flush_triangles > 0 && s.counters->frame_triangles() - handed >= s.flush_triangles) {
            glFlush();
            handed = s.counters->frame_triangles();
        }
    }
}

// The sky fills what no surface covered: drawn on the far plane after the opaque ones.
void sky_pass(GlState& s, MaterialBinder& binder, const PreparedFrame& f, const Program& sky) {
    PassState st = colour_state(s, f);
    st.depth_write = false;
    st.cull = false;
    apply(st);
    use_program(s, sky);
    binder.forget();
    glBindVertexArray(s.empty_vao);
    glDrawArrays(GL_TRIANGLES, 0, 3);
    s.counters->add_draw(1, 0);
}

// Transparent surfaces back to front, over everything opaque.
void transparent_pass(GlState& s, MaterialBinder& binder, const PreparedFrame& f) {
    if (f.plan.transparent.empty()) return;
    PassState st = colour_state(s, f);
    st.depth_write = false;
    st.blend = true;
    apply(st);
    for (const DrawGroup& g : f.plan.transparent)
        draw_colour(s, binder, g, reach_of(g, f), g.objects);
}

// Scales the 3D picture up to the output, resolving the samples first.
void present_pass(GlState& s, const PreparedFrame& f) {
    if (f.direct) return;
    if (f.samples > 0) {
        IVec2 z = f.scene_size;
        glBindFramebuffer(GL_READ_FRAMEBUFFER, s.targets.ms_fbo);
        glBindFramebuffer(GL_DRAW_FRAMEBUFFER, s.targets.fbo);
        glBlitFramebuffer(0, 0, z.x, z.y, 0, 0, z.x, z.y, GL_COLOR_BUFFER_BIT, GL_NEAREST);
        s.counters->add_draw(0, 0);
    }
    apply({.framebuffer = 0, .viewport = f.view});
    glUseProgram(s.blit_program.id);
    glActiveTexture(GL_TEXTURE0);
    glBindTexture(GL_TEXTURE_2D, s.targets.color_tex);
    glBindSampler(0, s.samplers[int(TextureFilter::Linear)]);
    glBindVertexArray(s.empty_vao);
    glDrawArrays(GL_TRIANGLES, 0, 3);
    s.counters->add_draw(1, 0);
}

// ---- frame pacing -------------------------------------------------------------------------

// Waits until the GPU has finished the previous frame (at most one frame in flight), but
// never longer than the settings' limit: a GPU that does not finish must not freeze the
// game, which then goes on (and says so once).
void wait_for_last_frame(GlState& s) {
    if (!GL_BLOCKING_FENCE_WAITS || !s.last_frame_done) return;
    const double limit = render_settings().effective_wait_limit();
    const uint64_t step_ns = 50000000ull;
    double start = ticks_sec_precise();
    GLenum r = GL_TIMEOUT_EXPIRED;
    do {
        r = glClientWaitSync(s.last_frame_done, GL_SYNC_FLUSH_COMMANDS_BIT, step_ns);
    } while (r == GL_TIMEOUT_EXPIRED && ticks_sec_precise() - start < limit);
    if (r == GL_TIMEOUT_EXPIRED && !s.warned_wait) {
        log_warning(
            strprintf("the GPU did not finish a frame in %.1f s; drawing on without "
                      "waiting for it",
                      limit));
        s.warned_wait = true;
    }
    glDeleteSync(s.last_frame_done);
    s.last_frame_done = nullptr;
}

void mark_frame_end(GlState& s) {
    if (!GL_BLOCKING_FENCE_WAITS) return;
    if (s.last_frame_done) glDeleteSync(s.last_frame_done);
    s.last_frame_done = glFenceSync(GL_SYNC_GPU_COMMANDS_COMPLETE, 0);
    glFlush();  // the fence has to reach the GPU for the next frame's wait to end
}

}  // namespace

void GlRenderer::draw(SceneTree& tree) {
    GlState& s = *s_;
    wait_for_last_frame(s);
    double t_start = ticks_sec_precise();
    begin_frame(tree);
    PreparedFrame& f = s.frame_prep;
    // Beneath an overlay that hides it, the view is drawn at a few pixels of the same shape:
    // every draw still happens, so programs build and meshes and textures go up a frame or
    // more before anyone sees them, but no pixel is shaded for nothing. Programs are then
    // built against a budget of time per frame, spreading the work over the hidden frames.
    const bool covered = tree.view_covered();
    // A world that builds itself beneath a cover may add its camera last. Until then a hidden
    // frame draws through a stand-in, so that programs and uploads for what is there already
    // are made in frames that have time for them; hidden frames gather the whole scene
    // whatever the camera sees.
    if (covered && !s.set.camera) {
        s.set.camera = &s.stand_in_camera;
        s.set.camera_world = Transform();
    }
    IVec2 view = view_size_;
    if (covered)
        view = glm::max(IVec2(COVERED_VIEW_HEIGHT * view_size_.x / std::max(view_size_.y, 1),
                              COVERED_VIEW_HEIGHT),
                        IVec2(1));
    s.build_deadline = covered ? t_start + COVERED_BUILD_BUDGET_S : 0.0;
    s.covered = covered;
    s.shown_rows =
        std::max(int(std::lround(float(view_size_.y) * render_settings().effective_scale())), 1);
    if (!covered && !s.covered_draws.empty()) s.covered_draws.clear();
    prepare_frame(s.set, view, render_settings(), FrameCaps{.max_samples = s.max_samples},
                  tree.running_time(), s.planner, s.ambient, f);
    if (s.set.camera && !f.draws_scene && !s.warned_camera) {
        log_warning("the camera's placement or projection is not finite: drawing no 3D view");
        s.warned_camera = true;
    }
    if (!f.draws_scene || s.failed) {
        s.last_scene_size = IVec2(0);
        clear_pass(f);
        end_frame(tree, t_start);
        return;
    }
    if (!f.direct) ensure_targets(s, f.scene_size, f.samples);
    s.last_scene_size = f.scene_size;
    if (f.shadow_light)
        ensure_atlas(s, render_settings().effective_atlas(), render_settings().shadow_16_bit);
    upload_instances(s, f.plan.instances);
    s.frame_values = f.values;
    ++s.frame_serial;

    if (f.shadow_light && !covered) shadow_pass(s, f);
    // The shadow pass waits for the view to show; its casters' stand-ins go up before.
    if (f.shadow_light && covered)
        for (const auto& casters : f.plan.shadow)
            for (const DrawGroup& g : casters) mesh_for(s, *g.mesh);
    MaterialBinder binder(s, f.frame_key);
    const Program* sky = sky_program(s, f.sky_key);
    opaque_pass(s, binder, f, sky != nullptr);
    if (sky) sky_pass(s, binder, f, *sky);
    transparent_pass(s, binder, f);
    if (covered && ticks_sec_precise() - t_start > COVERED_SLOW_FRAME_S) s.slow_builds = true;
    present_pass(s, f);
    sweep(s);
    end_frame(tree, t_start);
}

// Counts the frame and gathers the tree in one walk.
void GlRenderer::begin_frame(SceneTree& tree) {
    GlState& s = *s_;
    counters_.begin_frame();
    s.counters = &counters_;
    ++s.frame;
    s.shadow_draws = 0;
    s.builds_this_frame = 0;
    s.fresh_draws_this_frame = 0;
    IVec2 view = glm::max(view_size_, IVec2(1));
    Camera* cam = tree.current_camera();
    Mat4 view_proj(1.0f);
    if (cam) view_proj = cam->view_projection(float(view.x) / float(view.y));
    // Beneath a cover the whole scene is gathered, not only what the camera sees: what it
    // turns to first once the view shows then has its programs and uploads already.
    bool whole = tree.view_covered();
    collect_visible(tree.root(), s.set, {.view_projection = cam && !whole ? &view_proj : nullptr});
}

// Overlays at full size on the window, the frame's counters, and the fence the next frame
// waits for.
void GlRenderer::end_frame(SceneTree& tree, double t_start) {
    GlState& s = *s_;
    glBindVertexArray(0);
    glUseProgram(0);
    apply({.framebuffer = 0, .viewport = glm::max(view_size_, IVec2(1))});
    draw_overlays(tree);
    s.cpu_ms = (ticks_sec_precise() - t_start) * 1000.0;
    counters_.set_cpu_ms(s.cpu_ms);
    mark_frame_end(s);
    if (render_settings().finish_each_frame) wait_for_last_frame(s);
    counters_.end_frame(ticks_sec_precise());
}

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
