// Runs the orvandel executable as a child process, headless or with an offscreen GL
// window, and checks exit codes, tagged lines and screenshots.
#include <unistd.h>

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>

#include "engine/io/image_file.h"
#include "engine/render/gl/gl_renderer.h"
#include "tests/support/run_program.h"
#include "tests/support/temp_dir.h"

namespace {

using RunResult = orv::test::ProgramRun;
using orv::test::read_file;

class ProgramsTest : public ::testing::Test {
  protected:
    // video: the SDL video driver for the child ("offscreen"; "dummy" for headless runs).
    RunResult run(const std::vector<std::string>& args, const std::string& video = "dummy") {
        return orv::test::run_program(args, {.data_dir = dir_, .video = video});
    }

    orv::test::TempDir tmp_{"orv_programs"};

    std::string dir_ = tmp_.path();
};

TEST_F(ProgramsTest, GameRunsHeadlessWithFixedDt) {
    RunResult r = run({"--headless", "--frames", "60", "--dt", "0.0166667", "--stats"});
    EXPECT_EQ(r.exit_code, 0) << r.err;
    EXPECT_NE(r.out.find("[stats] frames=60 mean_ms="), std::string::npos) << r.out;
    EXPECT_NE(r.out.find(" draw_calls=0 objects=0 primitives=0\n"), std::string::npos) << r.out;
    // Standard error carries the drive log once the hero car exists; nothing may warn.
    EXPECT_EQ(r.err.find("WARNING"), std::string::npos) << r.err;
}

TEST_F(ProgramsTest, StatsLineOnlyWhenAsked) {
    RunResult r = run({"--headless", "--frames", "3", "--dt", "0.01"});
    EXPECT_EQ(r.exit_code, 0) << r.err;
    EXPECT_EQ(r.out.find("[stats]"), std::string::npos) << r.out;
}

TEST_F(ProgramsTest, UnknownProgramListsTheKnownOnes) {
    RunResult r = run({"no_such_program", "--headless"});
    EXPECT_EQ(r.exit_code, 2);
    EXPECT_NE(r.err.find("unknown program no_such_program\n"), std::string::npos) << r.err;
    EXPECT_NE(r.err.find("tree_info"), std::string::npos) << r.err;
    EXPECT_EQ(r.out, "");
}

TEST_F(ProgramsTest, BadOptionExitsTwoWithTheReason) {
    RunResult r = run({"--size", "12by4"});
    EXPECT_EQ(r.exit_code, 2);
    EXPECT_NE(r.err.find("--size needs WIDTHxHEIGHT"), std::string::npos) << r.err;
}

TEST_F(ProgramsTest, HelpListsOptionsAndPrograms) {
    RunResult r = run({"--help"});
    EXPECT_EQ(r.exit_code, 0);
    EXPECT_NE(r.out.find("--screenshot FILE.png"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("  tree_info  "), std::string::npos) << r.out;
}

TEST_F(ProgramsTest, TreeInfoReportsFromItsExitHook) {
    // 7 nodes are built; "Temporary" and its child remove themselves on the first frame.
    RunResult r = run({"tree_info", "--headless", "--frames", "25", "--dt", "0.02"});
    EXPECT_EQ(r.exit_code, 0) << r.err;
    EXPECT_EQ(r.out, "[tree_info] nodes=5 frames=25\n");
    r = run({"tree_info", "--headless", "--dt", "0.02"});  // stops by itself
    EXPECT_EQ(r.exit_code, 0) << r.err;
    EXPECT_EQ(r.out, "[tree_info] nodes=5 frames=10\n");
}

struct Png {
    int width = 0, height = 0;
    std::vector<unsigned char> rgba;
};

Png read_png(const std::string& path) {
    orv::ImageData img = orv::decode_image_file(path, 4);
    if (!img.valid()) return {};
    return {img.width, img.height, std::move(img.pixels)};
}

TEST_F(ProgramsTest, OffscreenScreenshotIsTheClearColourAtTheWindowSize) {
    std::string shot = dir_ + "/x.png";
    // A program with an empty 3D view, so the picture is only the frame's clear colour.
    RunResult r =
        run({"tree_info", "--frames", "30", "--screenshot", shot, "--size", "320x240", "--stats"},
            "offscreen");
    ASSERT_EQ(r.exit_code, 0) << r.err;
    EXPECT_NE(r.out.find("[stats] frames=30 "), std::string::npos) << r.out;
    Png png = read_png(shot);
    ASSERT_EQ(png.width, 320);
    ASSERT_EQ(png.height, 240);
    ASSERT_EQ(png.rgba.size(), 320u * 240u * 4u);
    int want[3];
    for (int c = 0; c < 3; ++c)
        want[c] = int(std::lround(orv::GlRenderer::CLEAR_COLOR[c] * 255.0f));
    size_t off = 0;
    for (size_t i = 0; i < png.rgba.size(); i += 4) {
        bool same = true;
        for (int c = 0; c < 3; ++c) same = same && std::abs(png.rgba[i + c] - want[c]) <= 1;
        if (!same) ++off;
    }
    EXPECT_EQ(off, 0u) << "first pixel " << int(png.rgba[0]) << "," << int(png.rgba[1]) << ","
                       << int(png.rgba[2]);
}

TEST_F(ProgramsTest, HeadlessScreenshotIsBlankAtTheViewSize) {
    std::string shot = dir_ + "/blank.png";
    RunResult r = run(
        {"--headless", "--frames", "2", "--dt", "0.01", "--size", "40x30", "--screenshot", shot});
    ASSERT_EQ(r.exit_code, 0) << r.err;
    Png png = read_png(shot);
    EXPECT_EQ(png.width, 40);
    EXPECT_EQ(png.height, 30);
}

}  // namespace
