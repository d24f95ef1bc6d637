// The game run headless under AUTODRIVE: the vehicle model's "[veh]" line at entry and a
// "[drive]" line every 20 World updates that follow the speed law and the fixed steer.
// Needs the generated resource tree in the build folder (the hero car, the reference data).
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <sstream>
#include <string>
#include <vector>

#include "tests/support/drive_lines.h"
#include "tests/support/run_program.h"

namespace {

using GameRun = orv::test::ProgramRun;

GameRun run_game(const std::string& dir, const std::vector<std::string>& extra_env,
                 const std::vector<std::string>& args) {
    return orv::test::run_program(args, {.data_dir = dir, .env = extra_env});
}

using orv::test::DriveLine;

TEST(DrivingAutodrive, HeadlessRunFollowsTheLaws) {
    char tmpl[] = "/tmp/orv_autodrive_XXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    std::string dir = tmpl;
    const double dt = 0.0166667;
    GameRun r =
        run_game(dir, {"AUTODRIVE=1"}, {"--headless", "--frames", "400", "--dt", "0.0166667"});
    if (std::system(("rm -rf '" + dir + "'").c_str()) != 0)
        ADD_FAILURE() << "cannot remove " << dir;
    ASSERT_EQ(r.exit_code, 0) << r.err;
    EXPECT_EQ(r.out.rfind("[veh] reference=", 0), 0u) << r.out;
    EXPECT_NE(r.out.find(" car="), std::string::npos);

    std::vector<DriveLine> lines = orv::test::drive_lines(r.err);
    // The Boot creates the World a frame or two into the run, so it sees slightly fewer
    // than 400 updates.
    ASSERT_GE(lines.size(), 19u) << r.err;
    double prev_heading = 3.2, prev_z = 41.0, prev_speed = 0.0;
    // The steer carries the car to the right-hand facades (street fronts from x = 9.6, their
    // ground-floor bands 0.27 m out): it scrapes along them, losing speed, and then stands.
    bool touched = false;
    for (size_t i = 0; i < lines.size(); ++i) {
        const DriveLine& d = lines[i];
        EXPECT_EQ(d.frame, int(20 * (i + 1)));
        EXPECT_LT(d.x, 9.6 - 0.27) << d.frame;  // never through the facades
        if (!touched && d.frame > 60 && d.speed < std::min(7.0 * d.frame * dt, 18.0) - 0.006)
            touched = true;
        if (touched) {
            EXPECT_LE(d.speed, prev_speed) << d.frame;  // a scrape only ever slows it
            EXPECT_GT(d.x, 6.0) << d.frame;
            prev_speed = d.speed;
            continue;
        }
        prev_speed = d.speed;
        EXPECT_NEAR(d.speed, std::min(7.0 * d.frame * dt, 18.0), 0.006) << d.frame;
        EXPECT_DOUBLE_EQ(d.y, 0.06);
        if (d.frame <= 60) {
            EXPECT_NEAR(d.heading, 3.142, 0.0006) << d.frame;
            EXPECT_LT(d.z, prev_z) << d.frame;  // straight ahead, toward -z
        } else {
            EXPECT_LT(d.heading, prev_heading) << d.frame;  // steer 0.25: the heading falls
        }
        prev_heading = d.heading;
        prev_z = d.z;
    }
    EXPECT_TRUE(touched);
    EXPECT_EQ(lines.back().speed, 0.0);
}

}  // namespace
