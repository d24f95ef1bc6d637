// The game itself (boot screen, staged build, the World's frame loop) with the generated hero
// car, started from a save beside the street cars and driven at full gas: it stops against
// a parked car, and it drives out of a traffic car it stands in.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "tests/support/drive_lines.h"
#include "tests/support/run_program.h"

namespace {

using orv::test::drive_lines;
using orv::test::DriveLine;

class StreetLifeRun : public ::testing::Test {
  protected:
    void SetUp() override {
        std::string bin = ORV_BINARY;
        std::string build = bin.substr(0, bin.rfind('/'));
        build = build.substr(0, build.rfind('/'));
        if (orv::test::read_file(build + "/assets/car/hero_car.glb").empty())
            GTEST_SKIP() << "no generated hero car in " << build;
        char tmpl[] = "/tmp/orv_street_run_XXXXXX";
        ASSERT_NE(mkdtemp(tmpl), nullptr);
        dir_ = tmpl;
    }
    void TearDown() override {
        if (dir_.empty()) return;
        std::string cmd = "rm -rf '" + dir_ + "'";
        if (std::system(cmd.c_str()) != 0) ADD_FAILURE() << "cannot remove " << dir_;
    }
    // Starts the game with the hero car saved at (x, z) turned to `heading`, full gas.
    std::vector<DriveLine> drive_from(double x, double z, double heading, int frames) {
        std::string cmd = "mkdir -p '" + dir_ + "/orvandel'";
        EXPECT_EQ(std::system(cmd.c_str()), 0);
        std::ofstream(dir_ + "/orvandel/save.cfg")
            << "[car]\nx = " << x << "\nz = " << z << "\nheading = " << heading << "\n";
        orv::test::ProgramRun r = orv::test::run_program(
            {"--headless", "--frames", std::to_string(frames), "--dt", "0.0166667"},
            {.data_dir = dir_, .env = {"AUTODRIVE=1"}});
        EXPECT_EQ(r.exit_code, 0) << r.err;
        EXPECT_NE(r.err.find("[demo] parked cars=7\n"), std::string::npos) << r.err;
        EXPECT_NE(r.err.find("[demo] traffic=3\n"), std::string::npos) << r.err;
        return drive_lines(r.err);
    }
    std::string dir_;
};

// The parked car on the +x side near z = -14.7 ends its footprint at z = -13.683; the hero
// car, 2.3 m from its centre to its nose, comes to rest against it and stays there.
TEST_F(StreetLifeRun, StopsAgainstAParkedCar) {
    std::vector<DriveLine> lines = drive_from(4.5, -8.0, 3.14159265, 120);
    ASSERT_GE(lines.size(), 4u);  // the World starts a few frames after the program
    const double contact = -13.683 + 2.3;
    EXPECT_LT(lines[0].z, -8.0);  // off toward it
    bool stopped = false;
    for (const DriveLine& d : lines) {
        SCOPED_TRACE(d.frame);
        EXPECT_GE(d.z, contact - 1e-3);
        if (d.frame >= 60) {
            EXPECT_NEAR(d.z, contact, 0.12);
            stopped = stopped || d.speed == 0.0;
        }
    }
    EXPECT_TRUE(stopped);
}

// Traffic car 0 starts at (-2.3, -72) bound for -z; the hero car stands in it, 1 m ahead,
// so it holds, and the hero car drives out through it at full gas without a stop.
TEST_F(StreetLifeRun, DrivesOutOfATrafficCarItStandsIn) {
    std::vector<DriveLine> lines = drive_from(-2.3, -73.0, 0.0, 100);
    ASSERT_GE(lines.size(), 3u);
    double prev_z = -73.0;
    for (const DriveLine& d : lines) {
        SCOPED_TRACE(d.frame);
        EXPECT_GT(d.z, prev_z);
        EXPECT_GT(d.speed, 0.0);
        prev_z = d.z;
    }
    EXPECT_GT(lines.back().z, -72.0 + 4.66);  // clear of the car's footprint
}

}  // namespace
