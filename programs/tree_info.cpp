// tree_info: builds a small node tree, drops one node from inside its own frame hook, runs
// until --frames (10 frames without it) and, when the tree is torn down, prints
//   [tree_info] nodes=N frames=F
// so a test can see that frames ran, queued removal worked and exit hooks reach the nodes.
#include <functional>

#include "engine/core/format.h"
#include "engine/core/log.h"
#include "engine/scene/tree.h"
#include "programs/registry.h"

namespace {

constexpr int DEFAULT_FRAMES = 10;

int count_nodes(const orv::Node& n) {
    int total = 1;
    for (auto& c : n.children()) total += count_nodes(*c);
    return total;
}

class TreeInfoRoot : public orv::Node {
  public:
    explicit TreeInfoRoot(int frame_limit) : Node("TreeInfo"), frame_limit_(frame_limit) {}

    void on_frame(double) override {
        if (frame_limit_ > 0 && tree()->frames_processed() >= uint64_t(frame_limit_))
            tree()->quit(0);
    }
    void on_exit() override {
        orv::log_out(orv::strprintf("[tree_info] nodes=%d frames=%llu", count_nodes(*this),
                                    (unsigned long long)tree()->frames_processed()));
    }

  private:
    int frame_limit_;
};

}  // namespace

ORV_PROGRAM(tree_info, "builds a small node tree and prints its node count and frames at exit") {
    // With --frames the app quits; without it the program stops itself.
    auto root = std::make_unique<TreeInfoRoot>(options.frames > 0 ? 0 : DEFAULT_FRAMES);
    orv::Node* street = root->emplace_child<orv::Node>("Street");
    street->emplace_child<orv::Node>("Lamp");
    street->emplace_child<orv::Node>("Bin");
    root->emplace_child<orv::Node>("Camera");
    orv::Node* temp = root->emplace_child<orv::Node>("Temporary");
    temp->emplace_child<orv::Node>("Child");
    temp->frame_fn = [](orv::Node& self, double) { self.queue_free(); };
    return root;  // 7 nodes at the start, 5 once Temporary has gone
}
