// The World's entry sequence, stage runner, hero-car stage and the guarded per-frame update,
// run on a bare SceneTree with a car scene the test supplies.
#include <gtest/gtest.h>

#include <cstdlib>

#include "engine/io/paths.h"
#include "engine/scene/tree.h"
#include "game/world.h"

namespace orv {
namespace {

// Environment variables the World reads, cleared around each test.
class WorldTest : public ::testing::Test {
  protected:
    void SetUp() override {
        // A value exported in the shell would change what the tests build: with STAGED=1 the World
        // makes no car at entry, and every test that expects one would fail.
        for (const char* v : {"STAGED", "NOCAR", "PEDS", "TESTS"}) unsetenv(v);
    }
    void TearDown() override {
        // A failed ASSERT leaves the test body before its own unsetenv, so the variables are
        // cleared here too.
        for (const char* v : {"STAGED", "NOCAR", "PEDS", "TESTS"}) unsetenv(v);
    }

    // A World whose car scene is a plain node, counting how often it was asked for.
    std::unique_ptr<World> make_world() {
        auto w = std::make_unique<World>();
        // The loader has to be in place before the World enters a tree, because an unstaged entry
        // asks for the car at once. It captures the fixture, so the World must not outlive the
        // test; the trees are locals of the test bodies and go first.
        w->scene_loader = [this](const std::string& path) -> std::unique_ptr<SpatialNode> {
            requested.push_back(path);
            return std::make_unique<SpatialNode>("CarScene");
        };
        return w;
    }

    // Collects the paths of every World made in one test and is not reset between them. GoogleTest
    // builds a new fixture per test, so it starts empty.
    std::vector<std::string> requested;
};

TEST_F(WorldTest, PedsFlagIsReadWhenTheWorldIsCreated) {
    struct Case {
        const char* value;
        bool enabled;
    } cases[] = {{"1", true}, {"0", false}, {"yes", false}, {"", false}};
    for (const Case& c : cases) {
        setenv("PEDS", c.value, 1);
        // The variable is gone again before the flag is checked, so the value must have been taken
        // in the constructor. Only the exact text "1" switches it on; "yes" and a set but empty
        // variable do not.
        World w;
        unsetenv("PEDS");
        EXPECT_EQ(w.peds_enabled, c.enabled) << "PEDS=" << c.value;
    }
}

TEST_F(WorldTest, StageNames) {
    World w;
    // Stages are numbered from 1, so 1 and 19 are the ends of the range; 0, 20 and negative
    // numbers give an empty name.
    EXPECT_EQ(w.stage_count(), 19);
    EXPECT_EQ(w.stage_name(0), "");
    EXPECT_EQ(w.stage_name(1), "السما");
    EXPECT_EQ(w.stage_name(8), "وسخ الأسفلت");
    EXPECT_EQ(w.stage_name(10), "العربية");
    EXPECT_EQ(w.stage_name(19), "الدراعة");
    EXPECT_EQ(w.stage_name(20), "");
    EXPECT_EQ(w.stage_name(-1), "");
}

TEST_F(WorldTest, UnstagedEntryBuildsTheCarBeforeTheFirstUpdate) {
    SceneTree tree;
    Node* root = tree.set_root(std::make_unique<Node>("Root"));
    // Adding the World to a node already in the tree runs its entry, and the car is there when add
    // returns. The tree owns the World; w only borrows it.
    World* w = root->add(make_world());
    ASSERT_NE(w->car, nullptr);
    // The whole list is compared, so asking for the car a second time would fail as well.
    EXPECT_EQ(requested, std::vector<std::string>{"assets/car/hero_car.glb"});
    EXPECT_EQ(w->car->parent(), w);
    Vec3 p = w->car->position();
    EXPECT_FLOAT_EQ(p.x, 0.0f);
    EXPECT_FLOAT_EQ(p.y, 0.06f);
    EXPECT_FLOAT_EQ(p.z, 40.0f);
    // Heading pi carries the model's nose (+z) to -z.
    Vec3 nose = w->car->transform().xform_dir(Vec3(0, 0, 1));
    // A heading h turns (0, 0, 1) into (sin h, 0, cos h). For pi that is (0, 0, -1), but the sine
    // of a rounded pi is not exactly zero, hence the tolerance.
    EXPECT_NEAR(nose.x, 0.0f, 1e-5f);
    EXPECT_NEAR(nose.z, -1.0f, 1e-5f);
    EXPECT_EQ(w->frame_i, 0);
}

TEST_F(WorldTest, StagedOrStagedEnvBuildsNothingAtEntry) {
    // The first round sets the member by hand, the second uses the variable. Both must happen
    // before add, since entry is where the World decides whether to build.
    for (bool by_env : {false, true}) {
        SceneTree tree;
        Node* root = tree.set_root(std::make_unique<Node>("Root"));
        if (by_env) setenv("STAGED", "1", 1);  // read when the World is made
        auto made = make_world();
        if (!by_env) made->staged = true;
        World* w = root->add(std::move(made));
        EXPECT_EQ(w->car, nullptr) << by_env;
        tree.process_frame(0.02);
        // The update still counts frames when there is no car.
        EXPECT_EQ(w->frame_i, 1);
        EXPECT_EQ(w->car, nullptr);
        unsetenv("STAGED");
    }
    EXPECT_TRUE(requested.empty());
}

TEST_F(WorldTest, StagedCarTakesTheHeadingReachedSoFar) {
    SceneTree tree;
    Node* root = tree.set_root(std::make_unique<Node>("Root"));
    auto made = make_world();
    made->staged = true;
    World* w = root->add(std::move(made));
    // A staged World leaves the stages to its caller. The car belongs to stage 10, so the first
    // nine must leave it null.
    for (int i = 1; i <= 9; ++i) w->_run_stage(i);
    EXPECT_EQ(w->car, nullptr);
    w->car_heading = PI / 2;  // as if the controls had turned it meanwhile
    w->_run_stage(10);
    ASSERT_NE(w->car, nullptr);
    Vec3 nose = w->car->transform().xform_dir(Vec3(0, 0, 1));
    // With a heading of pi/2 the nose is (sin, 0, cos) = (1, 0, 0). The starting heading pi would
    // give z = -1, so this shows the car is placed by the current value.
    EXPECT_NEAR(nose.x, 1.0f, 1e-5f);
    EXPECT_NEAR(nose.z, 0.0f, 1e-5f);
    const size_t built = w->child_count();             // the scenery of stages 1 to 9 and the car
    for (int i : {0, 20, -3, 1000}) w->_run_stage(i);  // not stages: nothing happens
    EXPECT_EQ(w->child_count(), built);
}

TEST_F(WorldTest, NoCarWithNocarOrWithoutTheAsset) {
    {
        setenv("NOCAR", "1", 1);
        SceneTree tree;
        // Here the World itself is the root. set_root returns a plain Node pointer, and the cast
        // holds because a World was just handed in.
        auto* world = static_cast<World*>(tree.set_root(make_world()));
        EXPECT_EQ(world->car, nullptr);
        // Only the traffic stage's check that the car asset loads; no car is made of it.
        EXPECT_LE(requested.size(), 1u);
        EXPECT_EQ(world->find_child_named("HeroCar"), nullptr);
        unsetenv("NOCAR");
    }
    {
        SceneTree tree;
        auto made = std::make_unique<World>();
        // A null result stands for an asset that cannot be loaded; entry has to go on without a
        // car.
        made->scene_loader = [](const std::string&) { return std::unique_ptr<SpatialNode>(); };
        auto* world = static_cast<World*>(tree.set_root(std::move(made)));
        EXPECT_EQ(world->car, nullptr);
        EXPECT_EQ(world->find_child_named("HeroCar"), nullptr);
    }
}

TEST_F(WorldTest, DriveLogEveryTwentiethUpdateOnlyWithACar) {
    SceneTree tree;
    World* w = static_cast<World*>(tree.set_root(make_world()));
    // Capturing starts after entry, so only text from the updates is compared, and any additional
    // line would fail.
    testing::internal::CaptureStderr();
    for (int i = 0; i < 40; ++i) tree.process_frame(0.0166667);
    std::string err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(err,
              "[drive] frame=20 pos=(0.0, 0.06, 40.0) speed=0.0 heading=3.142\n"
              "[drive] frame=40 pos=(0.0, 0.06, 40.0) speed=0.0 heading=3.142\n");
    EXPECT_EQ(w->frame_i, 40);
    // The World adds up the frame times it is given: 40 * 0.0166667 is about 0.667 s.
    EXPECT_NEAR(w->_elapsed, 40 * 0.0166667, 1e-9);

    setenv("NOCAR", "1", 1);
    SceneTree bare;
    bare.set_root(make_world());
    // The variable is needed only while the World is made and enters the tree.
    unsetenv("NOCAR");
    testing::internal::CaptureStderr();
    for (int i = 0; i < 40; ++i) bare.process_frame(0.0166667);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
}

TEST_F(WorldTest, UnstagedCarMovesOnTheFirstUpdate) {
    SceneTree tree;
    testing::internal::CaptureStdout();
    World* w = static_cast<World*>(tree.set_root(make_world()));
    testing::internal::GetCapturedStdout();
    ASSERT_NE(w->car, nullptr);
    ASSERT_NE(w->cam, nullptr);
    w->touch_up = true;
    // One update of 0.1 s is enough to leave the start, without a frame spent waiting for the
    // build.
    tree.process_frame(0.1);
    EXPECT_LT(w->car->position().z, 40.0f);  // heading pi: forward is -z
}

TEST_F(WorldTest, StagedEnvAloneNeverBuildsAnything) {
    setenv("STAGED", "1", 1);
    SceneTree tree;
    testing::internal::CaptureStdout();
    World* w = static_cast<World*>(tree.set_root(make_world()));
    testing::internal::GetCapturedStdout();
    testing::internal::CaptureStderr();
    // Two seconds of updates must not start the build by themselves: no camera, veil, label or any
    // other child appears.
    for (int i = 0; i < 100; ++i) tree.process_frame(0.02);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");  // no drive log without a car
    EXPECT_EQ(w->car, nullptr);
    EXPECT_EQ(w->cam, nullptr);
    EXPECT_EQ(w->veil, nullptr);
    EXPECT_EQ(w->hud_label, nullptr);
    EXPECT_EQ(w->child_count(), 0u);
    EXPECT_EQ(w->frame_i, 100);
}

TEST_F(WorldTest, GasHeldDuringAStagedBuild) {
    SceneTree tree;
    auto made = make_world();
    made->staged = true;
    testing::internal::CaptureStdout();
    World* w = static_cast<World*>(tree.set_root(std::move(made)));
    testing::internal::GetCapturedStdout();
    w->touch_up = true;
    tree.process_frame(0.5);
    EXPECT_NEAR(w->car_speed, 3.5, 1e-9);  // 7 m/s^2 for 0.5 s
    for (int i = 0; i < 10; ++i) tree.process_frame(0.5);
    // Ten more steps would add 35 m/s to the 3.5 already reached, so the speed must stop at the
    // limit.
    EXPECT_DOUBLE_EQ(w->car_speed, World::MAX_SPEED);
    EXPECT_DOUBLE_EQ(w->fuel, 40.0);  // nothing burns before the car exists
    for (int i = 1; i <= 10; ++i) w->_run_stage(i);
    ASSERT_NE(w->car, nullptr);
    tree.process_frame(0.5);
    EXPECT_LT(w->fuel, 40.0);
    // The speed gained before the build is kept: 18 m/s for 0.5 s is about 9 m, which takes z from
    // 40 to about 31, below the bound of 32.
    EXPECT_LT(w->car->position().z, 40.0f - 8.0f);  // off at 18 m/s at once
}

TEST_F(WorldTest, DriveLogLineRounding) {
    // Speed is rounded to two decimals and heading to three, with spare zeros dropped down to one
    // decimal: 17.996 becomes 18.0. A heading of -0.0004 rounds to zero and must print without a
    // minus sign.
    EXPECT_EQ(World::drive_log_line(20, Vec3(1.5f, 0.06f, -12.25f), 17.996, -0.0004),
              "[drive] frame=20 pos=(1.5, 0.06, -12.25) speed=18.0 heading=0.0");
    // A tie rounds away from zero: -3.125 gives -3.13, where printf's %.2f would normally give
    // -3.12.
    EXPECT_EQ(World::drive_log_line(40, Vec3(0.0f), -3.125, 3.14159),
              "[drive] frame=40 pos=(0.0, 0.0, 0.0) speed=-3.13 heading=3.142");
}

}  // namespace
}  // namespace orv
