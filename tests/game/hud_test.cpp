// The HUD's texts and elements, its refresh every 12th frame, and the throttle log: notes of
// the on-screen gas, drops against an obstacle, the 600-line ring, and the dump file.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cerrno>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "engine/io/text_file.h"
#include "engine/ui/control.h"
#include "engine/ui/text.h"
#include "game/hud.h"
#include "tests/game/ui_world_fixture.h"

namespace orv {
namespace {

using orv_test::UiWorld;
using Hud = UiWorld;

// A newline at the end of the text adds no empty last line, so a file holding just its header
// counts as one line.
std::vector<std::string> lines_of(const std::string& text) {
    std::vector<std::string> out;
    std::istringstream in(text);
    std::string l;
    while (std::getline(in, l)) out.push_back(l);
    return out;
}

// Returns an empty string when the file can't be opened, so callers that count lines or compare
// texts fail on their own checks.
std::string slurp(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

TEST(HudTexts, Formats) {
    EXPECT_EQ(hud_status_text(60, hud_frame_ms(60), 103295, 276, 2, "hit"),
              "FPS 60  |  16.7 ms  |  tris 103295  |  calls 276  |  drops 2 (hit)");
    // 40 of 55 is 72.7%, shown rounded to a whole percent.
    EXPECT_EQ(hud_fuel_text(40.0, 55.0, false), "fuel 73%");
    EXPECT_EQ(hud_fuel_text(55.0, 55.0, true), "fuel 100%  REFUEL");
    EXPECT_EQ(hud_fuel_text(0.0, 55.0, false), "fuel 0%");
    EXPECT_EQ(hud_pad_text("none", 0.0, 0.0), "pad none  stick/trig 0.00/0.00");
    EXPECT_EQ(hud_pad_text("P guid=03 pads=1", -0.504, 1.0),
              "pad P guid=03 pads=1  stick/trig -0.50/1.00");
    // Values are rounded to one decimal: 9.04 becomes 9.0 and 31.96 becomes 32.0. -1.25 is an
    // exact binary tie and goes to the even digit, -1.2.
    EXPECT_EQ(drop_info_text(120, 9.04, 0.0, -1.25, 31.96), "f120 9.0->0.0 m/s at (-1.2,32.0)");
    EXPECT_EQ(thr_input_note(true, 7, 0.0), "input touch_up=true frame=7 speed=0.00");
    EXPECT_EQ(thr_drop_note("input", "f1 1.0->0.5 m/s at (0.0,40.0)"),
              "DROP input f1 1.0->0.5 m/s at (0.0,40.0)");
    EXPECT_EQ(thr_dumped_note(3, "/x/throttle_log.txt"), "dumped 3 lines to /x/throttle_log.txt");
    EXPECT_EQ(thr_dump_header(4, "hit"), "orvandel throttle log  build 15  drops=4 last=hit");
}

// A positive counter is rounded and used; zero or a negative one falls back on 1 / dt, so 0.02 s
// gives 50. The milliseconds come from the rounded rate, which is why 59.6 expects 1000/60. With
// dt also 0 the rate is 0 and the time is 1000 ms, not a division by zero.
TEST(HudTexts, FrameRateFallsBackOnTheFrameTime) {
    struct Case {
        double counter, dt;
        int fps;
        double ms;
    } cases[] = {{59.6, 0.02, 60, 1000.0 / 60.0},
                 {0.0, 0.02, 50, 20.0},
                 {-1.0, 1.0 / 30.0, 30, 1000.0 / 30.0},
                 {0.0, 0.0, 0, 1000.0}};
    for (const Case& c : cases) {
        EXPECT_EQ(hud_fps(c.counter, c.dt), c.fps) << c.counter << " " << c.dt;
        EXPECT_DOUBLE_EQ(hud_frame_ms(hud_fps(c.counter, c.dt)), c.ms);
    }
}

// Separators are tried in the order given, and the one at a break is dropped. At width 24 the
// first two fields take 18 and a third would make 29, so the line breaks before "tris".
TEST(HudTexts, WrapBreaksAtTheFirstSeparatorKindFirst) {
    auto width = [](const std::string& s) { return float(s.size()); };  // one px a byte
    const std::string s = "FPS 60  |  16.7 ms  |  tris 9  |  calls 3";
    EXPECT_EQ(hud_wrap(s, 100.0f, {"  |  "}, width), s);
    EXPECT_EQ(hud_wrap(s, 24.0f, {"  |  "}, width), "FPS 60  |  16.7 ms\ntris 9  |  calls 3");
    EXPECT_EQ(hud_wrap(s, 10.0f, {"  |  "}, width), "FPS 60\n16.7 ms\ntris 9\ncalls 3");
    EXPECT_EQ(hud_wrap("pad A B guid=1  stick/trig 0/0", 16.0f, {"  ", " "}, width),
              "pad A B guid=1\nstick/trig 0/0");
    // No double space leaves a first part of 12 or less, so that part is broken again at single
    // spaces: "pad Long" is 8 and adding " Name" would make 13.
    EXPECT_EQ(hud_wrap("pad Long Name guid=1  stick", 12.0f, {"  ", " "}, width),
              "pad Long\nName guid=1\nstick");
    // Text without a separator stays whole, even when it is wider than the limit.
    EXPECT_EQ(hud_wrap("unbreakable", 3.0f, {" "}, width), "unbreakable");
}

TEST_F(Hud, ElementsAndTheirFirstTexts) {
    World* w = make_world();
    ASSERT_NE(w->hud_label, nullptr);
    EXPECT_EQ(w->hud_label->get_text(), "FPS --");
    EXPECT_EQ(w->pad_label->get_text(), "pad --");
    EXPECT_EQ(w->fuel_label->get_text(), "fuel --");
    EXPECT_EQ(w->hud_label->layer()->order(), 20);
    EXPECT_EQ(w->hud_label->rect().position, Vec2(10.0f, 6.0f));
    EXPECT_EQ(w->pad_label->rect().position, Vec2(10.0f, 52.0f));
    EXPECT_EQ(w->fuel_label->rect().position, Vec2(10.0f, 70.0f));
    EXPECT_EQ(w->hud_label->text.outline_size, 4);
    EXPECT_EQ(w->fuel_label->text.font_size, 13);

    auto* log = w->hud_label->layer()->find_as<Button>("HudLog");
    ASSERT_NE(log, nullptr);
    EXPECT_EQ(log->text.text, "LOG");
    EXPECT_EQ(log->rect(), (Rect{Vec2(10.0f, 26.0f), Vec2(52.0f, 24.0f)}));
    auto* gear = w->hud_label->layer()->find_as<Button>("HudSettings");
    ASSERT_NE(gear, nullptr);
    EXPECT_EQ(gear->text.text, "⚙");
    Rect g = gear->rect();
    // The button is centred on 93% of the view's width and 3% of its height; 22 is half its 44 px
    // side.
    EXPECT_FLOAT_EQ(g.position.x, 0.93f * 1280.0f - 22.0f);
    EXPECT_FLOAT_EQ(g.position.y, 0.03f * 720.0f - 22.0f);
    EXPECT_EQ(g.size, Vec2(44.0f));
}

TEST_F(Hud, RefreshEveryTwelfthFrame) {
    World* w = make_world();
    frames(11);
    EXPECT_EQ(w->fuel_label->get_text(), "fuel --");
    EXPECT_EQ(w->hud_label->get_text(), "FPS --");
    // Set after 11 frames, so the twelfth is the first refresh to read these numbers.
    tree->stats().fps = 59.7;
    tree->stats().primitives = 1234;
    tree->stats().draw_calls = 56;
    frames(1);
    EXPECT_EQ(w->hud_label->get_text(),
              "FPS 60  |  16.7 ms  |  tris 1234  |  calls 56  |  drops 0 (none)");
    EXPECT_EQ(w->fuel_label->get_text(), "fuel 73%");
    EXPECT_EQ(w->pad_label->get_text(), "pad none  stick/trig 0.00/0.00");

    // Turned off, the status line freezes; turned on again, it is rewritten at the next 12th.
    w->show_fps = false;
    tree->stats().fps = 30.0;
    frames(12);
    EXPECT_EQ(w->hud_label->get_text().substr(0, 7), "FPS 60 ");
    w->show_fps = true;
    frames(12);
    EXPECT_EQ(w->hud_label->get_text().substr(0, 7), "FPS 30 ");
}

TEST_F(Hud, StatusLineOffFromTheStartAndNoCarKeepFirstTexts) {
    World* w = make_world();
    // The switch holds back the status line alone; the fuel text below still refreshes.
    w->show_fps = false;
    frames(24);
    EXPECT_EQ(w->hud_label->get_text(), "FPS --");
    EXPECT_EQ(w->fuel_label->get_text(), "fuel 73%");

    World* bare = make_world({1280, 720}, false);  // no car: no refresh, no notes
    bare->touch_up = true;
    std::string err = frames(24);
    EXPECT_EQ(bare->fuel_label->get_text(), "fuel --");
    EXPECT_EQ(err.find("[thr]"), std::string::npos);
    EXPECT_TRUE(bare->_thr_log.empty());
}

TEST_F(Hud, NarrowViewsBreakLongLinesAndMoveWhatLiesBelow) {
    World* w = make_world({360, 640});
    tree->stats().fps = 60.0;
    tree->stats().primitives = 101873;
    tree->stats().draw_calls = 263;
    w->pad_desc = "Generic X-Box pad guid=030000005e0400008e02000010010000 pads=1";
    frames(12);
    const std::string status = w->hud_label->get_text();
    // The position checks below would prove little if the status still fitted on one line, so the
    // test stops here without a break.
    ASSERT_NE(status.find('\n'), std::string::npos) << status;
    // Nothing but the breaks changed.
    std::string joined = status;
    for (size_t at; (at = joined.find('\n')) != std::string::npos;) joined.replace(at, 1, "  |  ");
    EXPECT_EQ(joined, "FPS 60  |  16.7 ms  |  tris 101873  |  calls 263  |  drops 0 (none)");

    UiLayer* layer = w->hud_label->layer();
    Rect gear = layer->find_as<Control>("HudSettings")->rect();
    Rect s = w->hud_label->rect();
    EXPECT_LE(s.end().x, gear.position.x);  // clear of the gear button
    Rect log = layer->find_as<Control>("HudLog")->rect();
    Rect pad = w->pad_label->rect();
    Rect fuel = w->fuel_label->rect();
    // Each element has to start at or below the end of the one above, because a fixed position
    // would let the extra lines run over it.
    EXPECT_GE(log.position.y, s.end().y);
    EXPECT_GE(pad.position.y, log.end().y);
    EXPECT_GE(fuel.position.y, pad.end().y);
    EXPECT_LE(pad.end().x, 360.0f);
    EXPECT_EQ(w->pad_label->get_text().find("pad Generic X-Box pad"), 0u);
}

TEST_F(Hud, PadNamesInArabicLettersKeepTheLineLeftToRight) {
    World* w = make_world();
    w->pad_desc = "دراعة guid=03 pads=1";
    frames(12);
    const std::string t = w->pad_label->get_text();
    // The mark U+200E at the front sets a left-to-right base direction. U+2068 and U+2069 isolate
    // the name, so its right-to-left letters can't reorder the digits and fields after it.
    EXPECT_EQ(t, "\u200Epad \u2068دراعة\u2069 guid=03 pads=1  stick/trig 0.00/0.00");
    const TextLayout& l = TextSystem::get().layout(t, 12);
    ASSERT_EQ(l.lines.size(), 1u);
    EXPECT_FALSE(l.lines[0].rtl);
}

TEST_F(Hud, TouchUpNotesComeInTheFrameAfterTheirEvent) {
    World* w = make_world();
    Vec2 up = centre("touch_up");
    touch(true, 0, up);
    std::string err = frames(1);
    // The event arrives before the frame runs, so the note already carries that frame's speed: 7
    // m/s² over about 1/60 s is 0.117, printed as 0.12.
    EXPECT_NE(err.find("[thr] input touch_up=true frame=1 speed=0.12\n"), std::string::npos) << err;
    frames(5);
    touch(false, 0, up);
    err = frames(1);
    // One frame, then five, then this one make it frame 7.
    EXPECT_NE(err.find("[thr] input touch_up=false frame=7 speed="), std::string::npos) << err;
    ASSERT_EQ(w->_thr_log.size(), 2u);

    // Set and cleared between two frames: no note.
    touch(true, 0, up);
    // The flag is looked at once a frame, so a press and release between two frames leave no
    // change to note.
    touch(false, 0, up);
    frames(1);
    EXPECT_EQ(w->_thr_log.size(), 2u);
}

TEST_F(Hud, GasAgainstAnObstacleCountsADropEveryFrame) {
    World* w = make_world();
    w->_add_blocker(Vec3(0.0f, 1.0f, 36.0f), 5.0, 1.0);  // wall across z 35..37, 1.3 m ahead
    w->touch_up = true;                                  // as a test mode holds gas
    std::string err = frames(40);
    // The gas stays held, so the car keeps trying to move and is refused again, adding drops well
    // beyond the first contact.
    ASSERT_GT(w->_drops, 5);
    EXPECT_EQ(w->_last_drop, "hit");
    EXPECT_NE(err.find("[thr] DROP hit f"), std::string::npos);
    EXPECT_EQ(err.find("DROP input"), std::string::npos);
    EXPECT_EQ(w->_thr_log.back(), "DROP hit " + w->_last_drop_info);
    EXPECT_NE(w->_last_drop_info.find("m/s at (0.0,"), std::string::npos) << w->_last_drop_info;
    // The text was last rewritten at frame 36. Stopping right on 48 makes the label's count equal
    // the current one; a few frames later the count could have moved on.
    frames(8);  // frame 48 shows them
    EXPECT_NE(w->hud_label->get_text().find("drops " + std::to_string(w->_drops) + " (hit)"),
              std::string::npos);

    // Braking is never a drop.
    int drops = w->_drops;
    w->touch_up = false;
    w->touch_down = true;
    frames(10);
    EXPECT_EQ(w->_drops, drops);
}

TEST_F(Hud, RingKeepsTheLatest600AndTheDumpWritesHeaderAndRing) {
    World* w = make_world();
    testing::internal::CaptureStderr();
    // One note more than the ring holds, so exactly the oldest, "note 1", falls out.
    for (int i = 1; i <= 601; ++i) w->_thr_note("note " + std::to_string(i));
    std::string err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(lines_of(err).back(), "[thr] note 601");
    ASSERT_EQ(w->_thr_log.size(), 600u);
    EXPECT_EQ(w->_thr_log.front(), "note 2");

    w->_drops = 3;
    w->_last_drop = "input";
    testing::internal::CaptureStderr();
    w->_thr_dump();
    err = testing::internal::GetCapturedStderr();
    const std::string path = dir + "/user/throttle_log.txt";
    EXPECT_EQ(World::thr_log_path(), path);
    std::vector<std::string> file = lines_of(slurp(path));
    // One header line plus the 600 notes.
    ASSERT_EQ(file.size(), 601u);
    EXPECT_EQ(file[0], "orvandel throttle log  build 15  drops=3 last=input");
    EXPECT_EQ(file[1], "note 2");
    EXPECT_EQ(file[600], "note 601");
    EXPECT_EQ(err, "[thr] dumped 600 lines to " + path + "\n");
    // The note about the dump is added after the file is written, so the file doesn't contain it;
    // it shows up in the next dump.
    EXPECT_EQ(w->_thr_log.back(), "dumped 600 lines to " + path);

    // The second dump ends with the first's note, which pushed "note 2" out.
    w->_thr_dump();
    file = lines_of(slurp(path));
    ASSERT_EQ(file.size(), 601u);
    EXPECT_EQ(file[1], "note 3");
    EXPECT_EQ(file[600], "dumped 600 lines to " + path);
}

TEST_F(Hud, TheLogButtonDumpsAndAnUnwritableFileNotesNothing) {
    World* w = make_world();
    auto* log = w->hud_label->layer()->find_as<Button>("HudLog");
    // A point 5 px inside the button's corner; press and release both have to land on it to count
    // as one press.
    Vec2 at = log->rect().position + Vec2(5.0f);
    testing::internal::CaptureStderr();
    mouse(true, at);
    mouse(false, at);
    testing::internal::GetCapturedStderr();
    EXPECT_EQ(log->press_count, 1);
    EXPECT_EQ(lines_of(slurp(dir + "/user/throttle_log.txt")).size(), 1u);  // header only
    // The ring was empty at the dump, so this single entry is the dump's own note.
    ASSERT_EQ(w->_thr_log.size(), 1u);

    // A write that dies half-way (full disk, a kill): the previous log is still whole, and
    // no dump is noted.
    const std::string before = slurp(dir + "/user/throttle_log.txt");
    // Each call accepts 8 bytes until 8 or fewer remain, then fails with ENOSPC. The writer
    // therefore sees short writes that succeed before the one that fails, and part of the new text
    // has already been written by then.
    WriteHook prev = set_write_hook([](int fd, const char* p, size_t n) -> long {
        if (n > 8) return ::write(fd, p, 8);
        errno = ENOSPC;
        return -1;
    });
    testing::internal::CaptureStderr();
    w->_thr_dump();
    std::string err = testing::internal::GetCapturedStderr();
    // The earlier hook goes back before anything else is written, or later writes would fail too.
    set_write_hook(prev);
    // A finished dump would now hold the header and one note, so equality with the header-only
    // text shows that the failed write never reached this path.
    EXPECT_EQ(slurp(dir + "/user/throttle_log.txt"), before);
    EXPECT_EQ(w->_thr_log.size(), 1u);
    EXPECT_EQ(err.find("[thr]"), std::string::npos);

    // A folder where the file should be: nothing written, nothing noted.
    std::filesystem::remove(dir + "/user/throttle_log.txt");
    // The inner folder keeps the directory from being empty, so neither a plain remove nor a
    // rename can put a file in its place.
    std::filesystem::create_directories(dir + "/user/throttle_log.txt/x");
    testing::internal::CaptureStderr();
    w->_thr_dump();
    err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(w->_thr_log.size(), 1u);
    EXPECT_EQ(err.find("[thr]"), std::string::npos);
}

TEST_F(Hud, TheGearButtonOpensTheSettingsPage) {
    World* w = make_world();
    auto* gear = w->hud_label->layer()->find_as<Button>("HudSettings");
    ASSERT_NE(w->settings_panel, nullptr);
    EXPECT_FALSE(w->settings_panel->visible());
    // Half of the 44 px side, so the click lands in the middle of the button.
    Vec2 at = gear->rect().position + Vec2(22.0f);
    mouse(true, at);
    mouse(false, at);
    EXPECT_EQ(gear->press_count, 1);
    EXPECT_TRUE(w->settings_panel->visible());
}

}  // namespace
}  // namespace orv
