// The scene tree's node: owns its children, has a name, a parent, a visibility flag and
// hooks the tree calls: on_enter when the node joins a live tree (parent before child),
// on_exit when it leaves (children first), on_frame once per frame in tree order (parent
// before child), on_input for events between frames, on_close_request when the window is
// asked to close. queue_free() removes a node safely at the end of the frame, also from
// inside its own hook.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "engine/input/event.h"

namespace orv {

class SceneTree;

class Node {
  public:
    explicit Node(std::string name = "Node");
    virtual ~Node();
    Node(const Node&) = delete;
    Node& operator=(const Node&) = delete;

    const std::string& name() const { return name_; }
    void set_name(std::string n) { name_ = std::move(n); }

    Node* parent() const { return parent_; }
    SceneTree* tree() const { return tree_; }
    bool is_inside_tree() const { return tree_ != nullptr; }

    // Adds a child at the end. When this node is in a live tree the child's entry hooks
    // run before this returns. Returns the child.
    Node* add_child(std::unique_ptr<Node> child);
    template <class T>
    T* add(std::unique_ptr<T> child) {
        T* raw = child.get();
        add_child(std::move(child));
        return raw;
    }
    template <class T, class... Args>
    T* emplace_child(Args&&... args) {
        return add(std::make_unique<T>(std::forward<Args>(args)...));
    }
    // Detaches a child at once (exit hooks run) and hands it back. Not from inside a frame
    // walk over the same parent: use queue_free there.
    std::unique_ptr<Node> remove_child(Node* child);
    void queue_free();
    bool is_queued_for_deletion() const { return queued_free_; }

    size_t child_count() const { return children_.size(); }
    Node* child(size_t i) const { return i < children_.size() ? children_[i].get() : nullptr; }
    const std::vector<std::unique_ptr<Node>>& children() const { return children_; }
    int index_in_parent() const;

    // Relative path lookup: "Shot/Main/Sun"; ".." goes up; an empty path is this node.
    Node* find(const std::string& path) const;
    template <class T>
    T* find_as(const std::string& path) const {
        return dynamic_cast<T*>(find(path));
    }
    Node* find_child_named(const std::string& name) const;
    std::string path_from_root() const;

    bool visible() const { return visible_; }
    void set_visible(bool v) { visible_ = v; }
    bool is_visible_in_tree() const;

    // Frame hook switch; nodes with the hook off are skipped by the walk (their children not).
    bool frame_enabled() const { return frame_enabled_; }
    void set_frame_enabled(bool on) { frame_enabled_ = on; }
    // An optional hook for nodes that are not subclassed, called after on_frame.
    std::function<void(Node&, double)> frame_fn;

    virtual void on_enter() {}
    virtual void on_exit() {}
    virtual void on_frame(double /*dt*/) {}
    virtual void on_input(InputEvent& /*ev*/) {}
    virtual void on_close_request() {}

  private:
    friend class SceneTree;
    void propagate_enter(SceneTree* tree);
    void propagate_exit();

    std::string name_;
    Node* parent_ = nullptr;
    SceneTree* tree_ = nullptr;
    std::vector<std::unique_ptr<Node>> children_;
    bool visible_ = true;
    bool frame_enabled_ = true;
    bool queued_free_ = false;
};

}  // namespace orv
