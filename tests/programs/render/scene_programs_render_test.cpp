// The scene programs with software GL (offscreen): their pictures, taken through --screenshot
// of the same last frame, and what they say about their own fixed screenshot paths under
// /downloads/renders/, which may not exist on the machine that runs the tests.
#include <stb_image.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "tests/support/run_program.h"
#include "tests/support/tagged_lines.h"
#include "tests/support/temp_dir.h"

namespace {

using orv::test::ProgramRun;
using orv::test::tagged_lines;

const char* const RENDERS = "/downloads/renders";

// Distinct colours of a PNG file, 0 when it cannot be read.
size_t distinct_colours(const std::string& path) {
    int w = 0, h = 0, n = 0;
    unsigned char* px = stbi_load(path.c_str(), &w, &h, &n, 3);
    if (!px) return 0;
    std::set<int> colours;
    for (int i = 0; i < w * h; ++i)
        colours.insert(px[3 * i] << 16 | px[3 * i + 1] << 8 | px[3 * i + 2]);
    stbi_image_free(px);
    return colours.size();
}

class ScenePrograms : public ::testing::Test {
  protected:
    ProgramRun run(const std::string& program, const std::string& shot,
                   std::vector<std::string> env = {}) {
        return orv::test::run_program(
            {program, "--dt", "0.0166667", "--size", "320x180", "--screenshot", shot},
            {.data_dir = dir_, .video = "offscreen", .env = env});
    }
    // The program's own screenshot line, whichever way the renders folder is.
    void expect_own_shot(const ProgramRun& r, const std::string& path, const std::string& ok,
                         const std::string& failed) {
        if (std::filesystem::is_directory(RENDERS)) {
            EXPECT_NE(r.out.find(ok) + r.err.find(ok), 2 * std::string::npos) << r.out << r.err;
            EXPECT_TRUE(std::filesystem::exists(path));
        } else {
            EXPECT_NE(r.err.find("WARNING: cannot write screenshot: " + path + "\n"),
                      std::string::npos)
                << r.err;
            EXPECT_NE(r.out.find(failed) + r.err.find(failed), 2 * std::string::npos)
                << r.out << r.err;
        }
    }
    orv::test::TempDir tmp_{"orv_scenes"};
    std::string dir_ = tmp_.path();
};

TEST_F(ScenePrograms, HeroDrawsTheCloseUpAndQuitsAtFrameThree) {
    const std::string shot = dir_ + "/hero.png";
    ProgramRun r = run("hero", shot);
    ASSERT_EQ(r.exit_code, 0) << r.err;
    const std::string hero = tagged_lines(r.err, "[hero]");
    EXPECT_EQ(hero.rfind("[hero] built at ", 0), 0u) << hero;
    EXPECT_NE(hero.find("\n[hero] frame 2 at "), std::string::npos) << hero;
    EXPECT_EQ(hero.find("[hero] frame 4"), std::string::npos) << hero;
    expect_own_shot(r, "/downloads/renders/hero_frame.png", "[hero] SHOT ok (320, 180)\n",
                    "[hero] SHOT failed\n");
    EXPECT_GT(distinct_colours(shot), 500u);  // sky, road, buildings, car: no flat picture
}

TEST_F(ScenePrograms, TinyWithoutStepIsCameraAndLightOnly) {
    const std::string bare = dir_ + "/bare.png", full = dir_ + "/full.png";
    ProgramRun r0 = run("tiny", bare);
    ASSERT_EQ(r0.exit_code, 0) << r0.err;
    expect_own_shot(r0, "/downloads/renders/tiny_.png",
                    "[tiny] OK step= first_frame_ms=", "[tiny] FAILED\n");
    ProgramRun r4 = run("tiny", full, {"STEP=4"});
    ASSERT_EQ(r4.exit_code, 0) << r4.err;
    expect_own_shot(r4, "/downloads/renders/tiny_4.png",
                    "[tiny] OK step=4 first_frame_ms=", "[tiny] FAILED\n");
    // Nothing to draw but the clear colour; the full scene has sky, road and buildings.
    EXPECT_EQ(distinct_colours(bare), 1u);
    EXPECT_GT(distinct_colours(full), 100u);
}

TEST_F(ScenePrograms, ShotForcesTheFadeVeil) {
    const std::string plain = dir_ + "/plain.png", veiled = dir_ + "/veiled.png";
    ProgramRun r = run("shot", plain);
    ASSERT_EQ(r.exit_code, 0) << r.err;
    expect_own_shot(r, "/downloads/renders/demo_slice2.png", "[t] SHOT ok (320, 180)\n",
                    "[t] SHOT failed\n");
    r = run("shot", veiled, {"SHOT_FADE=1"});
    ASSERT_EQ(r.exit_code, 0) << r.err;
    EXPECT_NE(r.err.find("[t] fade forced to 1\n"), std::string::npos) << r.err;
    // The veil dims the whole picture: far fewer colours survive it.
    EXPECT_GT(distinct_colours(plain), 4 * distinct_colours(veiled));
}

}  // namespace
