// The whole street, built by the World from the generated assets and drawn by the GL back end
// (Mesa's software renderer, offscreen) from a few fixed places: what a player sees at noon.
//
// With ORV_LOOK_SHOTS=DIR the fixed views are also written to DIR as PNG files, at the
// size ORV_LOOK_SIZE gives (WxH, default 320x180), for looking at the street by eye:
//   ORV_LOOK_SHOTS=/tmp/shots ORV_LOOK_SIZE=1280x720
//       build/tests/test_game_render --gtest_filter='*FixedViews*'
#include <SDL.h>
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "engine/app/window.h"
#include "engine/core/format.h"
#include "engine/render/gl/gl_renderer.h"
#include "engine/render/image.h"
#include "engine/scene/camera.h"
#include "engine/scene/instanced_batch.h"
#include "engine/scene/tree.h"
#include "game/world.h"
#include "tests/game/scenery_fixture.h"

namespace orv {
namespace {

using orv_test::generated_root;
using orv_test::RootScope;

struct View {
    const char* name;
    Vec3 eye, target;
    float fov;  // 0: the chase camera as the game places it
};

// The places the street is looked at from.
const View VIEWS[] = {
    {"start", {}, {}, 0.0f},
    {"end_minus_z", {0.0f, 1.7f, -93.0f}, {0.0f, 2.5f, 0.0f}, 70.0f},
    {"end_plus_z", {0.0f, 1.7f, 93.0f}, {0.0f, 2.5f, 0.0f}, 70.0f},
    {"library_z22", {0.5f, 1.7f, 38.0f}, {0.0f, 4.0f, 22.0f}, 70.0f},
    {"library_z2", {-0.5f, 1.7f, -14.0f}, {0.0f, 4.0f, 2.5f}, 70.0f},
    {"sky", {0.0f, 1.7f, 93.0f}, {0.71f, 1.7f + 0.9f, 93.5f}, 75.0f},
    {"shop_front", {-4.5f, 1.6f, 19.0f}, {-9.5f, 2.0f, 22.0f}, 60.0f},
    {"road_above", {0.5f, 32.0f, 36.0f}, {0.0f, 0.0f, 35.0f}, 60.0f},
    // Above the roofs, toward the sun and toward the fill light.
    {"toward_sun", {0.0f, 40.0f, 0.0f}, {0.7094f, 40.5f, 0.4967f}, 60.0f},
    {"toward_fill", {0.0f, 40.0f, 0.0f}, {-0.7483f, 40.4067f, -0.524f}, 60.0f},
    // And out past the street's open +z end, where the ground meets the sky.
    {"past_plus_z", {0.0f, 1.7f, 80.0f}, {0.0f, 1.7f, 200.0f}, 70.0f},
};

class StreetLook : public ::testing::Test {
  protected:
    void SetUp() override {
        for (const char* v : {"STAGED", "NOCAR", "PEDS", "TESTS", "AUTODRIVE", "AMB", "EXP", "SUN",
                              "NOSHADOW", "NOAO", "SKYPHOTO"})
            unsetenv(v);
        root_ = generated_root();
        if (root_.empty()) GTEST_SKIP() << "no generated asset tree";
        int w = 320, h = 180;
        if (const char* s = std::getenv("ORV_LOOK_SIZE")) std::sscanf(s, "%dx%d", &w, &h);
        setenv("SDL_VIDEODRIVER", "offscreen", 1);
        setenv("LP_NUM_THREADS", "2", 0);
        if (SDL_Init(SDL_INIT_VIDEO) != 0) GTEST_SKIP() << "no SDL video: " << SDL_GetError();
        sdl_ = true;
        if (!window_.open({.width = w, .height = h, .title = "street look", .no_vsync = true}))
            GTEST_SKIP() << "no offscreen GL window";
        size_ = window_.drawable_size();
        ASSERT_TRUE(renderer_.init(size_));
        scope_ = std::make_unique<RootScope>(root_);
        tree_.set_view_size(size_);
        testing::internal::CaptureStderr();
        testing::internal::CaptureStdout();
        world_ = static_cast<World*>(tree_.set_root(std::make_unique<World>()));
        // The chase camera settles behind the standing car.
        for (int i = 0; i < 90; ++i) tree_.process_frame(1.0 / 60.0);
        testing::internal::GetCapturedStdout();
        testing::internal::GetCapturedStderr();
        ASSERT_NE(world_->cam, nullptr);
        chase_fov_ = world_->cam->fov_deg;
    }
    void TearDown() override {
        tree_.clear();
        scope_.reset();
        window_.close();
        if (sdl_) SDL_Quit();
    }

    Image draw(const View& v) {
        Camera* cam = world_->cam;
        if (v.fov > 0.0f) {
            cam->fov_deg = v.fov;
            cam->set_position(v.eye);
            cam->look_at(v.target, Vec3(0.0f, 1.0f, 0.0f));
        } else {
            cam->fov_deg = chase_fov_;
            world_->_place_camera(0.0);
        }
        renderer_.draw(tree_);
        Image img;
        EXPECT_TRUE(renderer_.read_pixels(img));
        window_.swap();
        return img;
    }
    void keep(const Image& img, const std::string& name) {
        if (const char* dir = std::getenv("ORV_LOOK_SHOTS"))
            write_png(std::string(dir) + "/" + name + ".png", img);
    }

    std::string root_;
    std::unique_ptr<RootScope> scope_;
    Window window_;
    GlRenderer renderer_;
    SceneTree tree_;
    World* world_ = nullptr;
    IVec2 size_{0, 0};
    float chase_fov_ = 75.0f;
    bool sdl_ = false;
};

TEST_F(StreetLook, FixedViewsShowTheStreet) {
    // Every fixed place shows something drawn, not an empty or single-coloured frame.
    for (const View& v : VIEWS) {
        Image img = draw(v);
        keep(img, v.name);
        ASSERT_EQ(img.width, size_.x);
        int lo = 255, hi = 0;
        for (size_t i = 0; i < img.rgba.size(); i += 4) {
            lo = std::min<int>(lo, img.rgba[i + 1]);
            hi = std::max<int>(hi, img.rgba[i + 1]);
        }
        EXPECT_GT(hi - lo, 60) << v.name;
    }
}

TEST_F(StreetLook, StartViewIsABrightNoonUnderABlueSky) {
    // The Parts' lighting values (sun 0.85, ambient 0.72, exposure 0.45) read as a clear noon:
    // the view the game opens on is bright on average, and the sky above the street is a
    // clear blue, lighter than a deep navy and far from grey.
    Image img = draw(VIEWS[0]);
    keep(img, "start_small");
    double sum = 0.0;
    for (size_t i = 0; i < img.rgba.size(); i += 4)
        sum += 0.2126 * img.rgba[i] + 0.7152 * img.rgba[i + 1] + 0.0722 * img.rgba[i + 2];
    const double mean = sum / double(img.width * img.height);
    EXPECT_GT(mean, 105.0);
    EXPECT_LT(mean, 170.0);
    // The sky between the rooftops, at the top of the picture's middle.
    Vec3 sky(0.0f);
    int n = 0;
    for (int y = 2; y < 8; ++y)
        for (int x = img.width / 2 - 6; x < img.width / 2 + 6; ++x, ++n) {
            const uint8_t* p = &img.rgba[(size_t(y) * size_t(img.width) + size_t(x)) * 4];
            sky += Vec3(p[0], p[1], p[2]);
        }
    sky /= float(n);
    EXPECT_GT(sky.b, 200.0f) << fmt_vec3(sky);
    EXPECT_GT(sky.b - sky.r, 60.0f) << fmt_vec3(sky);
    EXPECT_GT(sky.g, sky.r + 20.0f) << fmt_vec3(sky);
    EXPECT_GT(sky.r, 70.0f) << fmt_vec3(sky);
    std::printf("start view: mean %.1f, sky %s\n", mean, fmt_vec3(sky).c_str());
}

TEST_F(StreetLook, WindowGlassShowsInItsFrame) {
    // A close look at one street-face window and one end-face window: the panes show,
    // rather than lying hidden inside their frames (the picture changes where they are
    // taken away).
    for (const char* name : {"StreetGlass", "EndGlass"}) {
        SCOPED_TRACE(name);
        auto* glass = dynamic_cast<InstancedBatch*>(world_->find_child_named(name));
        ASSERT_NE(glass, nullptr);
        ASSERT_GT(glass->instance_count(), 0u);
        const Vec3 at = glass->transforms()[glass->instance_count() / 2].origin;
        // Out of the face: toward the street's centre line on the street face, +z on the end.
        const Vec3 out = std::string(name) == "EndGlass" ? Vec3(0, 0, 1)
                                                         : Vec3(at.x > 0.0f ? -1.0f : 1.0f, 0, 0);
        const View close{name, at + out * 2.5f + Vec3(0, 0.3f, 0), at, 40.0f};
        Image with = draw(close);
        keep(with, std::string("window_") + name);
        glass->set_visible(false);
        Image without = draw(close);
        glass->set_visible(true);
        int changed = 0, total = 0;
        for (int y = size_.y / 3; y < 2 * size_.y / 3; ++y)
            for (int x = size_.x / 3; x < 2 * size_.x / 3; ++x, ++total) {
                const size_t i = (size_t(y) * size_t(size_.x) + size_t(x)) * 4;
                int d = 0;
                for (int k = 0; k < 3; ++k)
                    d = std::max(d, std::abs(int(with.rgba[i + k]) - int(without.rgba[i + k])));
                changed += d > 8;
            }
        // The pane fills most of the middle third of the view.
        EXPECT_GT(changed, total / 2) << changed << " of " << total;
    }
}

}  // namespace
}  // namespace orv
