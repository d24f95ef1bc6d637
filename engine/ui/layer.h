// Overlay layers and the UI service that draws them and routes pointer input to them.
//
// A UiLayer is a scene-tree node, so whoever holds it in the tree owns it (the World owns
// its HUD and panels). While it is in a live tree it is registered with the UiServer,
// which gives every layer its own renderer overlay hook at the layer's draw order: layers
// draw in ascending order over the 3D view, and two layers of the same order draw in the
// order they joined the tree. Releasing a layer (queue_free) removes it with its controls.
//
//   auto* hud = world->emplace_child<UiLayer>(20, "Hud");
//   auto* l = hud->emplace_child<Label>("FPS --", 14);
//
// The App attaches the server to its renderer at start-up and detaches it before the GL
// context goes; without a renderer (headless runs, tests) layers lay out and take input
// but draw nothing.
//
// Input: the App hands every event to deliver_input(), real and injected alike. It updates
// the Input state, runs the tree's input handlers, then lets the controls have it (topmost
// layer first; see the pointer filter in control.h). No event is ever marked handled here.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <vector>

#include "engine/render/renderer.h"
#include "engine/ui/control.h"

namespace orv {

class SceneTree;

// Vertices for the overlay batcher: view pixels, atlas texture coordinates, colour.
struct UiVertex {
    float x, y, u, v;
    float r, g, b, a;
};

struct DrawList {
    std::vector<UiVertex> vertices;  // triangles, six vertices per quad
    // Layer pixels to view pixels (a layer that shrinks to fit, see UiLayer): quads are
    // scaled on the way in, and text is rasterised at the scaled size to stay sharp.
    float scale = 1.0f;

    void add_quad(float x0, float y0, float x1, float y1, float u0, float v0, float u1, float v1,
                  const Vec4& color);
    void add_rect(const Rect& r, const Vec4& color);  // solid, through the atlas' solid block
    void add_frame(const Rect& r, float width, const Vec4& color);  // border only
    size_t quad_count() const { return vertices.size() / 6; }
};

class UiLayer : public Node {
  public:
    static constexpr int DEFAULT_ORDER = 1;

    explicit UiLayer(int order = DEFAULT_ORDER, std::string name = "UiLayer");

    int order() const { return order_; }
    void set_order(int order);

    // Lays out every control for a view size (done before each draw and on each query).
    void layout(IVec2 view) const;
    IVec2 view_size() const;  // the tree's view size, 1280 x 720 outside a tree
    // Everything visible, in drawing order (parent before child).
    void build(DrawList& out, IVec2 view) const;

    // A layer whose controls need more room than the view has (a page laid out for a
    // landscape screen, shown on a small phone) can shrink them all alike until they fit.
    // Layout then works in view / scale() pixels (what Control::rect() reports), drawing
    // scales back up, and the controls get pointer positions divided by the scale.
    bool shrink_to_fit = false;
    // The layer hides the whole 3D view while it is in the tree (an opaque full-screen
    // screen): set before it enters. See SceneTree::view_covered.
    bool covers_view = false;
    float scale() const { return scale_; }  // of the last layout; 1 when everything fit
    Vec2 to_layer(Vec2 view_px) const { return view_px / scale_; }

  protected:
    void on_enter() override;
    void on_exit() override;

  private:
    friend class UiServer;
    int order_;
    mutable float scale_ = 1.0f;
    SceneTree* covering_ = nullptr;  // the tree it told it covers the view
    uint64_t joined_ = 0;            // when it joined the tree, for ties in draw order
};

class UiBatcher;

class UiServer {
  public:
    static UiServer& get();

    void attach(Renderer* renderer);  // registers every live layer with the renderer
    void detach();                    // drops the hooks and the GL objects (context current)
    Renderer* renderer() const { return renderer_; }

    // The layers in the tree, in drawing order.
    std::vector<UiLayer*> layers() const;

    // Pointer and touch events to the controls.
    void route(const InputEvent& ev);
    // The control that takes a press at p, or null.
    Control* control_at(Vec2 p) const;

    // Used by UiLayer and Control.
    void add(UiLayer* layer);
    void remove(UiLayer* layer);
    void reorder(UiLayer* layer);
    void forget(Control* c);

    int64_t draw_calls() const { return draw_calls_; }

  private:
    UiServer();
    ~UiServer();
    void hook(UiLayer* layer);
    void draw_layer(UiLayer& layer, OverlayFrame& frame);

    Renderer* renderer_ = nullptr;
    std::map<UiLayer*, int> hooks_;  // layer -> renderer hook id
    std::vector<UiLayer*> live_;
    std::map<int, std::vector<Control*>> holders_;  // pointer -> controls that took its press
    uint64_t next_join_ = 1;
    std::unique_ptr<UiBatcher> batcher_;
    DrawList scratch_;
    int64_t draw_calls_ = 0;
};

class SceneTree;
// The one way an input event reaches the game: Input state, tree handlers, then controls.
void deliver_input(SceneTree& tree, InputEvent& ev);

}  // namespace orv
