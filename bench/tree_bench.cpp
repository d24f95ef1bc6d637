// Scene tree costs at the size of a busy street (10 000 nodes): one frame of per-frame hooks,
// global transforms for every node (asked node by node, and built in one walk), and the
// renderer's gathering walk.
#include <benchmark/benchmark.h>

#include <memory>
#include <vector>

#include "engine/mesh/primitives.h"
#include "engine/scene/gather.h"
#include "engine/scene/mesh_instance.h"
#include "engine/scene/spatial_node.h"
#include "engine/scene/tree.h"

namespace orv {
namespace {

constexpr int GROUPS = 100;
constexpr int PER_GROUP = 99;  // 1 + 100 + 9900 = 10 001 nodes

// A node that drifts along x and wraps, like a slow car.
struct Mover : SpatialNode {
    float speed;
    explicit Mover(float s) : SpatialNode("mover"), speed(s) {}
    // Moves speed * dt along x. Going past 50 subtracts 100 instead of setting -50, so the
    // overshoot is kept: 50.01 becomes -49.99. Only positive speeds wrap.
    void on_frame(double dt) override {
        Vec3 p = position();
        p.x += speed * static_cast<float>(dt);
        if (p.x > 50.0f) p.x -= 100.0f;
        set_position(p);
    }
};

// What the 9900 leaves are: a subclass overriding on_frame, a plain node with a frame_fn, or a
// mesh for the gathering walk.
enum class Leaf { Mover, FrameFn, Mesh };

// Wide tree: root, GROUPS groups, PER_GROUP leaves under each.
std::unique_ptr<SceneTree> wide_tree(Leaf leaf, std::vector<Node*>* all = nullptr) {
    // The tree owns the nodes; all receives plain pointers, parents before children, valid only
    // while the returned tree lives.
    auto tree = std::make_unique<SceneTree>();
    Node* root = tree->set_root(std::make_unique<SpatialNode>("root"));
    if (all) all->push_back(root);
    // One box is shared by every mesh leaf, so the tree holds 9900 instances but a single mesh.
    auto mesh = make_box({1, 1, 1});
    for (int g = 0; g < GROUPS; ++g) {
        auto* group = root->emplace_child<SpatialNode>("group");
        group->set_position({0, 0, static_cast<float>(g)});
        if (all) all->push_back(group);
        for (int i = 0; i < PER_GROUP; ++i) {
            SpatialNode* n = nullptr;
            float x = static_cast<float>(i) - 50.0f;
            switch (leaf) {
                case Leaf::Mover:
                    // Speeds run from 1.00 to 1.98 within a group, so the movers don't all wrap in
                    // the same frame.
                    n = group->emplace_child<Mover>(1.0f + 0.01f * i);
                    break;
                case Leaf::FrameFn:
                    n = group->emplace_child<SpatialNode>("fn");
                    // The cast holds because this function is set only on a SpatialNode. Unlike
                    // Mover it does not wrap; x just grows by dt.
                    n->frame_fn = [](Node& self, double dt) {
                        auto& n3 = static_cast<SpatialNode&>(self);
                        n3.set_position(n3.position() + Vec3(static_cast<float>(dt), 0, 0));
                    };
                    break;
                case Leaf::Mesh:
                    n = group->emplace_child<MeshInstance>("mesh", mesh);
                    break;
            }
            // Leaves lie from x = -50 to 48, inside Mover's wrap range, while the groups are
            // spread from z = 0 to 99.
            n->set_position({x, 0, 0});
            n->set_rotation_y(0.01f * static_cast<float>(i));
            if (all) all->push_back(n);
        }
    }
    return tree;
}

// Deep tree: 10 chains of 1000 nodes, the worst case for asking each node, which walks up
// to the root every time.
std::unique_ptr<SceneTree> deep_tree(std::vector<Node*>* all) {
    // 10 * 1000 + 1 = 10 001 nodes, the same as the wide tree, so a difference in time comes from
    // the shape. Unlike wide_tree, this needs a non-null list.
    auto tree = std::make_unique<SceneTree>();
    Node* root = tree->set_root(std::make_unique<SpatialNode>("root"));
    all->push_back(root);
    for (int c = 0; c < 10; ++c) {
        Node* parent = root;
        for (int d = 0; d < 1000; ++d) {
            auto* n = parent->emplace_child<SpatialNode>("link");
            n->set_position({0.001f, 0, 0});
            all->push_back(n);
            // Makes the next link a child of this one; without it the links would all hang from
            // the root. The last link ends up about 1 unit from the root.
            parent = n;
        }
    }
    return tree;
}

void BM_ProcessFrame_Movers(benchmark::State& state) {
    auto tree = wide_tree(Leaf::Mover);
    for (auto _ : state) tree->process_frame(1.0 / 60.0);
    // 100 * 100 + 1 = 10 001: each group counts itself and its 99 leaves, plus the root.
    state.counters["nodes"] = GROUPS * (PER_GROUP + 1) + 1;
}
BENCHMARK(BM_ProcessFrame_Movers)->Unit(benchmark::kMicrosecond);

void BM_ProcessFrame_FrameFn(benchmark::State& state) {
    auto tree = wide_tree(Leaf::FrameFn);
    for (auto _ : state) tree->process_frame(1.0 / 60.0);
}
BENCHMARK(BM_ProcessFrame_FrameFn)->Unit(benchmark::kMicrosecond);

// Casts the pointers before timing, so the loop holds only the transform queries. The casts are
// valid because both builders create nothing but SpatialNode and types derived from it.
void each_node_global(benchmark::State& state, std::vector<Node*>& all) {
    std::vector<SpatialNode*> n3;
    for (Node* n : all) n3.push_back(static_cast<SpatialNode*>(n));
    for (auto _ : state) {
        for (SpatialNode* n : n3) benchmark::DoNotOptimize(n->global_transform());
    }
    state.counters["nodes"] = static_cast<double>(n3.size());
}

void BM_GlobalTransform_EachNode_Wide(benchmark::State& state) {
    std::vector<Node*> all;
    auto tree = wide_tree(Leaf::Mover, &all);
    each_node_global(state, all);
}
BENCHMARK(BM_GlobalTransform_EachNode_Wide)->Unit(benchmark::kMicrosecond);

void BM_GlobalTransform_EachNode_Deep(benchmark::State& state) {
    std::vector<Node*> all;
    auto tree = deep_tree(&all);
    each_node_global(state, all);
}
// Milliseconds, as the work grows with depth: a link at depth d has d ancestors, which makes 10 *
// 500 500 = 5 005 000 steps up for the whole tree, against one visit per node in a single walk.
BENCHMARK(BM_GlobalTransform_EachNode_Deep)->Unit(benchmark::kMillisecond);

void BM_GlobalTransform_OneWalk_Wide(benchmark::State& state) {
    auto tree = wide_tree(Leaf::Mover);
    std::vector<NodeTransform> out;
    for (auto _ : state) {
        collect_global_transforms(tree->root(), out);
        benchmark::DoNotOptimize(out.data());
    }
    state.counters["nodes"] = static_cast<double>(out.size());
}
BENCHMARK(BM_GlobalTransform_OneWalk_Wide)->Unit(benchmark::kMicrosecond);

// The list filled here is not read; deep_tree requires one.
void BM_GlobalTransform_OneWalk_Deep(benchmark::State& state) {
    std::vector<Node*> all;
    auto tree = deep_tree(&all);
    std::vector<NodeTransform> out;
    for (auto _ : state) {
        collect_global_transforms(tree->root(), out);
        benchmark::DoNotOptimize(out.data());
    }
    state.counters["nodes"] = static_cast<double>(out.size());
}
BENCHMARK(BM_GlobalTransform_OneWalk_Deep)->Unit(benchmark::kMicrosecond);

void BM_CollectVisible_Meshes(benchmark::State& state) {
    auto tree = wide_tree(Leaf::Mesh);
    // The view matrix is the inverse of the camera's placement at y = 2, z = 60, looking down -z.
    // Groups with z below 60 lie ahead, the farthest 60 away and so well within the far plane at
    // 400; those beyond 60 lie behind, which gives the culling something to reject.
    Mat4 vp = glm::perspective(1.2f, 16.0f / 9.0f, 0.05f, 400.0f) *
              Transform::translated({0, 2, 60}).inverse().to_mat4();
    VisibleSet set;
    for (auto _ : state) {
        collect_visible(tree->root(), set, {.view_projection = &vp});
        benchmark::DoNotOptimize(set.meshes.data());
    }
    // Counts what the walk gathered for this view, not the 9900 meshes in the tree.
    state.counters["meshes"] = static_cast<double>(set.meshes.size());
}
BENCHMARK(BM_CollectVisible_Meshes)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace orv
