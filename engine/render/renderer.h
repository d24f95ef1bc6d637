// The renderer contract: who draws a SceneTree. The frame loop owns one Renderer, calls
// init() once with the view size, draw() once per frame, read_pixels() to capture the frame
// just drawn (before it is shown) and stats() to publish the counters to the tree.
//
// Backends:  NullRenderer (null_renderer.h)  draws nothing; headless runs and tests
//            GlRenderer   (gl_renderer.h)    GLES 3.0 / desktop GL 3.3 core via libepoxy
//
// Overlays (the 2D layers) plug in as hooks drawn after the 3D scene in ascending order;
// equal orders keep their insertion order. Render scale, multisampling and the shadow atlas
// are process-wide (render_settings.h); settings() and set_settings() reach them.
#pragma once

#include <cstdint>
#include <functional>
#include <vector>

#include "engine/core/math.h"
#include "engine/render/counters.h"
#include "engine/render/image.h"
#include "engine/render/render_settings.h"
#include "engine/scene/tree.h"

namespace orv {

// What an overlay hook is handed while the frame is being drawn.
struct OverlayFrame {
    SceneTree& tree;
    IVec2 view_size;
    FrameCounters& counters;  // overlays add their own draw calls
};
using OverlayHook = std::function<void(OverlayFrame&)>;

class Renderer {
  public:
    virtual ~Renderer() = default;

    virtual const char* backend_name() const = 0;
    virtual bool init(IVec2 view_size) = 0;  // false when the backend is unusable
    virtual void resize(IVec2 view_size) { view_size_ = view_size; }
    virtual void draw(SceneTree& tree) = 0;    // 3D scene, then overlay hooks
    virtual bool read_pixels(Image& out) = 0;  // last drawn frame, RGBA8, top row first

    IVec2 view_size() const { return view_size_; }
    void stats(RenderStats& out) const { counters_.fill(out); }  // counters of the last frame
    const FrameCounters& counters() const { return counters_; }

    void set_settings(const RenderSettings& s) { render_settings() = s; }
    const RenderSettings& settings() const { return render_settings(); }
    float render_scale() const { return render_settings().effective_scale(); }
    int msaa_samples() const { return render_settings().effective_samples(); }

    int add_overlay_hook(int order, OverlayHook hook);  // returns an id for removal
    bool remove_overlay_hook(int id);
    size_t overlay_hook_count() const { return overlays_.size(); }

  protected:
    void draw_overlays(SceneTree& tree);  // backends call this after the 3D scene

    IVec2 view_size_{0, 0};
    FrameCounters counters_;

  private:
    struct Overlay {
        int id;
        int order;
        OverlayHook hook;
    };
    std::vector<Overlay> overlays_;
    int next_overlay_id_ = 1;
};

}  // namespace orv
