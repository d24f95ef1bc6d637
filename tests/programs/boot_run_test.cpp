// Runs the game headless with a fixed frame time and checks the boot loader's tagged lines.
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "tests/support/run_program.h"
#include "tests/support/temp_dir.h"

namespace {

using RunOut = orv::test::ProgramRun;
using orv::test::read_file;

class BootRunTest : public ::testing::Test {
  protected:
    // All runs of one test share the same data directory, so a later run finds the files an
    // earlier one wrote. extra_env holds NAME=value entries.
    RunOut run(const std::vector<std::string>& args,
               const std::vector<std::string>& extra_env = {}) {
        return orv::test::run_program(args, {.data_dir = dir_, .env = extra_env});
    }

    orv::test::TempDir tmp_{"orv_boot_run"};

    // Members are initialised in the order they are declared, so tmp_ has to stay above dir_.
    std::string dir_ = tmp_.path();
};

TEST_F(BootRunTest, BuildFinishesWithinSixtyFrames) {
    RunOut r = run({"--headless", "--frames", "60", "--dt", "0.0166667"});
    EXPECT_EQ(r.exit_code, 0) << r.err;
    // The number of frames is left open; only the 19 stages are fixed.
    EXPECT_NE(r.out.find("[boot] build finished: stages=19 frames="), std::string::npos) << r.out;
}

TEST_F(BootRunTest, TooFewFramesNeverFinish) {
    RunOut r = run({"--headless", "--frames", "10", "--dt", "0.0166667"});
    // Running out of frames in the middle of the build is still a normal exit.
    EXPECT_EQ(r.exit_code, 0) << r.err;
    EXPECT_EQ(r.out.find("[boot] build finished"), std::string::npos) << r.out;
}

TEST_F(BootRunTest, BootShotsAreTakenHeadless) {
    std::string base = dir_ + "/b.png";
    RunOut r = run({"--headless", "--frames", "40", "--dt", "0.0166667", "--size", "64x48"},
                   {"BOOT_SHOT=" + base});
    EXPECT_EQ(r.exit_code, 0) << r.err;
    // The shot's name goes in before the extension: b.png becomes b_build.png.
    EXPECT_NE(r.out.find("[boot] shot " + dir_ + "/b_build.png err=0 size=64x48\n"),
              std::string::npos)
        << r.out;
}

TEST_F(BootRunTest, SaveWrittenAtExitIsReadOnTheNextStart) {
    std::string bin = ORV_BINARY;
    // Two cuts at the last slash drop the program's name and then its folder, leaving the build
    // directory.
    std::string build = bin.substr(0, bin.rfind('/'));
    build = build.substr(0, build.rfind('/'));
    if (read_file(build + "/assets/car/hero_car.glb").empty())
        GTEST_SKIP() << "no generated hero car in " << build;
    std::string save = dir_ + "/orvandel/save.cfg";

    // The order of the three runs matters. The first has no car and must leave no save, so the
    // second starts fresh and writes one at exit, which the third then loads.
    RunOut r = run({"--headless", "--frames", "30", "--dt", "0.0166667"}, {"NOCAR=1"});
    EXPECT_EQ(r.exit_code, 0) << r.err;
    EXPECT_EQ(read_file(save), "");  // no car, no save

    r = run({"--headless", "--frames", "30", "--dt", "0.0166667"});
    EXPECT_EQ(r.exit_code, 0) << r.err;
    EXPECT_EQ(r.out.find("[save] loaded"), std::string::npos) << r.out;
    // Nobody drives during the run, so the saved place is the start, x = 0 and z = 40.
    EXPECT_NE(read_file(save).find("[car]\nx = 0.0\nz = 40.0\n"), std::string::npos)
        << read_file(save);

    r = run({"--headless", "--frames", "30", "--dt", "0.0166667"});
    EXPECT_NE(r.out.find("[save] loaded pos=(0.0, 0.06, 40.0) heading=3.14 coins=0\n"),
              std::string::npos)
        << r.out;
}

}  // namespace
