// What the renderer does with what it cannot draw as given: textures larger than the GL
// holds, colour textures without a mip chain, mirrored objects, placements that are not
// finite, a GPU that does not finish a frame, and programs that fail to build.
#include <epoxy/gl.h>

#include <cmath>
#include <functional>
#include <limits>

#include "engine/core/clock.h"
#include "engine/core/log.h"
#include "engine/material/shader_material.h"
#include "engine/material/texture.h"
#include "engine/render/gl/gl_program.h"
#include "engine/render/gpu_memory.h"
#include "engine/scene/instanced_batch.h"
#include "tests/engine/render/gl_fixture.h"

namespace orv::test {
namespace {

class Hardening : public GlTest {
  protected:
    // An unlit box filling the middle of the view, in `m`.
    Image box_in(std::shared_ptr<Material> m) {
        tree_.clear();
        Node* r = scene({0, 0, 3}, {0, 0, 0});
        add_mesh(r, make_box({1.5f, 1.5f, 1.5f}), std::move(m), {0, 0, 0});
        return render();
    }
    static std::shared_ptr<SurfaceMaterial> textured(std::shared_ptr<Texture> t) {
        auto m = std::make_shared<SurfaceMaterial>();
        m->unlit = true;
        m->albedo_texture = std::move(t);
        return m;
    }
    Vec3 centre(const Image& img) { return px(img, size_.x / 2, size_.y / 2); }
    int64_t draw_calls() {
        RenderStats st;
        renderer_->stats(st);
        return st.draw_calls;
    }
    // Pixels whose colour differs by more than 3 levels in a channel.
    static int differing(const Image& a, const Image& b) {
        int n = 0;
        for (size_t i = 0; i + 3 < a.rgba.size(); i += 4)
            for (size_t k = 0; k < 3; ++k)
                if (std::abs(int(a.rgba[i + k]) - int(b.rgba[i + k])) > 3) {
                    ++n;
                    break;
                }
        return n;
    }
};

TEST_F(Hardening, TexturesLargerThanTheGlHoldsAreDrawnWithoutThemAndSaySo) {
    GLint max = 0;
    glGetIntegerv(GL_MAX_TEXTURE_SIZE, &max);
    ASSERT_GT(max, 0);
    struct Case {
        int w, h;
        bool refused;
    } cases[] = {{max + 1, 1, true}, {1, max + 1, true}, {max, 1, false}};
    for (const Case& c : cases) {
        std::vector<uint8_t> px(size_t(c.w) * size_t(c.h) * 3, 0);
        for (size_t i = 0; i < px.size(); i += 3) px[i] = 255;  // red
        auto tex = Texture::create(c.w, c.h, 3, std::move(px), false, false, "wide.png");
        ASSERT_TRUE(tex);
        auto m = textured(tex);
        m->albedo = Color(0.0f, 1.0f, 0.0f);
        testing::internal::CaptureStderr();
        Image img = box_in(m);
        std::string err = testing::internal::GetCapturedStderr();
        Vec3 got = centre(img);
        if (c.refused) {
            // The material's own colour, untextured, and a reason that names the limit.
            EXPECT_NEAR(got.g, 1.0f, 0.01f) << c.w << "x" << c.h;
            EXPECT_NE(err.find(strprintf("texture 'wide.png' is %dx%d texels, more than this GL's "
                                         "limit of %d a side",
                                         c.w, c.h, max)),
                      std::string::npos)
                << err;
        } else {
            EXPECT_NEAR(got.r + got.g, 0.0f, 0.01f) << "red times green is black";
            EXPECT_EQ(err.find("limit"), std::string::npos) << err;
        }
        EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
    }
}

// The GL makes mips of an sRGB texture only in a format it can render to: colour textures
// of one to three channels without a mip chain of their own must still show their colour.
TEST_F(Hardening, ColourTexturesWithoutMipsShowTheirColourAtEveryChannelCount) {
    struct Case {
        int channels;
        std::vector<uint8_t> texel;
        Vec3 expect;  // sRGB 0..1 on screen
    } cases[] = {
        {1, {180}, Vec3(180.0f / 255.0f)},
        {2, {180, 255}, Vec3(180.0f / 255.0f)},
        {3, {200, 100, 50}, Vec3(200, 100, 50) / 255.0f},
        {4, {200, 100, 50, 255}, Vec3(200, 100, 50) / 255.0f},
    };
    for (const Case& c : cases) {
        const int n = 8;
        std::vector<uint8_t> px;
        for (int i = 0; i < n * n; ++i) px.insert(px.end(), c.texel.begin(), c.texel.end());
        auto tex = Texture::create(n, n, c.channels, std::move(px), true, false);
        ASSERT_TRUE(tex);
        int warnings = warning_count();
        Image img = box_in(textured(tex));
        Vec3 got = centre(img);
        for (int k = 0; k < 3; ++k)
            EXPECT_NEAR(got[k], c.expect[k], 2.0f / 255.0f) << c.channels << " channels";
        EXPECT_EQ(warning_count(), warnings) << c.channels << " channels";
    }
}

// A texture that can read its pixels again lets them go once uploaded. Its GPU copy is then
// the only one, so it outlives a long time out of view (no decoding again when it comes
// back) and goes once the texture itself is gone.
TEST_F(Hardening, UploadedTexturesLetTheirPixelsGoAndKeepTheirOnlyCopy) {
    const int n = 8;
    std::vector<uint8_t> red(size_t(n) * n * 3, 0);
    for (size_t i = 0; i < red.size(); i += 3) red[i] = 230;
    auto tex = Texture::create(n, n, 3, red, false, true, "red.png");
    ASSERT_TRUE(tex);
    int reads = 0;
    tex->set_pixel_source([&](std::vector<uint8_t>& base) {
        ++reads;
        base = red;
        return true;
    });
    auto kept = Texture::create(n, n, 3, red, false, true);  // made in memory: no source
    ASSERT_TRUE(kept);
    Image first = box_in(textured(tex));
    EXPECT_GT(centre(first).r, 0.8f);
    EXPECT_FALSE(tex->pixels_resident());
    box_in(textured(kept));
    EXPECT_TRUE(kept->pixels_resident());

    // Four seconds of frames without the box: the sweep has run several times.
    tree_.clear();
    scene({0, 0, 3}, {0, 0, 0});
    for (int i = 0; i < 300; ++i) renderer_->draw(tree_);
    const int64_t held = gpu_memory_bytes();
    Image again = box_in(textured(tex));
    EXPECT_EQ(reads, 0) << "the GPU copy was dropped and the pixels decoded again";
    EXPECT_EQ(differing(first, again), 0);

    // Once the texture is gone nothing can draw it again, and its copy goes at a sweep.
    tree_.clear();
    scene({0, 0, 3}, {0, 0, 0});
    tex.reset();
    for (int i = 0; i < 300; ++i) renderer_->draw(tree_);
    EXPECT_LE(gpu_memory_bytes(), held - int64_t(n) * n * 3);
    EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
}

// A mirrored copy of a symmetric object is the same object: mirrored single-sided boxes keep
// their outer faces, a mirrored two-sided plane is lit from the side the light is on, and
// mirrored casters cast the same shadow.
TEST_F(Hardening, MirroredObjectsDrawLikeTheirUnmirroredSelves) {
    auto box = make_box({1, 1, 1});
    auto ground = make_plane({12, 12});
    auto lit = flat(Color(0.8f, 0.4f, 0.2f), 0.6f);
    auto two_sided = flat(Color(0.5f, 0.6f, 0.5f));
    two_sided->both_faces = true;
    auto build = [&](const Vec3& mirror, int how) {
        tree_.clear();
        Node* r = scene({2, 3, 5}, {0, 0.5f, 0});
        add_sun(r, glm::normalize(Vec3(-0.4f, -1, -0.3f)), true);
        auto* g = add_mesh(r, ground, two_sided, {0, 0, 0});
        g->set_rotation_euler(Vec3(0.0f), how == 0 ? mirror : Vec3(1.0f));
        Transform t = Transform::translated({0, 0.5f, 0}) * Transform::scaled(mirror);
        if (how == 0) {
            add_mesh(r, box, lit, {0, 0.5f, 0})->set_transform(t);
            add_mesh(r, box, lit, {-1.5f, 0.5f, -1})->set_rotation_euler(Vec3(0.0f), mirror);
        } else {
            // Batches: every instance mirrored (how 1) or only some of them (how 2).
            auto* b = r->emplace_child<InstancedBatch>("Boxes", box);
            b->material_override = lit;
            b->add_instance(t);
            Transform second = Transform::translated({-1.5f, 0.5f, -1});
            b->add_instance(how == 1 ? second * Transform::scaled(mirror) : second);
        }
        return render();
    };
    const char* ways[] = {"objects", "batch, all mirrored", "batch, some mirrored"};
    for (int how = 0; how < 3; ++how) {
        Image plain = build(Vec3(1.0f), how);
        for (Vec3 mirror : {Vec3(-1, 1, 1), Vec3(1, -1, 1), Vec3(1, 1, -1), Vec3(-1, -1, -1)}) {
            Image mirrored = build(mirror, how);
            EXPECT_LT(differing(plain, mirrored), int(plain.rgba.size() / 4 / 200))
                << ways[how] << ", mirror " << mirror.x << " " << mirror.y << " " << mirror.z;
        }
    }
}

// Objects, batch instances, lights and cameras whose placement is not finite are left out:
// the frame is the one without them, with no draw call of theirs and no GL error.
TEST_F(Hardening, PlacementsThatAreNotFiniteAreLeftOut) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    auto box = make_box({1, 1, 1});
    auto red = flat(Color(0.8f, 0.1f, 0.1f));
    auto build = [&](const std::function<void(Node*)>& extra) {
        tree_.clear();
        Node* r = scene({0, 2, 6}, {0, 0, 0});
        add_sun(r, glm::normalize(Vec3(-0.5f, -1, -0.3f)), true);
        add_mesh(r, make_plane({20, 20}), flat(Color(0.5f, 0.5f, 0.5f)), {0, 0, 0});
        add_mesh(r, box, flat(Color(0.2f, 0.3f, 0.8f)), {1, 0.5f, 0});
        if (extra) extra(r);
        return render();
    };
    Image reference = build(nullptr);
    int64_t reference_calls = draw_calls();
    struct Case {
        const char* what;
        std::function<void(Node*)> extra;
    } cases[] = {
        {"NaN position",
         [&](Node* r) {
             add_mesh(r, box, red, {nan, 0.5f, 0});
         }},
        {"infinite position",
         [&](Node* r) {
             add_mesh(r, box, red, {0, 0.5f, -inf});
         }},
        {"scale past the float range",
         [&](Node* r) {
             add_mesh(r, box, red, {-1, 0.5f, 0})->set_rotation_euler(Vec3(0.0f), Vec3(3e38f));
         }},
        {"batch with a NaN instance",
         [&](Node* r) {
             auto* b = r->emplace_child<InstancedBatch>("Boxes", box);
             b->material_override = red;
             b->add_instance(Transform::translated({-1, 0.5f, 0}));
             b->add_instance(Transform::translated({0, nan, 0}));
         }},
        {"light with a NaN direction",
         [&](Node* r) {
             auto* sun = add_sun(r, Vec3(0, -1, 0), false);
             sun->set_transform(Transform(Mat3(nan), Vec3(0.0f)));
         }},
    };
    for (const Case& c : cases) {
        Image img = build(c.extra);
        EXPECT_EQ(draw_calls(), reference_calls) << c.what;
        EXPECT_EQ(differing(img, reference), 0) << c.what;
        EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR)) << c.what;
    }
    // A camera that is not finite draws no 3D view (the clear colour), and says so once.
    build(nullptr);
    static_cast<SpatialNode*>(tree_.root()->find("Camera"))->set_position({nan, 0, 0});
    int warnings = warning_count();
    Image none = render();
    render();
    EXPECT_EQ(warning_count(), warnings + 1);
    Vec3 c = centre(none);
    for (int k = 0; k < 3; ++k) EXPECT_NEAR(c[k], GlRenderer::CLEAR_COLOR[k], 1.0f / 255.0f);
}

// A frame the GPU takes far longer than the wait limit to finish does not hold the next one
// up for longer than the limit.
TEST_F(Hardening, TheNextFrameWaitsForASlowGpuOnlyAsLongAsTheLimit) {
    Node* r = scene({0, 0, 2}, {0, 0, 0});
    auto slow = std::make_shared<ShaderMaterial>();
    slow->unlit = true;
    // Work per pixel read from a parameter, so the compiler cannot shorten the loop.
    slow->fragment_source = R"(
        float a = 0.0;
        for (int i = 0; i < int(steps); ++i) a = fract(sin(a + float(i)) * 43758.5);
        out_albedo = vec3(a);
    )";
    slow->set_param("steps", 200000.0f);
    auto* quad = add_mesh(r, make_plane({4, 4}), slow, {0, 0, 0});
    quad->set_rotation_euler(Vec3(float(PI / 2), 0, 0));
    render_settings().frame_wait_limit_s = 0.1f;
    renderer_->draw(tree_);  // the slow frame
    double t0 = ticks_sec_precise();
    quad->set_visible(false);
    int warnings = warning_count();
    renderer_->draw(tree_);  // waits for the slow one, up to the limit
    double waited = ticks_sec_precise() - t0;
    EXPECT_LT(waited, 1.5);
    EXPECT_EQ(warning_count(), warnings + 1);
}

// A linked program holds no shader objects: the driver frees each shader's source and parsed
// form at once instead of keeping them as long as the program. Programs that fail to build
// give 0 with one warning, and the next one builds as before.
TEST_F(Hardening, ProgramsKeepNoShaderObjectsAndFailuresSaySo) {
    const std::string header =
        gl_is_desktop() ? "#version 330 core\n" : "#version 300 es\nprecision highp float;\n";
    const std::string vs =
        "layout(location = 0) in vec3 a_position;\nout vec2 v_uv;\n"
        "void main() { v_uv = a_position.xy; "
        "gl_Position = vec4(a_position, 1.0); }\n";
    const std::string fs =
        "in vec2 v_uv;\nout vec4 frag_color;\n"
        "void main() { frag_color = vec4(v_uv, 0.0, 1.0); }\n";
    struct Case {
        const char* what;
        std::string vs, fs;
        bool builds;
    } cases[] = {
        {"a program that builds", vs, fs, true},
        {"a vertex stage that does not compile", "void main() { nonsense; }\n", fs, false},
        {"a fragment stage that does not compile", vs, "void main() { nonsense; }\n", false},
        {"stages that do not link", vs,
         "in vec3 v_missing;\nout vec4 frag_color;\n"
         "void main() { frag_color = vec4(v_missing, 1.0); }\n",
         false},
        {"a program that builds after the failures", vs, fs, true},
    };
    while (glGetError() != GL_NO_ERROR) {
    }
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        int warnings = warning_count();
        GLuint p = build_gl_program(header, c.vs, c.fs, c.what);
        EXPECT_EQ(p != 0, c.builds);
        EXPECT_EQ(warning_count(), warnings + (c.builds ? 0 : 1));
        if (!p) continue;
        GLint attached = -1;
        glGetProgramiv(p, GL_ATTACHED_SHADERS, &attached);
        EXPECT_EQ(attached, 0);
        GLint linked = 0;
        glGetProgramiv(p, GL_LINK_STATUS, &linked);
        EXPECT_EQ(linked, GL_TRUE);
        glDeleteProgram(p);
    }
    EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
}

}  // namespace
}  // namespace orv::test
