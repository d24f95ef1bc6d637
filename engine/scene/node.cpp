/*
 * Links nodes into a hierarchy in which a parent owns its children by unique_ptr, while parent_
 * and tree_ are plain back pointers. Adding or removing a child sets those links and, in a live
 * tree, runs the enter or exit pass over the whole subtree. queue_free() only marks the node and
 * leaves its removal to the tree's deletion queue.
 */
#include "engine/scene/node.h"

#include <algorithm>

#include "engine/scene/tree.h"

namespace orv {

Node::Node(std::string name) : name_(std::move(name)) {}

Node::~Node() {
    // Children go first, newest first, so a child never outlives the parent it points to.
    while (!children_.empty()) children_.pop_back();
}

Node* Node::add_child(std::unique_ptr<Node> child) {
    if (!child) return nullptr;
    Node* raw = child.get();
    if (raw->parent_) {
        // Adding a node that already has a parent would leave two owners: refuse.
        return nullptr;
    }
    raw->parent_ = this;
    children_.push_back(std::move(child));
    // Entry comes after linking, so on_enter already sees the parent and the node's place in it.
    if (tree_) raw->propagate_enter(tree_);
    return raw;
}

std::unique_ptr<Node> Node::remove_child(Node* child) {
    auto it = std::find_if(children_.begin(), children_.end(),
                           [child](const std::unique_ptr<Node>& c) { return c.get() == child; });
    if (it == children_.end()) return nullptr;
    // Exit hooks run while the child is still linked, so on_exit can still reach its parent and
    // tree.
    if (child->tree_) child->propagate_exit();
    std::unique_ptr<Node> out = std::move(*it);
    children_.erase(it);
    out->parent_ = nullptr;
    return out;
}

void Node::queue_free() {
    if (queued_free_) return;
    queued_free_ = true;
    // Outside a tree only the flag is set; propagate_enter() queues the node when it joins one.
    if (tree_) tree_->queue_delete(this);
}

int Node::index_in_parent() const {
    if (!parent_) return -1;
    for (size_t i = 0; i < parent_->children_.size(); ++i)
        if (parent_->children_[i].get() == this) return static_cast<int>(i);
    return -1;
}

Node* Node::find_child_named(const std::string& name) const {
    for (const auto& c : children_)
        if (c->name_ == name) return c.get();
    return nullptr;
}

// Walks one path part at a time. Empty parts and "." stay put, so "A//B" equals "A/B" and a
// leading slash does not jump to the root. A missing name, or ".." above the top, gives null and
// ends the loop.
Node* Node::find(const std::string& path) const {
    const Node* cur = this;
    size_t start = 0;
    while (cur && start <= path.size()) {
        size_t slash = path.find('/', start);
        std::string part =
            path.substr(start, slash == std::string::npos ? std::string::npos : slash - start);
        if (part == "..") {
            cur = cur->parent_;
        } else if (!part.empty() && part != ".") {
            cur = cur->find_child_named(part);
        }
        if (slash == std::string::npos) break;
        start = slash + 1;
    }
    return const_cast<Node*>(cur);
}

std::string Node::path_from_root() const {
    if (!parent_) return "/" + name_;
    return parent_->path_from_root() + "/" + name_;
}

bool Node::is_visible_in_tree() const {
    for (const Node* n = this; n; n = n->parent_)
        if (!n->visible_) return false;
    return true;
}

void Node::propagate_enter(SceneTree* tree) {
    // Set before the hook, so children added inside on_enter enter through add_child() at once.
    tree_ = tree;
    on_enter();
    // on_enter may add children; those have entered already, so walk by index and skip
    // nodes whose tree is set.
    for (size_t i = 0; i < children_.size(); ++i) {
        Node* c = children_[i].get();
        if (c->tree_ != tree) c->propagate_enter(tree);
    }
    if (queued_free_) tree->queue_delete(this);
}

void Node::propagate_exit() {
    for (size_t i = children_.size(); i-- > 0;) children_[i]->propagate_exit();
    on_exit();
    // The queue holds raw pointers, so the node must leave it before it can be destroyed.
    if (tree_) tree_->forget(this);
    tree_ = nullptr;
}

}  // namespace orv
