// Render-test fixture: an offscreen SDL window with a GL context (Mesa's software renderer
// under SDL_VIDEODRIVER=offscreen) and a GlRenderer drawing into it, plus small helpers to
// build scenes and read pixels of the picture.
#pragma once

#include <SDL.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <memory>
#include <string>

#include "engine/app/window.h"
#include "engine/core/format.h"
#include "engine/core/math.h"
#include "engine/material/material.h"
#include "engine/mesh/primitives.h"
#include "engine/render/gl/gl_renderer.h"
#include "engine/scene/camera.h"
#include "engine/scene/directional_light.h"
#include "engine/scene/environment_node.h"
#include "engine/scene/mesh_instance.h"
#include "engine/scene/tree.h"

namespace orv::test {

// Gives each test an offscreen window with a GL context, a renderer and a scene tree to fill. A
// test builds its scene with the helpers, draws it with render() and measures the returned image
// with the pixel functions. Setup goes from SDL to window to renderer, and teardown runs the other
// way. The global render settings are reset at both ends, so changes made by one test do not reach
// the next.
class GlTest : public ::testing::Test {
  protected:
    void open(int w = 160, int h = 120) {
        setenv("SDL_VIDEODRIVER", "offscreen", 1);
        // The last argument 0 keeps a thread count already set in the environment, while the video
        // driver above is forced. Both are set before SDL_Init, which picks the driver.
        setenv("LP_NUM_THREADS", "2", 0);
        ASSERT_EQ(SDL_Init(SDL_INIT_VIDEO), 0) << SDL_GetError();
        // Set only once SDL is up: TearDown also runs after a failed ASSERT in SetUp, and must
        // then quit only what was started.
        sdl_ = true;
        ASSERT_TRUE(window_.open({.width = w, .height = h, .no_vsync = true}));
        renderer_ = std::make_unique<GlRenderer>();
        ASSERT_TRUE(renderer_->init(window_.drawable_size()));
        size_ = window_.drawable_size();
        render_settings() = RenderSettings{};
    }
    // A derived fixture overrides this to call open() with another size.
    void SetUp() override { open(); }
    void TearDown() override {
        render_settings() = RenderSettings{};
        tree_.clear();
        // The renderer goes before the window, because freeing its GL objects needs the window's
        // context.
        renderer_.reset();
        window_.close();
        if (sdl_) SDL_Quit();
    }

    // Draws the tree once and reads the frame back.
    Image render() {
        renderer_->draw(tree_);
        Image img;
        // Read before the swap, since a back buffer's contents are undefined after it. EXPECT is
        // used because ASSERT cannot return from a function with a result.
        EXPECT_TRUE(renderer_->read_pixels(img));
        window_.swap();
        return img;
    }
    static Vec3 px(const Image& img, int x, int y) {
        // Rows are packed at four bytes a pixel: at width 160, pixel (2, 1) starts at byte (160 +
        // 2) * 4 = 648. Coordinates are not checked, so they must lie inside the image.
        const uint8_t* p = &img.rgba[(size_t(y) * size_t(img.width) + size_t(x)) * 4];
        return Vec3(p[0], p[1], p[2]) / 255.0f;
    }
    static float luma(const Image& img, int x, int y) {
        Vec3 c = px(img, x, y);
        // The weights add up to 1, so white gives 1. They are applied to the stored values as they
        // are, with no conversion to linear light.
        return 0.2126f * c.r + 0.7152f * c.g + 0.0722f * c.b;
    }
    // Mean luminance of a rectangle of pixels.
    static float mean_luma(const Image& img, int x0, int y0, int x1, int y1) {
        // x1 and y1 are exclusive, and an empty rectangle gives 0.
        double sum = 0;
        int n = 0;
        for (int y = y0; y < y1; ++y)
            for (int x = x0; x < x1; ++x, ++n) sum += luma(img, x, y);
        return n ? float(sum / n) : 0.0f;
    }
    // Bytes in which two pictures of one size differ.
    static size_t differing_bytes(const Image& a, const Image& b) {
        size_t n = 0;
        // Alpha counts too. Bytes past the end of the shorter picture are ignored, so compare the
        // sizes first.
        for (size_t i = 0; i < a.rgba.size() && i < b.rgba.size(); ++i) n += a.rgba[i] != b.rgba[i];
        return n;
    }
    // Brightest minus darkest luminance along row y from x0 to x1, every step pixels.
    static float luma_spread(const Image& img, int y, int x0, int x1, int step = 1) {
        // Starting at opposite ends of the range lets the first pixel set both. An empty span
        // returns -1, and step must be positive for the loop to end.
        float lo = 1.0f, hi = 0.0f;
        for (int x = x0; x < x1; x += step) {
            float l = luma(img, x, y);
            lo = std::min(lo, l);
            hi = std::max(hi, l);
        }
        return hi - lo;
    }
    void save(const Image& img, const std::string& name) {
        // Writes nothing unless the variable names a directory.
        if (const char* dir = std::getenv("ORV_RENDER_TEST_OUT"))
            write_png(std::string(dir) + "/" + name, img);
    }

    // A root with a camera at `eye` looking at `target`.
    Node* scene(const Vec3& eye, const Vec3& target, float fov = 60.0f) {
        auto root = std::make_unique<SpatialNode>("Root");
        Node* r = tree_.set_root(std::move(root));
        auto* cam = r->emplace_child<Camera>("Camera");
        cam->fov_deg = fov;
        cam->far = 400.0f;
        cam->set_position(eye);
        cam->look_at(target);
        cam->make_current();
        return r;
    }
    static std::shared_ptr<SurfaceMaterial> flat(const Color& c, float rough = 0.9f) {
        auto m = std::make_shared<SurfaceMaterial>();
        m->albedo = c;
        m->roughness = rough;
        return m;
    }
    static MeshInstance* add_mesh(Node* parent, std::shared_ptr<Mesh> mesh,
                                  std::shared_ptr<Material> m, const Vec3& pos) {
        auto* mi = parent->emplace_child<MeshInstance>("Mesh", std::move(mesh));
        // Set on the instance, so that one mesh can be shared by objects of different materials.
        mi->material_override = std::move(m);
        mi->set_position(pos);
        return mi;
    }
    static DirectionalLight* add_sun(Node* parent, const Vec3& travel, bool shadows) {
        auto* sun = parent->emplace_child<DirectionalLight>("Sun");
        // travel is the way the light goes, so the sun is seen along its negative.
        sun->set_transform(Transform().looking_at(travel));
        sun->shadow_enabled = shadows;
        return sun;
    }

    SceneTree tree_;
    Window window_;
    std::unique_ptr<GlRenderer> renderer_;
    IVec2 size_{0, 0};
    bool sdl_ = false;
};

}  // namespace orv::test
