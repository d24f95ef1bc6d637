// Stage 10 with the real resource path: scene instancing, a missing or damaged car file, and
// the generated hero car when the build has made it.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>

#include "engine/io/gltf_scene.h"
#include "engine/io/paths.h"
#include "engine/io/resource_cache.h"
#include "engine/io/text_file.h"
#include "engine/mesh/primitives.h"
#include "engine/scene/mesh_instance.h"
#include "engine/scene/tree.h"
#include "game/scene_instance.h"
#include "game/world.h"

namespace orv {
namespace {

SceneNodeDesc desc(const char* name, int mesh, std::vector<int> children, Vec3 at = Vec3(0.0f)) {
    SceneNodeDesc d;
    d.name = name;
    d.mesh = mesh;
    d.children = std::move(children);
    d.transform = Transform::translated(at);
    return d;
}

TEST(SceneInstance, NamesTransformsMeshesAndBadLinks) {
    SceneResource s;
    s.meshes = {make_box(Vec3(1.0f))};
    s.nodes = {
        desc("Body", 0, {1, 2, 7, -1}, Vec3(0, 0.5f, 0)),  // 7 and -1 point nowhere
        desc("Wheel", 0, {0}, Vec3(1, 0, 0)),              // back to its parent: a cycle
        desc("Empty", -1, {}), desc("BadMesh", 5, {}),     // a mesh index outside the scene
    };
    s.roots = {0, 3, 0, 42};
    std::unique_ptr<SpatialNode> root = instance_scene(s, "Car");
    EXPECT_EQ(root->name(), "Car");
    ASSERT_EQ(root->child_count(), 2u);  // Body once, BadMesh; the repeat and 42 left out
    auto* body = dynamic_cast<MeshInstance*>(root->child(0));
    ASSERT_NE(body, nullptr);
    EXPECT_EQ(body->name(), "Body");
    EXPECT_EQ(body->mesh, s.meshes[0]);  // shared, not copied
    EXPECT_EQ(body->position(), Vec3(0, 0.5f, 0));
    ASSERT_EQ(body->child_count(), 2u);
    EXPECT_EQ(body->child(0)->name(), "Wheel");
    EXPECT_EQ(body->child(0)->child_count(), 0u);
    EXPECT_EQ(dynamic_cast<MeshInstance*>(body->child(1)), nullptr);  // Empty: a plain node
    EXPECT_EQ(dynamic_cast<MeshInstance*>(root->child(1)), nullptr);  // BadMesh: no mesh
    EXPECT_EQ(root->child(1)->name(), "BadMesh");
}

class WorldCarFile : public ::testing::Test {
  protected:
    void SetUp() override {
        unsetenv("NOCAR");
        unsetenv("STAGED");
        char tmpl[] = "/tmp/orv_root_XXXXXX";
        ASSERT_NE(mkdtemp(tmpl), nullptr);
        root = tmpl;
        clear_resource_cache();
    }
    void TearDown() override {
        set_resource_root("");
        clear_resource_cache();
        std::string cmd = "rm -rf '" + root + "'";
        if (std::system(cmd.c_str()) != 0) ADD_FAILURE() << "cannot remove " << root;
    }
    // An unstaged World entered with the default scene loader.
    World* enter(SceneTree& tree) {
        testing::internal::CaptureStdout();
        auto* w = static_cast<World*>(tree.set_root(std::make_unique<World>()));
        testing::internal::GetCapturedStdout();
        return w;
    }
    std::string root;
};

TEST_F(WorldCarFile, MissingCarIsSilent) {
    set_resource_root(root);
    SceneTree tree;
    testing::internal::CaptureStderr();
    World* w = enter(tree);
    std::string err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(w->car, nullptr);
    // Other stages may miss their files here; the car's absence is not reported.
    EXPECT_EQ(err.find("hero_car"), std::string::npos) << err;
    testing::internal::CaptureStderr();
    for (int i = 0; i < 40; ++i) tree.process_frame(0.02);
    EXPECT_EQ(testing::internal::GetCapturedStderr().find("[drive]"), std::string::npos);
}

TEST_F(WorldCarFile, DamagedCarFileLeavesNoCar) {
    ASSERT_EQ(std::system(("mkdir -p '" + root + "/assets/car'").c_str()), 0);
    const std::string damaged[] = {
        "",
        "glTF",
        std::string("glTF\x02\0\0\0\xff\xff\xff\x7f", 12),  // a length far past the end
        "{\"asset\": {\"version\": \"2.0\"}, \"nodes\": [{\"mesh\": 9}]}",
    };
    for (const std::string& bytes : damaged) {
        ASSERT_TRUE(write_text_file_atomic(root + "/assets/car/hero_car.glb", bytes));
        set_resource_root(root);
        clear_resource_cache();
        SceneTree tree;
        testing::internal::CaptureStderr();
        World* w = enter(tree);
        testing::internal::GetCapturedStderr();
        EXPECT_EQ(w->car, nullptr) << bytes.size();
        testing::internal::CaptureStderr();
        tree.process_frame(0.02);
        testing::internal::GetCapturedStderr();
    }
}

TEST_F(WorldCarFile, GeneratedHeroCar) {
    // The build generates the assets beside the executable's folder.
    std::string bin = ORV_BINARY;
    std::string build = bin.substr(0, bin.rfind('/'));
    build = build.substr(0, build.rfind('/'));
    if (!file_exists(build + "/assets/car/hero_car.glb"))
        GTEST_SKIP() << "no generated hero car in " << build;
    set_resource_root(build);
    SceneTree tree;
    World* w = enter(tree);
    ASSERT_NE(w->car, nullptr);
    EXPECT_EQ(w->car->parent(), w);
    EXPECT_EQ(w->car->position(), Vec3(0.0f, 0.06f, 40.0f));
    int meshes = 0;
    std::function<void(const Node&)> count = [&](const Node& n) {
        if (dynamic_cast<const MeshInstance*>(&n)) ++meshes;
        for (auto& c : n.children()) count(*c);
    };
    count(*w->car);
    EXPECT_GT(meshes, 0);
}

}  // namespace
}  // namespace orv
