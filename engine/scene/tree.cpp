/*
 * Drives a node hierarchy from its root: frame, input and close walks, deferred deletion, and
 * listeners called after drawing. A frame runs the hooks first and empties the deletion queue
 * last, so a node queued by a hook stays alive until the walk is over. Nodes leaving the tree take
 * themselves out of the queue through forget().
 */
#include "engine/scene/tree.h"

#include <algorithm>

namespace orv {

SceneTree::SceneTree() = default;

SceneTree::~SceneTree() {
    clear();
}

Node* SceneTree::set_root(std::unique_ptr<Node> root) {
    clear();
    root_ = std::move(root);
    if (root_) root_->propagate_enter(this);
    return root_.get();
}

void SceneTree::clear() {
    if (root_) {
        // Hooks run while root_ still owns the nodes, so they can reach the tree as usual.
        root_->propagate_exit();
        root_.reset();
    }
    delete_queue_.clear();
    current_camera_ = nullptr;
}

void SceneTree::walk(Node* n, double dt) {
    // Skips the whole subtree. The test is made on entry only, so a node that queues itself in
    // on_frame still gets its frame_fn and child visits this frame.
    if (n->queued_free_) return;
    if (n->frame_enabled_) {
        n->on_frame(dt);
        if (n->frame_fn) n->frame_fn(*n, dt);
    }
    // Children added during the walk are visited in this same frame if they come later.
    for (size_t i = 0; i < n->children_.size(); ++i) walk(n->children_[i].get(), dt);
}

void SceneTree::process_frame(double dt) {
    // Count and time move before the walk, so hooks read the values of the current frame.
    ++frames_processed_;
    time_ += dt;
    if (root_) walk(root_.get(), dt);
    flush_deletions();
}

void SceneTree::walk_input(Node* n, InputEvent& ev) {
    if (n->queued_free_) return;
    n->on_input(ev);
    // Parents see an event before their children; once it is handled, the loops at every level
    // stop.
    for (size_t i = 0; i < n->children_.size() && !ev.handled; ++i)
        walk_input(n->children_[i].get(), ev);
}

void SceneTree::dispatch_input(InputEvent& ev) {
    if (root_) walk_input(root_.get(), ev);
}

void SceneTree::walk_close(Node* n) {
    n->on_close_request();
    for (size_t i = 0; i < n->children_.size(); ++i) walk_close(n->children_[i].get());
}

void SceneTree::notify_close_request() {
    if (root_) walk_close(root_.get());
}

void SceneTree::queue_delete(Node* n) {
    if (std::find(delete_queue_.begin(), delete_queue_.end(), n) == delete_queue_.end())
        delete_queue_.push_back(n);
}

void SceneTree::forget(Node* n) {
    delete_queue_.erase(std::remove(delete_queue_.begin(), delete_queue_.end(), n),
                        delete_queue_.end());
}

void SceneTree::flush_deletions() {
    // The front is read afresh each round because a removal can drop several entries, and exit
    // hooks may queue more, which this same flush handles.
    while (!delete_queue_.empty()) {
        Node* n = delete_queue_.front();
        if (n == root_.get()) {
            clear();
            return;
        }
        // remove_child runs the exit hooks, which drop n (and its queued descendants) from
        // the queue through forget().
        std::unique_ptr<Node> gone = n->parent_ ? n->parent_->remove_child(n) : nullptr;
        // A node with no parent to remove it from is dropped here, or the loop would never end.
        if (!gone) forget(n);
    }
}

void SceneTree::quit(int exit_code) {
    quit_requested_ = true;
    exit_code_ = exit_code;
}

void SceneTree::add_frame_drawn_listener(std::function<bool()> fn) {
    frame_drawn_.push_back(std::move(fn));
}

void SceneTree::notify_frame_drawn() {
    std::vector<std::function<bool()>> keep;
    std::vector<std::function<bool()>> current;
    // Swapped out first, so a listener that adds another does not disturb the vector being walked.
    current.swap(frame_drawn_);
    for (auto& fn : current)
        if (fn()) keep.push_back(std::move(fn));
    // Listeners added while notifying stay for the next frame.
    for (auto& fn : frame_drawn_) keep.push_back(std::move(fn));
    frame_drawn_.swap(keep);
}

}  // namespace orv
