// The diagnostic programs run as a user runs them: `orvandel NAME` headless with a fixed
// frame time (or with software GL where a picture is needed), their tagged lines checked
// against what each program promises.
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <regex>
#include <string>
#include <vector>

#include "tests/support/run_program.h"
#include "tests/support/tagged_lines.h"
#include "tests/support/temp_dir.h"

namespace {

using orv::test::ProgramRun;
using orv::test::tagged_lines;

int count_of(const std::string& text, const std::string& what) {
    int n = 0;
    // The search resumes one character after each hit, so overlapping matches would count too. The
    // tagged texts counted here cannot overlap themselves.
    for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
    return n;
}

class HarnessRun : public ::testing::Test {
  protected:
    // With the default "dummy" video the program runs headless and draws nothing. Any other
    // driver, such as "offscreen", leaves out --headless so that there is a picture to save. The
    // extra arguments go last.
    ProgramRun run(const std::string& program, std::vector<std::string> env = {},
                   const std::string& video = "dummy", std::vector<std::string> extra = {}) {
        std::vector<std::string> args = {program, "--dt", "0.0166667"};
        if (video == "dummy") args.push_back("--headless");
        args.insert(args.end(), extra.begin(), extra.end());
        return orv::test::run_program(args, {.data_dir = dir_, .video = video, .env = env});
    }
    orv::test::TempDir tmp_{"orv_harness"};
    // Has to stay below tmp_, which is initialised first and supplies the path.
    std::string dir_ = tmp_.path();
};

TEST_F(HarnessRun, HelpListsEveryProgramWithItsLine) {
    ProgramRun r = orv::test::run_program({"--help"}, {.data_dir = dir_});
    ASSERT_EQ(r.exit_code, 0);
    // The two spaces on both sides keep a short name from matching inside a longer one: "perf" is
    // not satisfied by the entry for "perf2", nor "r" by any word that contains the letter.
    for (const char* p : {"brake_test", "census", "gap_test", "mt_test", "perf", "perf2", "perf3",
                          "shot", "shot_hq", "steer_test", "wall_test", "hero", "hero2", "tiny",
                          "lp_probe", "check_lib", "r"})
        EXPECT_NE(r.out.find(std::string("  ") + p + "  "), std::string::npos) << p;
}

TEST_F(HarnessRun, BrakeTestEndsAfterTwoStops) {
    ProgramRun r = run("brake_test");
    ASSERT_EQ(r.exit_code, 0) << r.err;
    const std::string br = tagged_lines(r.err, "[br]");
    EXPECT_EQ(count_of(br, "[br] STOPPED"), 2) << br;
    // rfind with position 0 can match only at the very start, so these must be the first lines
    // printed. 60 km/h is 16.667 m/s, and the printed 17.36 m follows from 16.667^2 / (2 * 8).
    EXPECT_EQ(br.rfind("[br] start v0=16.667 kmh=60.0\n[br] STOPPED v0=16.667 kmh=60.0 dist=", 0),
              0u)
        << br;
    EXPECT_NE(br.find(" m | formula v^2/2a =17.36 m\n[br] start v0=27.778 kmh=100.0\n"
                      "[br] STOPPED v0=27.778 kmh=100.0 dist="),
              std::string::npos)
        << br;
    // The same formula at 100 km/h: 27.778^2 / 16 = 48.23 m.
    EXPECT_NE(br.find(" m | formula v^2/2a =48.23 m\n"), std::string::npos) << br;
    // The braking law eases off below top speed, so the car needs more than v^2 / 2 BRAKE.
    std::smatch m;
    // The match refers to characters inside br, so br must stay alive and unchanged while m is
    // read.
    ASSERT_TRUE(std::regex_search(br, m, std::regex(R"(kmh=60\.0 dist=([0-9.]+) m)"))) << br;
    EXPECT_GT(std::stod(m[1]), 17.36);
}

TEST_F(HarnessRun, SteerTestHoldsFourSpeedsThenQuits) {
    ProgramRun r = run("steer_test");
    ASSERT_EQ(r.exit_code, 0) << r.err;
    const std::string st = tagged_lines(r.err, "[st]");
    const std::vector<std::string> holds = {"5.0", "20.2", "40.0", "64.8"};
    size_t at = 0;
    for (const std::string& kmh : holds) {
        // Each search starts where the last one matched, so the four speeds must appear in this
        // order. The result line must follow its heading directly, with the speed unchanged after
        // the hold.
        at = st.find("[st] --- hold " + kmh + " km/h, full right\n[st] v=" + kmh + " km/h | yaw=",
                     at);
        ASSERT_NE(at, std::string::npos) << kmh << "\n" << st;
    }
    EXPECT_EQ(count_of(st, "[st] v="), 4) << st;
    // Every speed turns on the open road: a blocked car would measure no turn at all.
    const std::regex result(
        R"(\[st\] v=[0-9.]+ km/h \| yaw=([0-9.]+) deg/s \| turn radius=([0-9.]+) m)");
    // Group 1 is the yaw rate and group 2 the radius. The two are tied by radius = speed / yaw
    // rate: 5 km/h is 1.389 m/s and 13 deg/s is 0.227 rad/s, which gives 6.1 m.
    for (std::sregex_iterator it(st.begin(), st.end(), result), end; it != end; ++it) {
        EXPECT_GT(std::stod((*it)[1]), 5.0) << it->str();
        EXPECT_LT(std::stod((*it)[2]), 60.0) << it->str();
    }
    // Walking pace turns by the rolling rule: about 13 deg/s on a 6 m circle.
    EXPECT_NE(st.find("[st] v=5.0 km/h | yaw=13.0 deg/s | turn radius=6.1 m"), std::string::npos)
        << st;
}

TEST_F(HarnessRun, GapTestListsBothSides) {
    ProgramRun r = run("gap_test");
    ASSERT_EQ(r.exit_code, 0) << r.err;
    const std::string gap = tagged_lines(r.err, "[gap]");
    // The counts and gap lengths depend on the built street and stay open. What is fixed is the
    // layout and the order: the total, then side -1.0, then side 1.0.
    EXPECT_TRUE(std::regex_search(
        gap, std::regex(R"(^\[gap\] total blockers=\d+\n\[gap\] side -1\.0 blockers=\d+ )"
                        R"(gaps>0\.3m: \[[0-9., ]*\]\n\[gap\] side 1\.0 blockers=\d+ )"
                        R"(gaps>0\.3m: \[[0-9., ]*\]\n$)")))
        << gap;
}

TEST_F(HarnessRun, GapTestWithNoFootprintsPrintsEmptyLists) {
    // No hero car means no parked cars; an empty resource root, no buildings either.
    std::filesystem::create_directories(dir_ + "/root/assets");
    ProgramRun r = run("gap_test", {"NOCAR=1"}, "dummy", {"--root", dir_ + "/root"});
    ASSERT_EQ(r.exit_code, 0) << r.err;
    // A side without blockers gives an empty list, not one gap as long as the street.
    EXPECT_EQ(tagged_lines(r.err, "[gap]"),
              "[gap] total blockers=0\n"
              "[gap] side -1.0 blockers=0 gaps>0.3m: []\n"
              "[gap] side 1.0 blockers=0 gaps>0.3m: []\n");
}

TEST_F(HarnessRun, PerfCountsThirtyFourFrames) {
    ProgramRun r = run("perf");
    ASSERT_EQ(r.exit_code, 0) << r.err;
    // The exact comparison works because the times come from the fixed frame time and not from a
    // clock: 0.0166667 s is 16.67 ms, or 60.0 fps. The drawing figures are zero because nothing is
    // drawn headless.
    EXPECT_EQ(tagged_lines(r.err, "[perf]"),
              "[perf] frames=34 avg_ms=16.67 fps=60.0 draw_calls=0 objects=0 primitives=0 peds=0 "
              "traffic=3\n");
    // PEDS=1 changes the number of peds from 0 to 12 and leaves the traffic at 3.
    r = run("perf", {"PEDS=1"});
    EXPECT_NE(r.err.find(" peds=12 traffic=3\n"), std::string::npos) << r.err;
}

TEST_F(HarnessRun, FrameCountsOfTheTimingPrograms) {
    ProgramRun r = run("perf3");
    ASSERT_EQ(r.exit_code, 0) << r.err;
    const std::string p3 = tagged_lines(r.err, "[perf3]");
    // The space after "frame" belongs to the tag of the per-frame lines; there must be twelve, the
    // last one numbered 12.
    EXPECT_EQ(count_of(p3, "[perf3] frame "), 12) << p3;
    EXPECT_NE(p3.find("[perf3] frame 12 dt="), std::string::npos) << p3;
    EXPECT_NE(p3.find("[perf3] draw_calls=0 objects=0 primitives=0\n"), std::string::npos) << p3;

    r = run("perf2");
    ASSERT_EQ(r.exit_code, 0) << r.err;
    // The times themselves stay open, but they must be whole milliseconds, and frame 1 must be
    // reported before frame 4.
    EXPECT_TRUE(std::regex_search(tagged_lines(r.err, "[perf2]"),
                                  std::regex(R"(^\[perf2\] frame1 at \d+\.0 ms\n\[perf2\] frame4 )"
                                             R"(at \d+\.0 ms\n\[perf2\] draw_calls=0 objects=0 )"
                                             R"(primitives=0\n$)")))
        << r.err;
}

TEST_F(HarnessRun, WallTestKeepsPrintingUntilFrame160) {
    ProgramRun r = run("wall_test");
    ASSERT_EQ(r.exit_code, 0) << r.err;
    const std::string wt = tagged_lines(r.err, "[wt]");
    // The count and the last frame are checked together: output that ended early would have too
    // few lines or lack the one for frame 160.
    EXPECT_EQ(count_of(wt, "[wt] f="), 8) << wt;
    EXPECT_NE(wt.find("[wt] f=160 x="), std::string::npos) << wt;
}

TEST_F(HarnessRun, MultiTouchHoldsBothFingersAndLiftsThemOneByOne) {
    ProgramRun r = run("mt_test");
    ASSERT_EQ(r.exit_code, 0) << r.err;
    const std::string mt = tagged_lines(r.err, "[mt]");
    EXPECT_EQ(count_of(mt, "[mt] rect touch_"), 4) << mt;
    // Gas and left are held by two separate fingers, and both must register in the same frame.
    EXPECT_NE(mt.find("[mt] f=15 gas=true left=true right=false brake=false"), std::string::npos)
        << mt;
    // Lifting the steering finger must release left alone. The next state line, at frame 105,
    // still has the gas on.
    EXPECT_NE(mt.find("[mt] lifted left finger (index 1), gas finger still down\n"
                      "[mt] f=105 gas=true left=false"),
              std::string::npos)
        << mt;
    EXPECT_NE(mt.find("[mt] lifted gas finger (index 0)\n[mt] f=135 gas=false left=false"),
              std::string::npos)
        << mt;
    // State lines go on after both fingers are up.
    EXPECT_NE(mt.find("[mt] f=150 "), std::string::npos) << mt;
}

TEST_F(HarnessRun, CensusCountsTheBuiltWorld) {
    ProgramRun r = run("census");
    ASSERT_EQ(r.exit_code, 0) << r.err;
    const std::string c = tagged_lines(r.err, "[census]");
    // Only the mesh instances must be more than zero; the other totals may be any whole number,
    // since they change with the scenery.
    EXPECT_TRUE(std::regex_search(c, std::regex(R"(^\[census\] mesh_instances=[1-9]\d* )"
                                                R"(multimesh_instances=\d+ surfaces=\d+ )"
                                                R"(unique_materials=\d+ triangles=\d+ )"
                                                R"(shadow_casters=\d+\n)")))
        << c;
    EXPECT_EQ(count_of(c, "[census] group "), 6) << c;
    // The hero car's mesh is listed under its asset path, which shows that the census ran on a
    // World with its car built.
    EXPECT_NE(c.find(" x assets/car/hero_car.glb|ArrayMesh\n"), std::string::npos) << c;
}

TEST_F(HarnessRun, ScreenshotsNeedAPicture) {
    // Headless there is no picture: the programs say so and still quit.
    ProgramRun r = run("shot", {"SHOT_FADE=1"});
    ASSERT_EQ(r.exit_code, 0) << r.err;
    EXPECT_NE(r.err.find("[t] frame 2 at "), std::string::npos) << r.err;
    // Both lines are matched as one text, so the failure must come straight after the forced fade.
    // SHOT_FADE=1 supplies the value shown.
    EXPECT_NE(r.err.find("[t] fade forced to 1\n[t] SHOT failed\n"), std::string::npos) << r.err;
    // HQ=1 selects the pc profile, with its 1280 by 720 picture and msaa=2. Without it, as in the
    // software GL test below, the profile is mobile with msaa=0.
    r = run("shot_hq", {"HQ=1"});
    ASSERT_EQ(r.exit_code, 0) << r.err;
    EXPECT_NE(r.err.find("[hq] profile=pc size=(1280, 720) msaa=2\n"), std::string::npos) << r.err;
    EXPECT_NE(r.err.find("[hq] sun shadow dist=160.0 blur=1.2 energy="), std::string::npos)
        << r.err;
    EXPECT_NE(r.err.find("[hq] frame 5 at "), std::string::npos) << r.err;
    EXPECT_NE(r.err.find("[hq] capture failed\n"), std::string::npos) << r.err;
}

TEST_F(HarnessRun, ShotHqWritesItsPictureWithSoftwareGl) {
    const std::string out = dir_ + "/hq.png";
    // The "offscreen" driver is what makes a picture possible here. HQ is not set, so the mobile
    // profile is expected, at the size given by --size.
    ProgramRun r = run("shot_hq", {"SHOT_OUT=" + out}, "offscreen", {"--size", "320x180"});
    ASSERT_EQ(r.exit_code, 0) << r.err;
    EXPECT_NE(r.err.find("[hq] profile=mobile size=(320, 180) msaa=0\n"), std::string::npos)
        << r.err;
    EXPECT_NE(r.err.find("[hq] SAVED " + out + " (320, 180)\n"), std::string::npos) << r.err;
    // The line says what the program believes; the file is looked for separately.
    EXPECT_TRUE(std::filesystem::exists(out));
}

TEST_F(HarnessRun, PerfSavesItsPictureBeforeTheFigures) {
    const std::string out = dir_ + "/perf.png";
    ProgramRun r = run("perf", {"SHOT_OUT=" + out}, "offscreen", {"--size", "320x180"});
    ASSERT_EQ(r.exit_code, 0) << r.err;
    const std::string p = tagged_lines(r.err, "[perf]");
    // The saved line must be the very first, directly followed by the figures. Taking the picture
    // must not change the count of 34 frames.
    EXPECT_EQ(p.rfind("[perf] saved " + out + "\n[perf] frames=34 avg_ms=", 0), 0u) << p;
    // With a real renderer the drawing figures have to be above zero, unlike in the headless run.
    EXPECT_TRUE(std::regex_search(p, std::regex(R"( draw_calls=[1-9]\d* objects=[1-9]\d* )"))) << p;
    EXPECT_TRUE(std::filesystem::exists(out));
}

TEST_F(HarnessRun, LowPolyProbeMeasuresTheThreeKinds) {
    ProgramRun r = run("lp_probe");
    ASSERT_EQ(r.exit_code, 0) << r.err;
    // The three kinds share the same 5 surfaces and 780 triangles and differ only in their
    // bounding box, so a change to the shared shape shows up in all three lines.
    EXPECT_EQ(tagged_lines(r.err, "[lp]"),
              "[lp] kind=0 surfaces=5 tris=780 aabb=(2.06, 1.324, 4.6)\n"
              "[lp] kind=1 surfaces=5 tris=780 aabb=(2.0, 1.2851, 4.0)\n"
              "[lp] kind=2 surfaces=5 tris=780 aabb=(2.2, 1.754, 5.05)\n");
}

TEST_F(HarnessRun, CheckLibPrintsOneLinePerSlot) {
    ProgramRun r = run("check_lib");
    ASSERT_EQ(r.exit_code, 0) << r.err;
    // The bounds may be negative, but the front distance is an absolute value, so it has no sign,
    // and it always has two decimals.
    const std::regex line(
        R"(^building_\d\.glb  meshes=\d+ tris=\d+  x\[-?[0-9.]+\.\.-?[0-9.]+\] )"
        R"(y\[-?[0-9.]+\.\.-?[0-9.]+\] z\[-?[0-9.]+\.\.-?[0-9.]+\]  front\|x\|=[0-9]+\.\d\d$)");
    std::vector<std::string> lines;
    // Only text that ends in a newline becomes a line. end is set inside the condition, so it
    // already holds the position of the newline when the body and the step use it.
    for (size_t at = 0, end; (end = r.out.find('\n', at)) != std::string::npos; at = end + 1)
        lines.push_back(r.out.substr(at, end - at));
    // This has to be an ASSERT, because the loop below reads lines[0] to lines[3].
    ASSERT_EQ(lines.size(), 4u) << r.out;
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(lines[i].rfind("building_" + std::to_string(i) + ".glb  meshes=", 0), 0u);
        EXPECT_TRUE(std::regex_match(lines[i], line)) << lines[i];
    }
}

TEST_F(HarnessRun, CheckLibNamesAMissingOrUnreadableBuildingAndGoesOn) {
    // A resource root with building_0 intact, building_1 missing, building_2 not a glTF
    // file, building_3 cut short.
    const std::string root = dir_ + "/root";
    std::filesystem::create_directories(root + "/assets/buildings4");
    // The generated resource tree sits beside the programs folder of the build.
    const std::string src = (std::filesystem::path(ORV_BINARY).parent_path().parent_path() /
                             "assets/buildings4" / "building_0.glb")
                                .string();
    // The expected line for building_0 is taken from a run on the real tree, so the test needs no
    // fixed figures for a generated model.
    ProgramRun full = run("check_lib");  // the real tree, for the intact line
    // copy_file throws if the source does not exist, which fails the test at this point.
    std::filesystem::copy_file(src, root + "/assets/buildings4/building_0.glb");
    // The unnamed stream is closed at the end of the statement, so the text is on disk before the
    // program starts.
    std::ofstream(root + "/assets/buildings4/building_2.glb") << "not a building";
    {
        std::ifstream in(src, std::ios::binary);
        std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        // The first third keeps the start of the file, including its glTF header, whose stated
        // length now runs past the end.
        std::ofstream(root + "/assets/buildings4/building_3.glb", std::ios::binary)
            << bytes.substr(0, bytes.size() / 3);
    }
    ProgramRun r = run("check_lib", {}, "dummy", {"--root", root});
    ASSERT_EQ(r.exit_code, 0) << r.err;
    const std::string first = full.out.substr(0, full.out.find('\n') + 1);
    // The whole output is compared. One bad building must neither stop the ones after it nor
    // change their order, and the exit code stays 0.
    EXPECT_EQ(r.out, first +
                         "building_1.glb  missing: assets/buildings4/building_1.glb\n"
                         "building_2.glb  unreadable: assets/buildings4/building_2.glb\n"
                         "building_3.glb  unreadable: assets/buildings4/building_3.glb\n");
}

TEST_F(HarnessRun, TinyBuildsUpToItsStep) {
    struct Case {
        std::vector<std::string> env;
        const char* step;
        std::vector<const char*> has, lacks;
    };
    // Without STEP the program reports step 0 and builds none of these parts. Step 2 has the
    // asphalt and the buildings, and step 4 adds the environment and the fog.
    const std::vector<Case> cases = {
        {{}, "0", {}, {"[tiny] asphalt", "[tiny] env", "[tiny] fog+adjust", "[tiny] buildings"}},
        {{"STEP=2"}, "2", {"[tiny] asphalt", "[tiny] buildings"}, {"[tiny] env", "[tiny] fog"}},
        {{"STEP=4"},
         "4",
         {"[tiny] asphalt", "[tiny] env", "[tiny] fog+adjust", "[tiny] buildings"},
         {}},
    };
    for (const Case& c : cases) {
        ProgramRun r = run("tiny", c.env);
        ASSERT_EQ(r.exit_code, 0) << r.err;
        for (const char* s : c.has) EXPECT_NE(r.out.find(s), std::string::npos) << s << r.out;
        // "[tiny] fog" is a shorter form of "[tiny] fog+adjust" and rules out any line that begins
        // that way.
        for (const char* s : c.lacks) EXPECT_EQ(r.out.find(s), std::string::npos) << s << r.out;
        EXPECT_NE(r.out.find(std::string("[tiny] ready step=") + c.step + " "), std::string::npos)
            << r.out;
        EXPECT_NE(r.out.find("[tiny] FAILED\n"), std::string::npos) << r.out;  // headless
    }
    // The buildings come last, after the environment.
    ProgramRun r = run("tiny", {"STEP=4"});
    // The STEP=4 case above has already required both lines, so comparing the two positions
    // compares their order.
    EXPECT_LT(r.out.find("[tiny] fog+adjust"), r.out.find("[tiny] buildings"));
}

TEST_F(HarnessRun, RPrintsTheEngineAndItsRendererSelection) {
    ProgramRun r = run("r", {}, "dummy");
    ASSERT_EQ(r.exit_code, 0) << r.err;
    // regex_match has to cover the whole output, so an added or missing line fails. Only the
    // engine version and the SDL text are left open.
    EXPECT_TRUE(std::regex_match(
        r.out, std::regex(R"(engine=Orvandel engine \d+\.\d+\.\d+ \(SDL [^\n]*\)\n)"
                          "video.renderer = none\nvideo.renderer.mobile = <unset>\n"
                          "--headless = true\nhas_overrides=false\n")))
        << r.out;
    // Calls run_program directly because run() would add a frame time; this program is started
    // with its name alone.
    r = orv::test::run_program({"r"}, {.data_dir = dir_, .video = "offscreen"});
    ASSERT_EQ(r.exit_code, 0) << r.err;
    // The newline in front ties the match to the start of a line. The renderers are listed in
    // order, gles3 before gl33core.
    EXPECT_NE(r.out.find("\nvideo.renderer = gles3, gl33core\n"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("\n--headless = false\n"), std::string::npos) << r.out;
}

}  // namespace
