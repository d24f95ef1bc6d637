// The scripted test modes on a World built in full: which control flags each script sets at
// the frames where it changes, the status line, the steering report, and the lines of the
// "fuel", "items" and "settings" modes in their order.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <string>
#include <vector>

#include "tests/game/ui_world_fixture.h"
#include "tests/support/tagged_lines.h"

namespace {

using orv_test::UiWorld;

// Drives a World frame by frame under a named test script and checks the result in two ways. Flag
// tests jump the frame counter to a chosen frame and read the touch flags after a single update.
// Output tests run from the start, hand injected events back before each frame, then filter the
// captured text by its tag. Most tests put the mode in TESTS before make_world; the flag table
// assigns switches.tests on a World that is already built.
class TestModes : public UiWorld {
  protected:
    // The environment belongs to the process, so a leftover STEER_KMH would give a hold speed to a
    // later test that expects the car to stay at rest.
    void TearDown() override {
        unsetenv("STEER_KMH");
        UiWorld::TearDown();
    }
    // Runs the World's update of frame `f` alone (the frames before it skipped) and gives
    // the four flags as "up down left right" in 0/1.
    std::string flags_at(int f) {
        // The update counts up before the script looks at the frame, so 90 is stored to run frame
        // 91.
        world->frame_i = f - 1;
        frames(1);
        return std::string(world->touch_up ? "1" : "0") + (world->touch_down ? "1" : "0") +
               (world->touch_left ? "1" : "0") + (world->touch_right ? "1" : "0");
    }
    // Runs n frames, giving standard output and standard error joined. Events a mode
    // injects reach the World before the next frame, as the App delivers them.
    std::string run(int n) {
        testing::internal::CaptureStdout();
        testing::internal::CaptureStderr();
        for (int i = 0; i < n; ++i) {
            // Events injected during one frame wait here until the next pass, so their effect
            // shows one frame later; those from the last frame of a run are not delivered by it.
            for (orv::InputEvent& ev : orv::Input::get().take_injected()) send(ev);
            tree->process_frame(1.0 / 60.0);
        }
        // Standard output is placed ahead of standard error whatever the real timing, so positions
        // in the result give an order only between lines of the same stream.
        std::string err = testing::internal::GetCapturedStderr();
        return testing::internal::GetCapturedStdout() + err;
    }
};

TEST_F(TestModes, EachScriptSetsItsFlagsAtTheFramesWhereItChanges) {
    struct Case {
        const char* mode;
        int frame;
        const char* flags;  // up down left right
    };
    // Neighbouring frames pin each switch to an exact frame: brake has gas alone at 90, gas and
    // brake at 91, and brake alone from 151.
    const std::vector<Case> cases = {
        {"brake", 90, "1000"},  {"brake", 91, "1100"},        {"brake", 150, "1100"},
        {"brake", 151, "0100"}, {"turn", 60, "1000"},         {"turn", 61, "1001"},
        {"turn", 120, "1001"},  {"turn", 121, "1010"},        {"reverse", 7, "0100"},
        {"smart", 90, "1000"},  {"smart", 91, "1100"},        {"smart", 200, "1100"},
        {"smart", 201, "0100"}, {"smart", 260, "0100"},       {"smart", 261, "1000"},
        {"end", 3, "1000"},     {"fuel", 240, "1000"},        {"fuel", 241, "0000"},
        {"wall", 30, "1000"},   {"wall", 31, "1001"},         {"steer", 12, "0001"},
        {"idle", 12, "0000"},   {"no_such_mode", 12, "0000"},
    };
    // One World serves the whole table, with the counter jumping backwards between rows, so a row
    // may depend only on its mode and frame.
    make_world();
    for (const Case& c : cases) {
        world->switches.tests = c.mode;
        // Touch flags left over from the last case (or from a finger) never survive a mode.
        world->touch_up = world->touch_down = world->touch_left = world->touch_right = true;
        EXPECT_EQ(flags_at(c.frame), c.flags) << c.mode << " at frame " << c.frame;
    }
}

TEST_F(TestModes, WithoutTestsTouchFlagsSurviveAndNoStatusLineIsPrinted) {
    make_world();
    world->touch_up = true;
    // The single update becomes frame 10, one on which a mode would print its status line, so the
    // missing line means something.
    world->frame_i = 9;
    std::string err = frames(1);
    EXPECT_TRUE(world->touch_up);
    EXPECT_EQ(err.find("[test]"), std::string::npos) << err;
}

TEST_F(TestModes, AnyModeNamePrintsTheStatusLineEveryTenthFrame) {
    setenv("TESTS", "no_such_mode", 1);
    make_world(orv::IVec2(1280, 720), /*with_car=*/false);  // no car, and so no traffic
    std::string err = orv::test::tagged_lines(frames(20), "[test]");
    EXPECT_EQ(err,
              "[test] mode=no_such_mode f=10 fade=0.0 veil_a=0.0 wrap=0 stopped=0 traffic0_z=0.0 "
              "speed=0.0 pos=(0.0, 0.0, 0.0) heading=3.142 cam=(0.0, 0.0, 0.0)\n"
              "[test] mode=no_such_mode f=20 fade=0.0 veil_a=0.0 wrap=0 stopped=0 traffic0_z=0.0 "
              "speed=0.0 pos=(0.0, 0.0, 0.0) heading=3.142 cam=(0.0, 0.0, 0.0)\n");
}

TEST_F(TestModes, SteerWithoutHoldSpeedStaysAtRestAndReportsNothing) {
    setenv("TESTS", "steer", 1);
    make_world();
    // Long enough to reach frame 240, where the report appears when a hold speed is set.
    std::string out = run(240);
    EXPECT_EQ(world->_steer_hold, 0.0);
    EXPECT_EQ(world->car_speed, 0.0);
    EXPECT_EQ(out.find("[steer]"), std::string::npos) << out;
}

TEST_F(TestModes, SteerHoldsItsSpeedAndReportsOnceAtFrame240) {
    setenv("TESTS", "steer", 1);
    setenv("STEER_KMH", "40", 1);
    make_world();
    // Twenty frames past the report, so a repeat would raise the line count above two.
    std::string steer = orv::test::tagged_lines(run(260), "[steer]");
    // 40 km/h is about 11.11 m/s; the tight tolerance requires the speed to be held, not merely
    // approached.
    EXPECT_NEAR(world->car_speed, 40.0 / 3.6, 1e-9);
    ASSERT_EQ(std::count(steer.begin(), steer.end(), '\n'), 2) << steer;
    EXPECT_EQ(steer.rfind("[steer] 40 km/h full lock: yaw=", 0), 0u) << steer;
    EXPECT_NE(steer.find("[steer]   af="), std::string::npos) << steer;
    EXPECT_NE(steer.find(" r_cap="), std::string::npos) << steer;
}

TEST_F(TestModes, FuelPrintsItsLinesInOrderAroundTheStation) {
    setenv("TESTS", "fuel", 1);
    make_world();
    std::string fuel = orv::test::tagged_lines(run(360), "[fuel]");
    // The tag is followed directly by f=, so this search cannot match a refuel line for the same
    // frame.
    const size_t f300 = fuel.find("[fuel] f=300 ");
    const size_t station = fuel.find("[fuel] at station, fuel=");
    const size_t f360 = fuel.find("[fuel] f=360 ");
    const size_t refuel = fuel.find("[fuel] refuel f=360 fuel=");
    ASSERT_NE(f300, std::string::npos) << fuel;
    ASSERT_NE(station, std::string::npos) << fuel;
    ASSERT_NE(f360, std::string::npos) << fuel;
    ASSERT_NE(refuel, std::string::npos) << fuel;
    EXPECT_LT(f300, station);
    EXPECT_LT(station, f360);
    EXPECT_LT(f360, refuel);
    // Searching from the refuel line onwards keeps an earlier line from satisfying the check.
    EXPECT_NE(fuel.find(" refuelling=true\n", refuel), std::string::npos) << fuel;
    EXPECT_EQ(fuel.find("refuel f=300"), std::string::npos) << fuel;  // only after 300
    const orv::Vec3 p = world->car->position();
    EXPECT_NEAR(p.x, orv::World::STATIONS[0].x, 0.5);
    // A station is a 2D point whose y holds the world z.
    EXPECT_NEAR(p.z, orv::World::STATIONS[0].y, 0.5);
}

TEST_F(TestModes, ItemsStepsTheSplitsFourOneTwo) {
    setenv("TESTS", "items", 1);
    make_world();
    // The script's last step is also 2 splits, so it ends on the value it began with.
    ASSERT_EQ(world->shadow_splits, 2);
    std::string items = orv::test::tagged_lines(run(5), "[items]");
    const size_t before = items.find("[items] before scale=");
    const size_t s4 = items.find("[items] splits=4 shadow_mode=2\n");
    const size_t s1 = items.find("[items] splits=1 shadow_mode=0\n");
    const size_t s2 = items.find("[items] splits=2 shadow_mode=1\n");
    const size_t after = items.find("[items] after  scale=");
    // A failed search gives npos, the largest size_t, which would pass as the later position in
    // the comparisons below, so missing lines must stop the test first.
    for (size_t at : {before, s4, s1, s2, after}) ASSERT_NE(at, std::string::npos) << items;
    EXPECT_LT(before, s4);
    EXPECT_LT(s4, s1);
    EXPECT_LT(s1, s2);
    EXPECT_LT(s2, after);
}

TEST_F(TestModes, SettingsPressesEveryPanelButtonAndReadsTheFileBack) {
    setenv("TESTS", "settings", 1);
    make_world();
    std::string set = orv::test::tagged_lines(run(10), "[set] ");
    EXPECT_NE(set.find("[set] wrote tier=high "), std::string::npos) << set;
    EXPECT_NE(set.find("[set] panel buttons=19 visible=true\n"), std::string::npos) << set;
    std::vector<std::string> pressed;
    // Each search resumes one character past the previous match, and each entry runs up to its
    // newline, leaving the presses in printed order.
    for (size_t at = set.find("[set] pressed '"); at != std::string::npos;
         at = set.find("[set] pressed '", at + 1))
        pressed.push_back(set.substr(at, set.find('\n', at) - at));
    // Matches the button count printed for the panel, and guarantees that front and back have an
    // entry to read.
    ASSERT_EQ(pressed.size(), 19u) << set;
    // Children are visited last to first: the close button first, the tier button last.
    EXPECT_NE(pressed.front().find("' high/pad/1.6 -> high/pad/1.6"), std::string::npos)
        << pressed.front();
    // The control mode has changed from pad to keyboard by this last press, which itself only
    // lowers the tier.
    EXPECT_NE(pressed.back().find("' high/keyboard/1.6 -> low/keyboard/1.6"), std::string::npos)
        << pressed.back();
    EXPECT_NE(set.find("high/keyboard/1.6 -> high/keyboard/1.4"), std::string::npos) << set;
    EXPECT_NE(set.find("[set] panel visible after close=false\n"), std::string::npos) << set;
    // Low is the result of the final press, so reading it back shows that press reached the file.
    EXPECT_NE(set.find("[set] reloaded tier=low "), std::string::npos) << set;
    EXPECT_NE(set.find(" sens=1.6 mode=keyboard\n"), std::string::npos) << set;
}

TEST_F(TestModes, JoyFeedsPadAxesThatTheDrivingReads) {
    setenv("TESTS", "joy", 1);
    make_world();
    std::string joy = orv::test::tagged_lines(run(140), "[joy]");
    EXPECT_EQ(joy.rfind("[joy] f10 TRIGGER_RIGHT=1.0\n[joy] f=20 gas_axis=1.0 brake_axis=0.0 "
                        "stick=0.0 speed=",
                        0),
              0u)
        << joy;
    // Injected at frame 60 and looked for at the next report checked, frame 80, while the gas
    // trigger stays at 1.0.
    EXPECT_NE(joy.find("[joy] f60 LEFT_X=1.0\n"), std::string::npos) << joy;
    EXPECT_NE(joy.find("[joy] f=80 gas_axis=1.0 brake_axis=0.0 stick=1.0 "), std::string::npos)
        << joy;
    // The report of frame 120 still shows full gas because the new trigger values are only queued;
    // by frame 140 gas is 0.0 and brake 1.0.
    EXPECT_NE(joy.find("[joy] f120 TRIGGER_LEFT=1.0 gas off\n[joy] f=120 gas_axis=1.0"),
              std::string::npos)
        << joy;  // the events arrive before the next frame
    EXPECT_NE(joy.find("[joy] f=140 gas_axis=0.0 brake_axis=1.0 stick=1.0 "), std::string::npos)
        << joy;
    EXPECT_LT(world->car_heading, orv::PI);  // the stick steered right
}

TEST_F(TestModes, MouseLookCountsTheInjectedMotion) {
    setenv("TESTS", "mouse", 1);
    make_world();
    std::string mouse = orv::test::tagged_lines(run(40), "[mouse]");
    // Yaw is still zero when this line is printed, as the motion has been queued but not yet
    // received.
    EXPECT_NE(mouse.find("[mouse] injected +10 px, cam_mouse_yaw=0.0\n"), std::string::npos)
        << mouse;
    // Both lines are matched as one string, so the count must be followed directly by the decay
    // line.
    EXPECT_NE(mouse.find("[mouse] events=1 px=10.0 sens=1.0\n[mouse] after decay cam_mouse_yaw="),
              std::string::npos)
        << mouse;
}

TEST_F(TestModes, SaveWritesTheKnownState) {
    setenv("TESTS", "save", 1);
    make_world();
    std::string save = orv::test::tagged_lines(run(20), "[save] wrote");
    // Comparing the whole filtered text also requires that the state is written just once in the
    // 20 frames.
    EXPECT_EQ(save, "[save] wrote pos=(3.75, 0.06, -12.5) heading=2.5 coins=137\n");
}

}  // namespace
