/*
 * Tests the life of nodes in a scene tree: when hooks run, when queued nodes are removed, and how
 * names, visibility and transforms pass along the parent chain. Probe nodes write each hook and
 * destructor call into a shared log, and the tests compare that log with the exact expected order.
 * Entering and frame hooks go parent first, exit hooks child first, and destructors of a removed
 * subtree parent first.
 */
#include "engine/scene/tree.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/scene/spatial_node.h"

namespace orv {
namespace {

// A node that records its hooks into a shared log.
struct Probe : Node {
    // Borrowed, and written to even by the destructor, so the log must outlive every probe. The
    // tests declare it before the tree for that reason.
    std::vector<std::string>* log;
    Probe(std::string n, std::vector<std::string>* l) : Node(std::move(n)), log(l) {}
    ~Probe() override { log->push_back("dtor " + name()); }
    void on_enter() override { log->push_back("enter " + name()); }
    void on_exit() override { log->push_back("exit " + name()); }
    void on_frame(double) override { log->push_back("frame " + name()); }
};

TEST(SceneTree, HooksRunParentBeforeChildInOrder) {
    std::vector<std::string> log;
    SceneTree tree;
    // Built while detached, so no enter hook runs until set_root brings in the whole subtree at
    // once.
    auto root = std::make_unique<Probe>("root", &log);
    Probe* a = root->emplace_child<Probe>("a", &log);
    a->emplace_child<Probe>("a1", &log);
    root->emplace_child<Probe>("b", &log);
    tree.set_root(std::move(root));
    EXPECT_EQ(log, (std::vector<std::string>{"enter root", "enter a", "enter a1", "enter b"}));
    log.clear();
    tree.process_frame(0.016);
    EXPECT_EQ(log, (std::vector<std::string>{"frame root", "frame a", "frame a1", "frame b"}));
    EXPECT_EQ(tree.frames_processed(), 1u);
}

TEST(SceneTree, AddingToLiveTreeEntersAtOnce) {
    std::vector<std::string> log;
    SceneTree tree;
    Node* root = tree.set_root(std::make_unique<Node>("root"));
    auto sub = std::make_unique<Probe>("w", &log);
    sub->emplace_child<Probe>("w1", &log);
    EXPECT_TRUE(log.empty());
    root->add_child(std::move(sub));
    EXPECT_EQ(log, (std::vector<std::string>{"enter w", "enter w1"}));
}

TEST(SceneTree, QueueFreeFromInsideHookRemovesAtFrameEnd) {
    std::vector<std::string> log;
    SceneTree tree;
    Node* root = tree.set_root(std::make_unique<Node>("root"));
    Probe* a = root->emplace_child<Probe>("a", &log);
    a->emplace_child<Probe>("a1", &log);
    root->emplace_child<Probe>("b", &log);
    // Runs in addition to on_frame, so "frame a" is still logged.
    a->frame_fn = [](Node& self, double) { self.queue_free(); };
    log.clear();
    // Exits go child first, while the subtree is still whole. Destructors go the other way: the
    // body of a's destructor logs before its base class releases the children.
    tree.process_frame(0.016);
    // a still ran this frame and its children too; removal waits for the frame's end.
    EXPECT_EQ(log, (std::vector<std::string>{"frame a", "frame a1", "frame b", "exit a1", "exit a",
                                             "dtor a", "dtor a1"}));
    EXPECT_EQ(root->child_count(), 1u);
    EXPECT_EQ(root->child(0)->name(), "b");
}

TEST(SceneTree, QueuedParentAndChildDeleteOnce) {
    std::vector<std::string> log;
    SceneTree tree;
    Node* root = tree.set_root(std::make_unique<Node>("root"));
    Probe* a = root->emplace_child<Probe>("a", &log);
    Probe* a1 = a->emplace_child<Probe>("a1", &log);
    // The child is queued before its parent, and deleting the parent also deletes the child, so
    // the queue must not touch either node twice.
    a1->queue_free();
    a->queue_free();
    tree.process_frame(0.0);
    EXPECT_EQ(root->child_count(), 0u);
    int dtors = 0;
    // rfind with position 0 matches only at the start of the entry; each match adds 1.
    for (auto& l : log) dtors += l.rfind("dtor", 0) == 0;
    EXPECT_EQ(dtors, 2);
}

TEST(SceneTree, DestroyingTreeRunsExitHooks) {
    std::vector<std::string> log;
    {
        // The inner scope destroys the tree while the log is still alive to be read.
        SceneTree tree;
        auto root = std::make_unique<Probe>("root", &log);
        root->emplace_child<Probe>("c", &log);
        tree.set_root(std::move(root));
        log.clear();
    }
    EXPECT_EQ(log, (std::vector<std::string>{"exit c", "exit root", "dtor root", "dtor c"}));
}

TEST(Node, PathLookupAndVisibility) {
    Node root("root");
    Node* shot = root.emplace_child<Node>("Shot");
    Node* main = shot->emplace_child<Node>("Main");
    Node* sun = main->emplace_child<Node>("Sun");
    EXPECT_EQ(root.find("Shot/Main/Sun"), sun);
    // Each ".." climbs one parent: from Sun to Main, then to Shot.
    EXPECT_EQ(sun->find("../.."), shot);
    EXPECT_EQ(root.find("Shot/Nope"), nullptr);
    EXPECT_EQ(root.find(""), &root);
    shot->set_visible(false);
    // Hiding an ancestor hides the node in effect but leaves its own flag set.
    EXPECT_FALSE(sun->is_visible_in_tree());
    EXPECT_TRUE(sun->visible());
}

TEST(SpatialNode, GlobalTransformFollowsChainThroughPlainNodes) {
    SpatialNode root("r");
    root.set_position(Vec3(10, 0, 0));
    Node* plain = root.emplace_child<Node>("plain");
    SpatialNode* leaf = plain->emplace_child<SpatialNode>("leaf");
    leaf->set_position(Vec3(0, 1, 0));
    root.set_rotation_y(float(PI / 2));
    leaf->set_position(Vec3(0, 0, 1));
    // The plain node passes the chain on. The root's quarter turn carries the leaf's (0, 0, 1) to
    // (1, 0, 0), and adding the root's position gives x = 11.
    Vec3 g = leaf->global_position();
    EXPECT_NEAR(g.x, 11.0f, 1e-5f);
    EXPECT_NEAR(g.z, 0.0f, 1e-5f);
    // The setter has to go back through the parent chain: (3, 4, 5) less the root's (10, 0, 0) is
    // (-7, 4, 5), and undoing the turn gives the local position (-5, 4, -7).
    leaf->set_global_position(Vec3(3, 4, 5));
    Vec3 back = leaf->global_position();
    EXPECT_NEAR(back.x, 3.0f, 1e-4f);
    EXPECT_NEAR(back.y, 4.0f, 1e-4f);
    EXPECT_NEAR(back.z, 5.0f, 1e-4f);
}

}  // namespace
}  // namespace orv
