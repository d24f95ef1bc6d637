// The real Boot's screen drawn by the GL backend into an offscreen window (Mesa's software
// renderer), in the states a player sees before the street: the first start, the load under
// way, and a load that stalled. Compared with golden pictures in golden/.
#include <SDL.h>
#include <gtest/gtest.h>

#include <cstdlib>

#include "engine/app/window.h"
#include "engine/render/gl/gl_renderer.h"
#include "engine/scene/tree.h"
#include "engine/ui/layer.h"
#include "game/boot.h"
#include "tests/game/scripted_loader.h"
#include "tests/support/golden.h"

namespace orv {
namespace {

const std::string GOLDEN_DIR = std::string(ORV_SOURCE_DIR) + "/tests/game/golden/";

class BootScreenRender : public ::testing::Test {
  protected:
    static constexpr int W = 800, H = 960;

    void SetUp() override {
        unsetenv("BOOT_SHOT");
        setenv("SDL_VIDEODRIVER", "offscreen", 1);
        setenv("LP_NUM_THREADS", "2", 1);
        if (SDL_Init(SDL_INIT_VIDEO) != 0) GTEST_SKIP() << "no SDL video: " << SDL_GetError();
        if (!window_.open({.width = W, .height = H, .title = "boot test", .no_vsync = true}))
            GTEST_SKIP() << "no offscreen GL window";
        ASSERT_TRUE(renderer_.init({W, H}));
        UiServer::get().attach(&renderer_);
        tree_.set_view_size({W, H});
    }
    void TearDown() override {
        tree_.clear();
        UiServer::get().detach();
        window_.close();
        SDL_Quit();
    }

    // Enters a Boot whose world-scene loader follows `script`.
    Boot* start(std::deque<test::ScriptedLoader::Poll> script) {
        auto l = std::make_unique<test::ScriptedLoader>();
        l->script = std::move(script);
        return static_cast<Boot*>(tree_.set_root(std::make_unique<Boot>(std::move(l))));
    }
    Image draw() {
        renderer_.draw(tree_);
        Image img;
        EXPECT_TRUE(renderer_.read_pixels(img));
        return img;
    }

    Window window_;
    GlRenderer renderer_;
    SceneTree tree_;
};

TEST_F(BootScreenRender, FirstStartLoadingAndStalled) {
    Boot* boot = start({{LoadStatus::InProgress, 0.5}});
    // No save in this process's data folder: the first-run note under "0%".
    test::expect_matches_golden(draw(), GOLDEN_DIR, "boot_first_run");

    tree_.process_frame(0.02);  // the request
    tree_.process_frame(0.02);  // half loaded: 28 %
    ASSERT_EQ(boot->last_pct, 28);
    test::expect_matches_golden(draw(), GOLDEN_DIR, "boot_loading");

    // The progress never moves again: the watchdog stops the load and says where.
    for (int i = 0; i < 12 && boot->failed.empty(); ++i) tree_.process_frame(1.0);
    ASSERT_FALSE(boot->failed.empty());
    test::expect_matches_golden(draw(), GOLDEN_DIR, "boot_stalled");
}

TEST_F(BootScreenRender, TheReadyFrameIsDrawnBeforeTheScreenGoes) {
    // The update after the last stage says the street is ready; the frame drawn after it
    // still shows the boot screen with "100%" and "ready", the next one no longer does.
    testing::internal::CaptureStderr();
    testing::internal::CaptureStdout();
    Boot* boot = start({{LoadStatus::Loaded, 1.0}});
    tree_.process_frame(0.02);  // the request
    tree_.process_frame(0.02);  // loaded: the World is made
    ASSERT_NE(boot->main_node, nullptr);
    while (!boot->done) tree_.process_frame(0.02);
    Image ready = draw();
    tree_.process_frame(0.02);
    Image street = draw();
    testing::internal::GetCapturedStdout();
    testing::internal::GetCapturedStderr();
    test::expect_matches_golden(ready, GOLDEN_DIR, "boot_ready");
    EXPECT_GT(test::differing_fraction(ready, street), 0.5) << "the boot screen stayed up";
}

}  // namespace
}  // namespace orv
