// The frame loop, run in-process and headless: frame order, the frame time, quitting,
// window-close requests, input delivery and capture from a frame-drawn listener.
#include "engine/app/app.h"

#include <SDL.h>
#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <fstream>
#include <thread>

namespace orv {
namespace {

// Records what the app does to it; `script` runs inside on_frame with the frame number.
struct Probe : Node {
    // Kept outside the probe because run() takes ownership of the node and has torn the tree down
    // by the time the tests check what was recorded.
    struct Log {
        std::vector<double> dts;
        std::vector<std::string> calls;
        std::vector<InputEvent> inputs;
    };
    Log& log;
    // Optional. The frame number counts from 1, since on_frame stores its dt before taking the
    // size of dts as the number.
    std::function<void(Probe&, int)> script;

    explicit Probe(Log& l) : Node("Probe"), log(l) {}
    void on_enter() override { log.calls.push_back("enter"); }
    void on_exit() override { log.calls.push_back("exit"); }
    void on_close_request() override { log.calls.push_back("close"); }
    void on_input(InputEvent& ev) override { log.inputs.push_back(ev); }
    void on_frame(double dt) override {
        log.dts.push_back(dt);
        log.calls.push_back("frame");
        if (script) script(*this, int(log.dts.size()));
    }
};

// A frames value of 0 sets no limit, so something else must end the run, and a dt of 0.0 makes the
// app measure real time instead of using a pinned step. The 64 by 48 view is what the touch and
// capture tests compute against.
AppOptions headless(int frames, double dt) {
    AppOptions o;
    o.headless = true;
    o.frames = frames;
    o.dt = dt;
    o.size = {64, 48};
    return o;
}

TEST(App, FixedDtRunsExactlyTheFramesAndTearsTheTreeDown) {
    Probe::Log log;
    App app(headless(5, 0.02));
    int code = app.run(std::make_unique<Probe>(log));
    EXPECT_EQ(code, 0);
    ASSERT_EQ(log.dts.size(), 5u);
    // Exact comparison is intended: a pinned dt must reach the nodes unchanged, not measured or
    // rounded.
    for (double dt : log.dts) EXPECT_EQ(dt, 0.02);
    EXPECT_EQ(log.calls.front(), "enter");
    EXPECT_EQ(log.calls.back(), "exit");  // the tree is gone when run() returns
    EXPECT_EQ(app.tree().root(), nullptr);
    EXPECT_EQ(app.frame_times().frames, 5);
    EXPECT_EQ(app.tree().stats().frames_drawn, 5);
    EXPECT_EQ(app.tree().view_size(), IVec2(64, 48));
}

TEST(App, NodeQuitKeepsItsExitCodeAndEndsAfterThatFrameIsDrawn) {
    Probe::Log log;
    int drawn = 0;
    auto probe = std::make_unique<Probe>(log);
    probe->script = [&](Probe& p, int frame) {
        // Returning true keeps the listener registered. Added during frame 1, it already hears
        // that frame's draw, so frames 1, 2 and 3 bring the count to 3.
        if (frame == 1) p.tree()->add_frame_drawn_listener([&] { return ++drawn, true; });
        if (frame == 3) p.tree()->quit(3);
    };
    App app(headless(100, 0.01));
    EXPECT_EQ(app.run(std::move(probe)), 3);
    EXPECT_EQ(log.dts.size(), 3u);
    EXPECT_EQ(drawn, 3);  // the quitting frame is still drawn and announced
}

TEST(App, MeasuredFrameTimeIsClampedAfterAStall) {
    Probe::Log log;
    auto probe = std::make_unique<Probe>(log);
    probe->script = [](Probe&, int frame) {
        // A stall inside frame 2 shows up in the time measured for frame 3, which is dts[2].
        if (frame == 2) std::this_thread::sleep_for(std::chrono::milliseconds(300));
    };
    App app(headless(4, 0.0));
    app.run(std::move(probe));
    ASSERT_EQ(log.dts.size(), 4u);
    EXPECT_NEAR(log.dts[0], 1.0 / 60.0, 1e-9);  // nothing measured yet
    EXPECT_EQ(log.dts[2], App::MAX_DT);
    // Unpinned frames are paced to about 60 per second.
    EXPECT_GT(log.dts[3], 0.010);
    EXPECT_LT(log.dts[3], App::MAX_DT);
}

TEST(App, CloseRequestReachesNodesOnceThenQuitsAtTheEndOfTheFrame) {
    Probe::Log log;
    auto probe = std::make_unique<Probe>(log);
    probe->script = [](Probe&, int frame) {
        if (frame != 2) return;
        // Two quit events in one frame must still give a single on_close_request.
        for (int i = 0; i < 2; ++i) {
            SDL_Event e{};
            e.type = SDL_QUIT;
            SDL_PushEvent(&e);
        }
    };
    App app(headless(0, 0.01));  // no frame limit: only the close request ends the run
    EXPECT_EQ(app.run(std::move(probe)), 0);
    // The events pushed during frame 2 are picked up before frame 3, so "close" precedes the third
    // "frame". That frame still runs before the tree exits.
    std::vector<std::string> want = {"enter", "frame", "frame", "close", "frame", "exit"};
    EXPECT_EQ(log.calls, want);
}

TEST(App, SdlInputReachesNodesBeforeTheFrame) {
    Probe::Log log;
    auto probe = std::make_unique<Probe>(log);
    probe->script = [](Probe&, int frame) {
        if (frame != 1) return;
        SDL_Event e{};
        e.type = SDL_KEYDOWN;
        e.key.keysym.sym = SDLK_d;
        SDL_PushEvent(&e);
        SDL_Event f{};
        f.type = SDL_FINGERDOWN;
        // An arbitrary large SDL id: the node must see a small finger index instead, 0 for the
        // first finger down.
        f.tfinger.fingerId = 12345;
        f.tfinger.x = 0.5f;
        f.tfinger.y = 1.0f;
        SDL_PushEvent(&f);
    };
    App app(headless(2, 0.01));
    app.run(std::move(probe));
    ASSERT_EQ(log.inputs.size(), 2u);
    EXPECT_EQ(log.inputs[0].type, InputType::Key);
    EXPECT_EQ(log.inputs[0].unicode, uint32_t('d'));
    EXPECT_EQ(log.inputs[1].type, InputType::TouchPress);
    EXPECT_EQ(log.inputs[1].finger, 0);
    // SDL gives touch positions as fractions of the window: 0.5 * 64 = 32 and 1.0 * 48 = 48.
    EXPECT_EQ(log.inputs[1].position, Vec2(32.0f, 48.0f));
}

TEST(App, ListenerCanCaptureTheFrameAsPng) {
    std::string path = ::testing::TempDir() + "orv_app_capture.png";
    // Remove any file left by an earlier run, or the header check below could pass on a stale
    // capture.
    std::remove(path.c_str());
    Probe::Log log;
    bool saved = false;
    auto probe = std::make_unique<Probe>(log);
    probe->script = [&](Probe& p, int frame) {
        if (frame != 2) return;
        SceneTree* tree = p.tree();
        // The listener runs after this script has returned, so the local tree pointer is captured
        // by value. The path and saved flag belong to the test body and outlive the run, so
        // references are fine.
        tree->add_frame_drawn_listener([&, tree] {
            saved = tree->save_screenshot(path);
            return false;
        });
    };
    App app(headless(3, 0.01));
    app.run(std::move(probe));
    EXPECT_TRUE(saved);
    std::ifstream in(path, std::ios::binary);
    std::vector<unsigned char> head(24);
    ASSERT_TRUE(in.read(reinterpret_cast<char*>(head.data()), 24));
    // PNG stores integers big-endian. After the 8-byte signature and the IHDR chunk's length and
    // type, 4 bytes each, the width starts at byte 16 and the height at byte 20.
    auto be32 = [&](int at) {
        return (head[at] << 24) | (head[at + 1] << 16) | (head[at + 2] << 8) | head[at + 3];
    };
    EXPECT_EQ(be32(16), 64);
    EXPECT_EQ(be32(20), 48);
}

TEST(App, StatsLine) {
    FrameTimes t;
    // Times go in as seconds and print as milliseconds: 10 and 30 average to 20.00, with 30.00 the
    // worst.
    t.add(0.010);
    t.add(0.030);
    RenderStats s;
    s.draw_calls = 12;
    s.objects = 7;
    s.primitives = 3400;
    EXPECT_EQ(stats_line(t, s),
              "[stats] frames=2 mean_ms=20.00 worst_ms=30.00 draw_calls=12 objects=7 "
              "primitives=3400");
    // With no frames recorded the mean must print as 0.00, not as the result of dividing by zero.
    EXPECT_EQ(stats_line(FrameTimes{}, RenderStats{}),
              "[stats] frames=0 mean_ms=0.00 worst_ms=0.00 draw_calls=0 objects=0 primitives=0");
}

}  // namespace
}  // namespace orv
