// A real start of the game with a settings file in its data folder: the boot's World reads
// it at entry, stage 17 applies it, and a run without changes leaves the file as it was.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "tests/support/run_program.h"
#include "tests/support/temp_dir.h"

namespace {

using orv::test::read_file;

TEST(SettingsRun, TheStoredSettingsAreLoadedAtEntryAndAppliedByStage17) {
    orv::test::TempDir tmp("orv_settings_run");
    const std::string dir = tmp.path();
    std::filesystem::create_directories(dir + "/orvandel");
    const std::string stored =
        "[video]\ntier = 2\nrender_scale = 0.75\nshadow_dist = 60.0\nview_dist = 180.0\n"
        "traffic_cap = 1\nmsaa = 7\nshow_fps = false\nshadow_splits = 3\n\n"
        "[controls]\nsteer_sens = 1.6\nmode = \"pad\"\nmouse_sens = 2.0\n";
    std::ofstream(dir + "/orvandel/settings.cfg") << stored;

    orv::test::ProgramRun r = orv::test::run_program(
        {"--headless", "--frames", "40", "--dt", "0.0166667"}, {.data_dir = dir});
    EXPECT_EQ(r.exit_code, 0) << r.err;
    size_t loaded = r.out.find("[set] loaded tier=high sens=1.6 mode=pad\n");
    size_t items = r.out.find(
        "[set] items scale=0.75 shadow=60 view=180 traffic=1 msaa=2 splits=3 mode=2 fps=false\n");
    size_t applied = r.out.find("[set] applied tier=high shadow_dist=60.0\n");
    ASSERT_NE(loaded, std::string::npos) << r.out;
    ASSERT_NE(items, std::string::npos) << r.out;
    ASSERT_NE(applied, std::string::npos) << r.out;
    EXPECT_LT(loaded, items);
    EXPECT_LT(items, applied);
    EXPECT_EQ(r.out.find("[set] saved"), std::string::npos) << r.out;
    EXPECT_EQ(read_file(dir + "/orvandel/settings.cfg"), stored);  // not written without a change

    std::error_code ec;
    std::filesystem::remove_all(dir, ec);
}

}  // namespace
