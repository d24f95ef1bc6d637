// The Boot driven by a scripted world-scene loader on a bare SceneTree: the timeline, the
// percentages, the texts, the watchdog, the failures and the boot screenshots.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <deque>

#include "engine/io/paths.h"
#include "engine/render/image.h"
#include "engine/scene/tree.h"
#include "game/boot.h"
#include "game/world.h"
#include "tests/game/scripted_loader.h"

namespace orv {
namespace {

using test::ScriptedLoader;

const std::string TITLE = "Orvandel   build 25   v0.3.4\n\n";

class BootTest : public ::testing::Test {
  protected:
    void SetUp() override {
        unsetenv("BOOT_SHOT");
        unsetenv("STAGED");
        auto l = std::make_unique<ScriptedLoader>();
        loader = l.get();
        boot_owned = std::make_unique<Boot>(std::move(l));
    }
    void TearDown() override { unsetenv("BOOT_SHOT"); }

    Boot* start() {
        boot = static_cast<Boot*>(tree.set_root(std::move(boot_owned)));
        return boot;
    }
    std::string text() const { return boot->label ? boot->label->get_text() : "<no label>"; }

    SceneTree tree;
    ScriptedLoader* loader = nullptr;
    std::unique_ptr<Boot> boot_owned;
    Boot* boot = nullptr;
};

TEST_F(BootTest, NothingHappensBeforeTheFirstDisplayedFrame) {
    // A loader that would refuse: any request before the first frame would show as a failure.
    loader->refuse_with = 7;
    start();
    const std::string first = text();
    // Updates that arrive before the tree has processed a frame, however long they take,
    // neither ask for the world scene nor trip the watchdog.
    for (int i = 0; i < 3; ++i) boot->on_frame(30.0);
    EXPECT_TRUE(loader->requests.empty());
    EXPECT_EQ(boot->failed, "");
    EXPECT_EQ(boot->main_node, nullptr);
    EXPECT_EQ(text(), first);
    tree.process_frame(0.02);  // the first displayed frame: now the request goes out
    EXPECT_EQ(loader->requests, std::vector<std::string>{WORLD_SCENE_PATH});
    EXPECT_EQ(text(), TITLE + "التحميل وقف: الطلب اترفض (7)\n" +
                          "اقفل اللعبة وافتحها تاني.\nلو حصل كل مرة، ابعت صورة الشاشة دي.");
}

TEST_F(BootTest, TimelinePercentagesAndTexts) {
    loader->script = {{LoadStatus::InProgress, 0.0},
                      {LoadStatus::InProgress, 0.5},
                      {LoadStatus::InProgress, 1.0},
                      {LoadStatus::Loaded, 1.0}};
    start();
    ASSERT_NE(boot->ui, nullptr);
    ASSERT_EQ(boot->ui->child_count(), 2u);
    EXPECT_EQ(boot->ui->child(0)->name(), "Background");
    EXPECT_EQ(boot->ui->child(1), boot->label);
    EXPECT_EQ(boot->ui->order(), 1);
    EXPECT_EQ(boot->label->text.font_size, 24);
    EXPECT_EQ(boot->label->h_align, HAlign::Center);
    EXPECT_EQ(boot->label->v_align, VAlign::Center);
    // No save in this process's data directory: the first-run note shows.
    EXPECT_EQ(text(), TITLE + "0%\nبنبدأ\nأول تشغيل — ممكن ياخد وقت أطول");

    tree.process_frame(0.02);  // update 1: the request, no poll yet
    EXPECT_TRUE(boot->requested);
    EXPECT_EQ(loader->requests, std::vector<std::string>{WORLD_SCENE_PATH});
    EXPECT_EQ(loader->polls, 0);

    tree.process_frame(0.02);  // progress 0: 0 %, and the note is gone
    EXPECT_EQ(text(), TITLE + "0%\nبنحمّل الشارع");
    tree.process_frame(0.02);  // 0.5 x 55 = 27.5 -> 28
    EXPECT_EQ(text(), TITLE + "28%\nبنحمّل الشارع");
    EXPECT_EQ(boot->last_pct, 28);
    tree.process_frame(0.02);  // 1.0 while still loading -> 55
    EXPECT_EQ(text(), TITLE + "55%\nبنحمّل الشارع");

    tree.process_frame(0.02);  // update n = 5: the World is created, staged, under the Boot
    ASSERT_NE(boot->main_node, nullptr);
    EXPECT_EQ(boot->main_node->parent(), boot);
    EXPECT_TRUE(boot->main_node->staged);
    EXPECT_EQ(boot->phase, "build");
    EXPECT_EQ(boot->stage, 0);
    EXPECT_EQ(text(), TITLE + "55%\nبنحمّل الشارع");

    const int want[19] = {57, 60, 62, 64, 67, 69, 72, 74, 76, 79,
                          81, 83, 86, 88, 91, 93, 95, 98, 100};
    for (int s = 1; s <= 19; ++s) {  // updates n + 1 .. n + 19
        tree.process_frame(0.02);
        EXPECT_EQ(boot->stage, s);
        EXPECT_EQ(boot->last_pct, want[s - 1]) << "stage " << s;
        EXPECT_EQ(text(), TITLE + std::to_string(want[s - 1]) +
                              "%\nبنبني: " + boot->main_node->stage_name(s));
        EXPECT_NE(boot->ui, nullptr);
    }
    EXPECT_FALSE(boot->done);

    testing::internal::CaptureStdout();
    Label* shown = boot->label;
    tree.process_frame(0.02);  // update n + 20: done, the boot screen is released
    std::string out = testing::internal::GetCapturedStdout();
    EXPECT_EQ(out, "[boot] build finished: stages=19 frames=~25\n");
    EXPECT_TRUE(boot->done);
    EXPECT_EQ(boot->ui, nullptr);
    EXPECT_EQ(boot->label, nullptr);
    // It is still there for the frame drawn after this update, showing that the street is
    // ready, and gone after the next one.
    ASSERT_NE(boot->ui_leaving, nullptr);
    ASSERT_EQ(boot->child_count(), 2u);
    EXPECT_EQ(shown->get_text(), TITLE + "100%\nجاهز");
    tree.process_frame(0.02);
    EXPECT_EQ(boot->ui_leaving, nullptr);
    ASSERT_EQ(boot->child_count(), 1u);  // only the World is left
    EXPECT_EQ(boot->child(0), boot->main_node);

    double t = boot->t_total;
    tree.process_frame(100.0);  // done is final: no watchdog, no more time counted
    EXPECT_DOUBLE_EQ(boot->t_total, t);
    EXPECT_EQ(boot->failed, "");
}

TEST_F(BootTest, NoFirstRunNoteWhenASaveExists) {
    FILE* f = std::fopen(user_path("save.cfg").c_str(), "w");
    ASSERT_NE(f, nullptr);
    std::fclose(f);
    start();
    EXPECT_EQ(text(), TITLE + "0%\nبنبدأ");
}

TEST_F(BootTest, BuildPercentTableAndRounding) {
    EXPECT_EQ(Boot::load_percent(0.5), 28);
    EXPECT_EQ(Boot::load_percent(1.0), 55);
    EXPECT_EQ(Boot::load_percent(0.0), 0);
    EXPECT_EQ(Boot::build_percent(0, 19), 55);
    EXPECT_EQ(Boot::build_percent(8, 19), 74);
    EXPECT_EQ(Boot::build_percent(19, 19), 100);
}

TEST_F(BootTest, LoadedOnTheFirstPollShowsNoLoadingPercentOrShot) {
    setenv("BOOT_SHOT", "/tmp/never.png", 1);
    auto l = std::make_unique<ScriptedLoader>();
    boot_owned = std::make_unique<Boot>(std::move(l));
    start();
    tree.process_frame(0.02);
    tree.process_frame(0.02);
    ASSERT_NE(boot->main_node, nullptr);
    EXPECT_EQ(boot->last_pct, -1);
    EXPECT_FALSE(boot->shot_a);
    EXPECT_NE(text().find("بنبدأ"), std::string::npos);
}

TEST_F(BootTest, UnchangedLoadingPercentTripsTheWatchdog) {
    loader->script = {{LoadStatus::InProgress, 0.2}};
    start();
    tree.process_frame(0.5);  // request
    tree.process_frame(0.5);  // 11 %: progress recorded at t_total = 1.0
    EXPECT_EQ(boot->last_pct, 11);
    for (int i = 0; i < 20; ++i) tree.process_frame(0.5);  // the same 11 % never counts
    EXPECT_EQ(boot->failed, "");  // exactly 10 s without progress is not yet a stall
    tree.process_frame(0.5);      // 10.5 s
    EXPECT_EQ(boot->failed, "مفيش تقدم من 10 ثانية (واقف عند: التحميل)");
    EXPECT_EQ(text(), TITLE +
                          "التحميل وقف: مفيش تقدم من 10 ثانية (واقف عند: التحميل)\n"
                          "اقفل اللعبة وافتحها تاني.\nلو حصل كل مرة، ابعت صورة الشاشة دي.");
    EXPECT_DOUBLE_EQ(boot->t_total, 11.5);
    int polls = loader->polls;
    tree.process_frame(0.5);
    EXPECT_EQ(loader->polls, polls);  // failed is final
    EXPECT_DOUBLE_EQ(boot->t_total, 11.5);
}

// After the last stage the screen stays while the renderer reports programs it had no time
// to build beneath it, so the street's first frames build none; a renderer that never
// catches up holds the street back for a few seconds at most, without tripping the watchdog.
TEST_F(BootTest, TheStreetWaitsBeneathTheScreenForTheProgramsItNeeds) {
    struct Case {
        const char* what;
        int frames_behind;   // frames that report deferred builds after the last stage
        double dt;           // frame time
        int frames_to_done;  // updates after the last stage until done
    };
    const Case cases[] = {
        {"nothing deferred", 0, 0.02, 1},
        {"three frames behind", 3, 0.02, 4},
        {"never catches up", 1000, 0.5, int(Boot::READY_WAIT_SEC / 0.5)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        SceneTree t;
        auto l = std::make_unique<ScriptedLoader>();
        Boot* b = static_cast<Boot*>(t.set_root(std::make_unique<Boot>(std::move(l))));
        t.process_frame(0.02);  // request
        t.process_frame(0.02);  // World created
        for (int s = 1; s <= 19; ++s) t.process_frame(0.02);
        ASSERT_EQ(b->stage, 19);
        int updates = 0;
        while (!b->done && updates < 100) {
            t.stats().builds_deferred = updates < c.frames_behind ? 2 : 0;
            t.process_frame(c.dt);
            ++updates;
            if (!b->done) {
                EXPECT_NE(b->ui, nullptr);  // still covered
            }
        }
        EXPECT_EQ(updates, c.frames_to_done);
        EXPECT_TRUE(b->done);
        EXPECT_EQ(b->failed, "");
    }
}

TEST_F(BootTest, SlowStageFailsTheNextUpdateNamingIt) {
    start();
    tree.process_frame(0.02);  // request
    tree.process_frame(0.02);  // World created
    for (int s = 1; s <= 5; ++s) tree.process_frame(0.02);
    ASSERT_EQ(boot->stage, 5);
    tree.process_frame(12.0);  // stage 5 blocked for 12 s: this update sees it
    EXPECT_EQ(boot->stage, 5);
    EXPECT_EQ(boot->failed, "مفيش تقدم من 10 ثانية (واقف عند: الشارع)");
    EXPECT_NE(text().find("التحميل وقف: مفيش تقدم"), std::string::npos);
    for (int i = 0; i < 30; ++i) tree.process_frame(0.02);
    EXPECT_EQ(boot->stage, 5);     // the build stops for good
    EXPECT_NE(boot->ui, nullptr);  // and the failure stays on screen
    // The World stays and keeps running its own update under the boot screen.
    EXPECT_GE(boot->main_node->frame_i, 30);
}

TEST_F(BootTest, WorldCreatedButNotBuiltStallsAtTheEmptyStageName) {
    start();
    tree.process_frame(0.02);
    tree.process_frame(0.02);  // World created
    tree.process_frame(10.5);  // its entry blocked for 10.5 s
    EXPECT_EQ(boot->failed, "مفيش تقدم من 10 ثانية (واقف عند: )");
}

TEST_F(BootTest, RefusedAndFailedLoads) {
    struct Case {
        int refuse;
        LoadStatus status;
        bool fetch_fails;
        std::string reason;
    } cases[] = {
        {7, LoadStatus::InProgress, false, "الطلب اترفض (7)"},
        {0, LoadStatus::Failed, false, "ملف المشهد مش بيتحمّل"},
        {0, LoadStatus::Invalid, false, "ملف المشهد مش بيتحمّل"},
        // Reported loaded, yet nothing to instance: the same as a scene that won't load.
        {0, LoadStatus::Loaded, true, "ملف المشهد مش بيتحمّل"},
    };
    for (const Case& c : cases) {
        SceneTree t;
        auto l = std::make_unique<ScriptedLoader>();
        l->refuse_with = c.refuse;
        l->fetch_fails = c.fetch_fails;
        l->script = {{c.status, 0.3}};
        ScriptedLoader* raw = l.get();
        auto* b = static_cast<Boot*>(t.set_root(std::make_unique<Boot>(std::move(l))));
        for (int i = 0; i < 5; ++i) t.process_frame(0.02);
        EXPECT_EQ(b->failed, c.reason);
        EXPECT_EQ(b->label->get_text(), TITLE + "التحميل وقف: " + c.reason +
                                            "\nاقفل اللعبة وافتحها تاني.\nلو حصل كل مرة، ابعت صورة "
                                            "الشاشة دي.");
        EXPECT_EQ(b->main_node, nullptr);
        EXPECT_LE(raw->polls, 1);
    }
}

TEST_F(BootTest, ShotStem) {
    struct Case {
        const char* path;
        const char* stem;
    } cases[] = {
        {"/tmp/b.png", "/tmp/b"},         {"/tmp/b", "/tmp/b"}, {"/tmp.d/b", "/tmp.d/b"},
        {"/tmp.d/b.x.png", "/tmp.d/b.x"}, {"shot", "shot"},     {"shot.png", "shot"},
    };
    for (const Case& c : cases) EXPECT_EQ(Boot::shot_stem(c.path), c.stem) << c.path;
}

TEST_F(BootTest, ScreenshotsOnceWhileLoadingAndOnceAfterStageEight) {
    char tmpl[] = "/tmp/orv_boot_XXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    std::string dir = tmpl;
    setenv("BOOT_SHOT", (dir + "/b.png").c_str(), 1);
    auto l = std::make_unique<ScriptedLoader>();
    l->script = {
        {LoadStatus::InProgress, 0.1}, {LoadStatus::InProgress, 0.6}, {LoadStatus::Loaded, 1.0}};
    boot_owned = std::make_unique<Boot>(std::move(l));
    EXPECT_EQ(boot_owned->shot_path, dir + "/b.png");
    std::vector<std::string> captured;
    tree.capture_png = [&](const std::string& path) {
        captured.push_back(path);
        Image img;
        img.resize(6, 4);
        return write_png(path, img);
    };
    start();
    // Frames are "drawn" after each update, as the app's loop does.
    auto frame = [&] {
        tree.process_frame(0.02);
        tree.notify_frame_drawn();
    };
    testing::internal::CaptureStdout();
    for (int i = 0; i < 3; ++i) frame();  // request, 6 %, 33 %
    EXPECT_TRUE(boot->shot_a);
    frame();  // World created
    for (int s = 1; s <= 19; ++s) {
        frame();
        EXPECT_EQ(boot->shot_b, s >= 8) << s;
    }
    frame();
    std::string out = testing::internal::GetCapturedStdout();
    EXPECT_EQ(captured, (std::vector<std::string>{dir + "/b_load.png", dir + "/b_build.png"}));
    EXPECT_NE(out.find("[boot] shot " + dir + "/b_load.png err=0 size=6x4\n"), std::string::npos)
        << out;
    EXPECT_NE(out.find("[boot] shot " + dir + "/b_build.png err=0 size=6x4\n"), std::string::npos)
        << out;
    std::string cmd = "rm -rf '" + dir + "'";
    EXPECT_EQ(std::system(cmd.c_str()), 0);
}

TEST_F(BootTest, FailedCaptureReportsAnError) {
    setenv("BOOT_SHOT", "/nonexistent_dir/b.png", 1);
    auto l = std::make_unique<ScriptedLoader>();
    l->script = {{LoadStatus::InProgress, 0.1}};
    boot_owned = std::make_unique<Boot>(std::move(l));
    start();  // no capture installed: the tree cannot save a screenshot
    testing::internal::CaptureStdout();
    tree.process_frame(0.02);
    tree.process_frame(0.02);
    tree.notify_frame_drawn();
    EXPECT_EQ(testing::internal::GetCapturedStdout(),
              "[boot] shot /nonexistent_dir/b_load.png err=1 size=0x0\n");
}

}  // namespace
}  // namespace orv
