// The live scene tree: owns the root node, walks per-frame hooks in tree order, delivers
// input, deletes queued nodes at the end of the frame, counts processed frames and carries
// the process services nodes ask for (quit, the view size, the current camera, frame-drawn
// listeners, screen capture, renderer counters). Destroying the tree runs every exit hook.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "engine/core/math.h"
#include "engine/scene/node.h"

namespace orv {

class Camera;

// Renderer counters of the last drawn frame.
struct RenderStats {
    double fps = 0.0;
    int64_t draw_calls = 0;
    int64_t objects = 0;
    int64_t primitives = 0;
    int64_t frames_drawn = 0;
    int64_t shadow_draw_calls = 0;  // of draw_calls, those of the shadow passes
    double cpu_ms = 0.0;            // the renderer's CPU time for the frame
    // Programs the frame, drawn beneath a cover, had no time left to build: a later frame
    // builds them. While there are any, the view is not ready to be shown.
    int64_t builds_deferred = 0;
    int64_t programs_built = 0;  // surface programs the frame built
};

class SceneTree {
  public:
    SceneTree();
    ~SceneTree();
    SceneTree(const SceneTree&) = delete;
    SceneTree& operator=(const SceneTree&) = delete;

    Node* root() const { return root_.get(); }
    // Installs the root; its entry hooks run at once. Returns the root.
    Node* set_root(std::unique_ptr<Node> root);
    // Tears the tree down now (exit hooks, then destruction).
    void clear();

    // One frame: hooks in tree order with dt, then queued deletions; counts the frame.
    void process_frame(double dt);
    void dispatch_input(InputEvent& ev);
    void notify_close_request();
    void flush_deletions();

    uint64_t frames_processed() const { return frames_processed_; }
    double running_time() const { return time_; }

    void quit(int exit_code = 0);
    bool quit_requested() const { return quit_requested_; }
    int exit_code() const { return exit_code_; }

    Camera* current_camera() const { return current_camera_; }
    void set_current_camera(Camera* cam) { current_camera_ = cam; }

    // Size of the 2D view in pixels (also in headless runs).
    IVec2 view_size() const { return view_size_; }
    void set_view_size(IVec2 s) { view_size_ = s; }
    // Size of the window in screen coordinates (the view size when there is no window);
    // kept by the frame loop. View pixels per window unit: view_size / window_size.
    IVec2 window_size() const { return window_size_.x > 0 ? window_size_ : view_size_; }
    void set_window_size(IVec2 s) { window_size_ = s; }
    // Asks the platform for a new window size; the view follows once the platform reports
    // the change. Unset without a window.
    std::function<bool(IVec2 size)> resize_window;

    // Called by the frame loop once the frame has been drawn (before it is shown).
    // A listener returning false is removed.
    void add_frame_drawn_listener(std::function<bool()> fn);
    void notify_frame_drawn();

    // Screen capture of the last drawn frame to a PNG file; set by the frame loop.
    std::function<bool(const std::string& path)> capture_png;
    bool save_screenshot(const std::string& path) const {
        return capture_png ? capture_png(path) : false;
    }

    RenderStats& stats() { return stats_; }
    const RenderStats& stats() const { return stats_; }

    bool headless = false;

    // Overlays that hide the whole 3D view (a loading screen) count themselves in while they
    // are in the tree. The renderer then only gets the view's programs and GPU copies ready
    // instead of shading pixels nobody sees.
    void cover_view(bool on) { view_covers_ += on ? 1 : -1; }
    bool view_covered() const { return view_covers_ > 0; }

    // Used by Node.
    void queue_delete(Node* n);
    void forget(Node* n);

  private:
    void walk(Node* n, double dt);
    void walk_input(Node* n, InputEvent& ev);
    void walk_close(Node* n);

    std::unique_ptr<Node> root_;
    std::vector<Node*> delete_queue_;
    std::vector<std::function<bool()>> frame_drawn_;
    uint64_t frames_processed_ = 0;
    double time_ = 0.0;
    bool quit_requested_ = false;
    int exit_code_ = 0;
    Camera* current_camera_ = nullptr;
    IVec2 view_size_{1280, 720};
    IVec2 window_size_{0, 0};
    int view_covers_ = 0;
    RenderStats stats_;
};

}  // namespace orv
