// Stage 7: measuring subtrees, the four library buildings placed on the building line with
// their footprints and log lines, models whose origin is off their centre, and slots whose
// files are missing, damaged or hold no mesh.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <regex>

#include "engine/core/format.h"
#include "engine/core/log.h"
#include "engine/mesh/primitives.h"
#include "engine/scene/mesh_instance.h"
#include "game/world.h"
#include "tests/engine/io/gltf_fixture.h"
#include "tests/game/scenery_fixture.h"

namespace orv {
namespace {

using orv_test::generated_root;
using orv_test::RootScope;
using orv_test::TempRoot;

TEST(SubtreeAabb, MergesEveryMeshThroughItsChainOfTransforms) {
    SpatialNode root("Root");
    root.set_position({100, 0, 0});  // the root's own transform counts too
    auto* a = root.emplace_child<MeshInstance>("A", make_box({2, 2, 2}));
    a->set_position({0, 1, 0});
    auto* group = root.emplace_child<SpatialNode>("Group");
    group->set_transform(Transform::rotated({0, 1, 0}, float(PI / 2.0)));
    auto* b = group->emplace_child<MeshInstance>("B", make_box({1, 1, 4}));
    b->set_position({0, 0, 3});  // turned with its group: ends up along +x
    group->emplace_child<MeshInstance>("NoMesh");
    group->emplace_child<MeshInstance>("EmptyMesh", std::make_shared<Mesh>());
    // A plain node is not 3D: neither it nor anything under it is measured.
    Node* plain = root.add_child(std::make_unique<Node>("Plain"));
    plain->add_child(std::make_unique<MeshInstance>("Hidden", make_box({50, 50, 50})));

    std::optional<Aabb> acc;
    World::_subtree_aabb(root, Transform(), acc);
    ASSERT_TRUE(acc.has_value());
    EXPECT_NEAR(acc->position.x, 99.0f, 1e-4);
    EXPECT_NEAR(acc->end().x, 105.0f, 1e-4);  // B spans x 1..5 before the root's move
    EXPECT_NEAR(acc->position.y, -0.5f, 1e-4);
    EXPECT_NEAR(acc->end().y, 2.0f, 1e-4);
    EXPECT_NEAR(acc->position.z, -1.0f, 1e-4);
    EXPECT_NEAR(acc->end().z, 1.0f, 1e-4);

    std::optional<Aabb> none;
    SpatialNode empty("Empty");
    empty.emplace_child<SpatialNode>("Child");
    World::_subtree_aabb(empty, Transform(), none);
    EXPECT_FALSE(none.has_value());
}

class LibraryBuildings : public ::testing::Test {
  protected:
    void build(World& w) {
        testing::internal::CaptureStdout();
        testing::internal::CaptureStderr();
        w._buildings4();
        out = testing::internal::GetCapturedStdout();
        err = testing::internal::GetCapturedStderr();
    }
    // The bounds of a placed building in the World's frame.
    static Aabb placed_bounds(const World& w, const char* name) {
        std::optional<Aabb> acc;
        const auto* n = dynamic_cast<const SpatialNode*>(w.find_child_named(name));
        if (n) World::_subtree_aabb(*n, Transform(), acc);
        return acc.value_or(Aabb());
    }
    std::string out, err;
};

// Face, footprint and log line of every slot, whatever the model's size or origin.
void check_placed(const World& w, const std::string& out, size_t slot_index,
                  const std::string& node, size_t blocker) {
    SCOPED_TRACE(node);
    const LibrarySlot& slot = w._lib_slots[slot_index];
    std::optional<Aabb> acc;
    const auto* n = dynamic_cast<const SpatialNode*>(w.find_child_named(node));
    ASSERT_NE(n, nullptr);
    World::_subtree_aabb(*n, Transform(), acc);
    ASSERT_TRUE(acc);
    const Aabb B = *acc;
    const double face = slot.side < 0 ? B.end().x : B.position.x;
    EXPECT_NEAR(face, slot.side * (9.5 - slot.off), 1e-4);
    EXPECT_NEAR(B.center().z, slot.z, 1e-4);
    EXPECT_NEAR(n->position().y, 0.0f, 1e-6);
    // The footprint is the bounds grown by 0.1 m on every side.
    ASSERT_LT(blocker, w.blockers.size());
    const Footprint& f = w.blockers[blocker];
    EXPECT_NEAR(f.x, B.position.x - 0.1, 1e-4);
    EXPECT_NEAR(f.z, B.position.z - 0.1, 1e-4);
    EXPECT_NEAR(f.width, B.size.x + 0.2, 1e-4);
    EXPECT_NEAR(f.depth, B.size.z + 0.2, 1e-4);
    const std::string line = "[demo] lib " + slot.file + (slot.side < 0 ? " side=-1" : " side=1") +
                             strprintf(" front=%.2f pos=(", 9.5 - slot.off);
    EXPECT_NE(out.find(line), std::string::npos) << out;
    const std::string turn = slot.side < 0 ? "rotY=1.571" : "rotY=-1.571";
    EXPECT_NE(out.find(slot.file + " side=" + (slot.side < 0 ? "-1" : "1")), std::string::npos);
    std::smatch m;
    std::regex re(
        "\\[demo\\] lib " + std::regex_replace(slot.file, std::regex("\\."), "\\.") +
        " side=-?1 front=\\d+\\.\\d\\d pos=\\(([^)]*)\\) (rotY=[-0-9.]+) h=(\\d+\\.\\d\\d)");
    ASSERT_TRUE(std::regex_search(out, m, re)) << out;
    EXPECT_EQ(m[2].str(), turn);
    EXPECT_EQ(m[3].str(), strprintf("%.2f", double(B.size.y)));
    EXPECT_EQ("(" + m[1].str() + ")", fmt_vec3(n->position()));
}

TEST_F(LibraryBuildings, GeneratedBuildingsStandOnTheLine) {
    const std::string root = generated_root();
    if (root.empty()) GTEST_SKIP() << "no generated asset tree";
    RootScope scope(root);
    World w;
    build(w);
    EXPECT_EQ(err, "");
    ASSERT_EQ(w.blockers.size(), 4u);
    for (size_t i = 0; i < 4; ++i) check_placed(w, out, i, "Library_" + std::to_string(i), i);
    // Faces at -9.48, -9.32, 9.49, 9.64; building_0's footprint centred at z = 22.
    const double faces[4] = {-9.48, -9.32, 9.49, 9.64};
    for (int i = 0; i < 4; ++i) {
        Aabb b = placed_bounds(w, ("Library_" + std::to_string(i)).c_str());
        EXPECT_NEAR(i < 2 ? b.end().x : b.position.x, faces[i], 1e-4);
    }
    EXPECT_NEAR(w.blockers[0].z + w.blockers[0].depth / 2.0, 22.0, 1e-4);
    EXPECT_EQ(std::count(out.begin(), out.end(), '\n'), 4);
}

// A box model built like the real ones (front toward its own +z) but with its mesh far off
// the node's origin and the node itself moved.
std::string offset_box_glb(const Vec3& lo, const Vec3& hi, const Vec3& node_offset) {
    orv_test::GltfBuilder g;
    std::vector<float> pos;
    for (int i = 0; i < 8; ++i) {
        pos.push_back(i & 1 ? hi.x : lo.x);
        pos.push_back(i & 2 ? hi.y : lo.y);
        pos.push_back(i & 4 ? hi.z : lo.z);
    }
    tinygltf::Primitive p;
    p.attributes["POSITION"] = g.add_floats(pos, TINYGLTF_TYPE_VEC3);
    p.indices = g.add_indices({0, 2, 1, 1, 2, 3, 4, 5, 6, 5, 7, 6, 0, 1, 4, 1, 5, 4,
                               2, 6, 3, 3, 6, 7, 0, 4, 2, 2, 4, 6, 1, 3, 5, 3, 7, 5},
                              TINYGLTF_COMPONENT_TYPE_UNSIGNED_SHORT);
    p.mode = TINYGLTF_MODE_TRIANGLES;
    int mesh = g.add_mesh("mass", {p});
    int child = g.add_node("Mass", mesh);
    g.model.nodes[size_t(child)].translation = {node_offset.x, node_offset.y, node_offset.z};
    int top = g.add_node("Building");
    g.model.nodes[size_t(top)].children = {child};
    g.set_scene({top});
    return g.glb();
}

TEST_F(LibraryBuildings, OffCentreModelsArePlacedByTheirBounds) {
    TempRoot root;
    // Four different masses, none centred on its origin.
    const Vec3 his[4] = {{16, 12, 13}, {11, 20, 9}, {10, 8, 12}, {15, 14, 11}};
    for (int i = 0; i < 4; ++i)
        root.write("assets/buildings4/building_" + std::to_string(i) + ".glb",
                   offset_box_glb({3, 0, 5}, his[i] + Vec3(3, 0, 5), {-7.0f + i, 0, 4.0f * i}));
    RootScope scope(root.path);
    World w;
    build(w);
    ASSERT_EQ(w.blockers.size(), 4u) << err;
    for (size_t i = 0; i < 4; ++i) check_placed(w, out, i, "Library_" + std::to_string(i), i);
    // Turned a quarter: the model's width along its x now runs along the street.
    EXPECT_NEAR(placed_bounds(w, "Library_0").size.z, 16.0f, 1e-4);
    EXPECT_NEAR(placed_bounds(w, "Library_0").size.x, 13.0f, 1e-4);
    EXPECT_NEAR(placed_bounds(w, "Library_1").size.y, 20.0f, 1e-4);
}

TEST_F(LibraryBuildings, MissingDamagedAndEmptyFilesLeaveTheirSlotEmpty) {
    const std::string gen = generated_root();
    if (gen.empty()) GTEST_SKIP() << "no generated asset tree";
    TempRoot root;
    root.copy_from(gen, "assets/buildings4/building_0.glb");
    root.copy_from(gen, "assets/buildings4/building_3.glb");
    // building_1 is absent; building_2 is cut short.
    std::string bytes = orv_test::read_file(gen + "/assets/buildings4/building_2.glb");
    root.write("assets/buildings4/building_2.glb", bytes.substr(0, bytes.size() / 2));
    RootScope scope(root.path);
    World w;
    build(w);
    EXPECT_NE(err.find("WARNING: [demo] missing library building building_1.glb\n"),
              std::string::npos)
        << err;
    EXPECT_NE(err.find("WARNING: [demo] missing library building building_2.glb\n"),
              std::string::npos)
        << err;
    ASSERT_EQ(w.blockers.size(), 2u);
    check_placed(w, out, 0, "Library_0", 0);
    check_placed(w, out, 3, "Library_3", 1);
    EXPECT_EQ(out.find("building_1"), std::string::npos);
    EXPECT_EQ(out.find("building_2"), std::string::npos);
    EXPECT_EQ(w.find_child_named("Library_1"), nullptr);

    // A scene with nodes but no mesh has nothing to measure: no building, no footprint.
    orv_test::GltfBuilder g;
    g.set_scene({g.add_node("Empty")});
    root.write("assets/buildings4/building_1.glb", g.glb());
    RootScope again(root.path);
    World w2;
    build(w2);
    EXPECT_NE(err.find("building_1.glb holds no mesh"), std::string::npos) << err;
    EXPECT_EQ(w2.find_child_named("Library_1"), nullptr);
    EXPECT_EQ(w2.blockers.size(), 2u);
}

TEST_F(LibraryBuildings, NoAssetTreeAtAll) {
    TempRoot root;
    RootScope scope(root.path);
    World w;
    build(w);
    EXPECT_EQ(w.blockers.size(), 0u);
    EXPECT_EQ(w.child_count(), 0u);
    EXPECT_EQ(out, "");
    for (const LibrarySlot& s : w._lib_slots)
        EXPECT_NE(err.find("missing library building " + s.file), std::string::npos);
}

}  // namespace
}  // namespace orv
