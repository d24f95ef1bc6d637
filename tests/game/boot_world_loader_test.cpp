// The game's world-scene loader on a fresh background loader and a resource root made by
// the test: the package when it is there, the hero car in its place while it is not, and
// files that are missing or are not what they should be.
#include <gtest/gtest.h>

#include <cstdlib>

#include "engine/io/paths.h"
#include "engine/io/resource_cache.h"
#include "engine/io/text_file.h"
#include "engine/scene/tree.h"
#include "game/boot.h"
#include "game/world.h"
#include "game/world_loader.h"

namespace orv {
namespace {

// Runs the world-scene loader against a temporary resource root, first through its request,
// status, progress and fetch calls and then under a real Boot. The fixture makes a new root for
// each test, points the process-wide resource root at it and clears the resource cache, and
// teardown undoes this and deletes the directory. Tests write their files with put() before the
// request, since the request starts the load that reads them.
class WorldLoaderTest : public ::testing::Test {
  protected:
    void SetUp() override {
        char tmpl[] = "/tmp/orv_wroot_XXXXXX";
        ASSERT_NE(mkdtemp(tmpl), nullptr);
        root = tmpl;
        ASSERT_EQ(std::system(("mkdir -p '" + root + "/data' '" + root + "/assets/car'").c_str()),
                  0);
        set_resource_root(root);
        clear_resource_cache();
    }
    void TearDown() override {
        set_resource_root("");
        clear_resource_cache();
        std::string cmd = "rm -rf '" + root + "'";
        if (std::system(cmd.c_str()) != 0) ADD_FAILURE() << "cannot remove " << root;
    }
    void put(const std::string& rel, const std::string& text) {
        // A fatal assertion here only leaves put(), so the calling test carries on with the
        // failure recorded.
        ASSERT_TRUE(write_text_file_atomic(root + "/" + rel, text));
    }
    std::string root;
};

TEST_F(WorldLoaderTest, OutcomesByWhatTheRootHolds) {
    // Failed means there was nothing to load, Invalid that a file was there but could not be used.
    // A package whose listed scene is missing still counts as Loaded, so one absent model does not
    // stop the game.
    struct Case {
        const char* what;
        const char* package;  // data/world.json, or null for none
        const char* car;      // assets/car/hero_car.glb, or null for none
        LoadStatus status;
    } cases[] = {
        {"an empty package", "{\"package\": \"world\"}", nullptr, LoadStatus::Loaded},
        {"a package listing a missing file",
         "{\"package\": \"world\", \"scenes\": [\"assets/none.glb\"]}", nullptr,
         LoadStatus::Loaded},
        {"a package file that is not one", "[1, 2, 3]", nullptr, LoadStatus::Invalid},
        {"a package file that is not JSON", "{\"package\": ", nullptr, LoadStatus::Invalid},
        {"neither package nor car", nullptr, nullptr, LoadStatus::Failed},
        {"no package and a car that is not glTF", nullptr, "glTF garbage", LoadStatus::Invalid},
    };
    for (const Case& c : cases) {
        // The cases share one root, so files of the previous case must go first; the result is
        // ignored because either may not exist.
        std::remove((root + "/data/world.json").c_str());
        std::remove((root + "/assets/car/hero_car.glb").c_str());
        if (c.package) put("data/world.json", c.package);
        if (c.car) put("assets/car/hero_car.glb", c.car);
        // The same paths now hold other content, which an entry cached by the previous case would
        // hide.
        clear_resource_cache();
        testing::internal::CaptureStderr();
        {
            // Declared before the loader that keeps a pointer to it, so it is destroyed after it.
            // The block ends both while stderr is still captured.
            BackgroundLoader bl;
            auto loader = make_world_scene_loader(&bl, true);
            EXPECT_EQ(loader->request(WORLD_SCENE_PATH), 0) << c.what;
            // One poll is enough for the final status, because this loader waits for the load
            // inside it.
            EXPECT_EQ(loader->status(), c.status) << c.what;
            std::unique_ptr<World> w = loader->fetch();
            EXPECT_EQ(w != nullptr, c.status == LoadStatus::Loaded) << c.what;
            if (c.status == LoadStatus::Loaded) {
                EXPECT_DOUBLE_EQ(loader->progress(), 1.0);
            }
        }
        testing::internal::GetCapturedStderr();
    }
}

TEST_F(WorldLoaderTest, RefusedRequestCarriesTheLoadersCode) {
    BackgroundLoader bl;
    auto loader = make_world_scene_loader(&bl, true);
    EXPECT_EQ(loader->request(""), LOAD_ERR_BAD_PATH);
}

TEST_F(WorldLoaderTest, BootOnTheRealLoaderBuildsTheWorld) {
    put("data/world.json", "{\"package\": \"world\"}");
    BackgroundLoader bl;
    SceneTree tree;
    auto* boot = static_cast<Boot*>(
        tree.set_root(std::make_unique<Boot>(make_world_scene_loader(&bl, true))));
    testing::internal::CaptureStdout();
    testing::internal::CaptureStderr();
    tree.process_frame(0.0166667);  // request
    tree.process_frame(0.0166667);  // the first poll waits and finds it loaded
    ASSERT_NE(boot->main_node, nullptr);
    EXPECT_EQ(boot->last_pct, -1);  // no loading percentage shown
    // Updates 3 to 21 run the 19 stages and update 22 finishes, which gives the 22 frames in the
    // log line.
    for (int i = 0; i < 20; ++i) tree.process_frame(0.0166667);
    testing::internal::GetCapturedStderr();
    EXPECT_NE(testing::internal::GetCapturedStdout().find(
                  "[boot] build finished: stages=19 frames=~22\n"),
              std::string::npos);
    EXPECT_TRUE(boot->done);
}

TEST_F(WorldLoaderTest, BrokenPackageFailsTheBoot) {
    put("data/world.json", "not json");
    BackgroundLoader bl;
    SceneTree tree;
    auto* boot = static_cast<Boot*>(
        tree.set_root(std::make_unique<Boot>(make_world_scene_loader(&bl, true))));
    testing::internal::CaptureStderr();
    // The second update meets the failure; the three after it must neither change the reason nor
    // create a World.
    for (int i = 0; i < 5; ++i) tree.process_frame(0.0166667);
    testing::internal::GetCapturedStderr();
    EXPECT_EQ(boot->failed, "ملف المشهد مش بيتحمّل");
    EXPECT_EQ(boot->main_node, nullptr);
}

}  // namespace
}  // namespace orv
