/*
 * Turns control trees into triangles and sends pointer events back to the controls. For each frame
 * the renderer calls a layer's hook, which lays the layer out, fills a shared scratch DrawList and
 * hands it to the batcher. UiServer keeps the list of live layers, their hooks and which controls
 * each pointer went down on. Input uses the same layout and the reverse of the drawing order, so
 * the control on top gets a press first. Layers join and leave through on_enter() and on_exit().
 */
#include "engine/ui/layer.h"

#include <algorithm>

#include "engine/input/input.h"
#include "engine/scene/tree.h"
#include "engine/ui/batcher.h"

namespace orv {

// ---- DrawList ----

void DrawList::add_quad(float x0, float y0, float x1, float y1, float u0, float v0, float u1,
                        float v1, const Vec4& c) {
    // Invisible quads cost no vertices, so a fully transparent layer can end up with an empty list
    // and no draw call.
    if (c.a <= 0.0f) return;
    if (scale != 1.0f) {
        x0 *= scale;
        y0 *= scale;
        x1 *= scale;
        y1 *= scale;
    }
    UiVertex a{x0, y0, u0, v0, c.r, c.g, c.b, c.a};
    UiVertex b{x1, y0, u1, v0, c.r, c.g, c.b, c.a};
    UiVertex d{x0, y1, u0, v1, c.r, c.g, c.b, c.a};
    UiVertex e{x1, y1, u1, v1, c.r, c.g, c.b, c.a};
    // Two triangles that share the top-right to bottom-left edge, six vertices per quad with no
    // index buffer.
    vertices.insert(vertices.end(), {a, b, d, b, e, d});
}

void DrawList::add_rect(const Rect& r, const Vec4& c) {
    // The middle of the atlas' solid block: full coverage whatever the filtering.
    const float t = 1.0f / float(GlyphAtlas::SIZE);
    Vec2 e = r.end();
    add_quad(r.position.x, r.position.y, e.x, e.y, t, t, t, t, c);
}

void DrawList::add_frame(const Rect& r, float w, const Vec4& c) {
    // Borders keep their width in view pixels on a shrunk layer: a thinner line could fall
    // between pixel centres and vanish.
    w /= scale;
    Vec2 p = r.position, s = r.size;
    add_rect({p, {s.x, w}}, c);
    add_rect({{p.x, p.y + s.y - w}, {s.x, w}}, c);
    // The side bars fit between the top and bottom ones; overlapping corners would blend a
    // translucent colour twice.
    add_rect({{p.x, p.y + w}, {w, s.y - 2 * w}}, c);
    add_rect({{p.x + s.x - w, p.y + w}, {w, s.y - 2 * w}}, c);
}

// ---- UiLayer ----

UiLayer::UiLayer(int order, std::string name) : Node(std::move(name)), order_(order) {}

void UiLayer::set_order(int order) {
    // Reordering joins the layer anew and would put it on top of others with the same order, so an
    // unchanged order must do nothing.
    if (order == order_) return;
    order_ = order;
    if (is_inside_tree()) UiServer::get().reorder(this);
}

IVec2 UiLayer::view_size() const {
    return tree() ? tree()->view_size() : IVec2(1280, 720);
}

// Stops at the first control on each branch, since place_by_anchors() lays out everything below
// it.
static void layout_under(const Node& n, const Rect& view) {
    for (const auto& ch : n.children()) {
        if (auto* c = dynamic_cast<Control*>(ch.get()))
            place_by_anchors(*c, view);
        else
            layout_under(*ch, view);
    }
}

// Far corner of everything visible that is laid out under n.
static void extent_under(const Node& n, Vec2& far) {
    for (const auto& ch : n.children()) {
        if (!ch->visible()) continue;
        if (auto* c = dynamic_cast<Control*>(ch.get())) far = glm::max(far, c->laid_out.end());
        // Goes on below controls too, because a child can stick out of its parent.
        extent_under(*ch, far);
    }
}

void UiLayer::layout(IVec2 view) const {
    Vec2 v(view);
    layout_under(*this, Rect{Vec2(0.0f), v});
    // Reset before the early returns, so a layer that fits again loses its old scale.
    scale_ = 1.0f;
    if (!shrink_to_fit || view.x <= 0 || view.y <= 0) return;
    Vec2 far = v;
    extent_under(*this, far);
    // A 640 x 360 view with content reaching (800, 400) gives min(0.8, 0.9) = 0.8 and a second
    // layout in 800 x 450. As far starts at the view size, which is positive here, the division is
    // sound and s is at most 1.
    float s = std::min(v.x / far.x, v.y / far.y);
    if (s >= 1.0f) return;
    // Controls sized by their content come out the same at any view size, so one layout
    // in the enlarged view fits exactly.
    scale_ = s;
    layout_under(*this, Rect{Vec2(0.0f), v / s});
}

// A parent draws before its children and earlier siblings before later ones, so later ones lie on
// top. Modulate multiplies down the tree; plain nodes pass it on unchanged.
static void build_under(const Node& n, DrawList& out, const Vec4& modulate) {
    for (const auto& ch : n.children()) {
        if (!ch->visible()) continue;
        Vec4 m = modulate;
        if (auto* c = dynamic_cast<Control*>(ch.get())) {
            m = modulate * c->modulate;
            c->draw(out, m);
        }
        build_under(*ch, out, m);
    }
}

void UiLayer::build(DrawList& out, IVec2 view) const {
    layout(view);
    if (!visible()) return;
    // The list belongs to the caller, so its scale is put back after this layer.
    float was = out.scale;
    out.scale = scale_;
    build_under(*this, out, Vec4(1.0f));
    out.scale = was;
}

void UiLayer::on_enter() {
    UiServer::get().add(this);
    if (covers_view && tree() && !covering_) {
        // Remembers the tree that was told, so on_exit() takes the cover back from that same tree,
        // and only if it was given, even if covers_view has changed since.
        covering_ = tree();
        covering_->cover_view(true);
    }
}

void UiLayer::on_exit() {
    UiServer::get().remove(this);
    if (covering_) covering_->cover_view(false);
    covering_ = nullptr;
}

// ---- UiServer ----

UiServer& UiServer::get() {
    static UiServer server;
    return server;
}

UiServer::UiServer() = default;

UiServer::~UiServer() {
    // At process exit the GL context is long gone: leave the GL objects alone.
    if (batcher_) batcher_->abandon();
}

void UiServer::hook(UiLayer* layer) {
    if (!renderer_) return;
    // The order is handed over at registration and the callback holds a bare layer pointer; a new
    // order therefore needs a new hook, and the hook must go before the layer does.
    hooks_[layer] = renderer_->add_overlay_hook(
        layer->order_, [this, layer](OverlayFrame& f) { draw_layer(*layer, f); });
}

void UiServer::attach(Renderer* renderer) {
    if (renderer_ == renderer) return;
    detach();
    renderer_ = renderer;
    for (UiLayer* l : live_) hook(l);  // live_ is in joining order
}

// Needs the GL context current, as the batcher deletes its objects. live_ is kept, so a later
// attach() hooks the same layers again.
void UiServer::detach() {
    if (renderer_)
        for (auto& [layer, id] : hooks_) renderer_->remove_overlay_hook(id);
    hooks_.clear();
    if (batcher_) batcher_->destroy();
    batcher_.reset();
    renderer_ = nullptr;
}

void UiServer::add(UiLayer* layer) {
    // A growing number breaks ties between equal orders: the layer that joined last is drawn last.
    layer->joined_ = next_join_++;
    live_.push_back(layer);
    hook(layer);
}

void UiServer::remove(UiLayer* layer) {
    live_.erase(std::remove(live_.begin(), live_.end(), layer), live_.end());
    auto it = hooks_.find(layer);
    if (it != hooks_.end()) {
        if (renderer_) renderer_->remove_overlay_hook(it->second);
        hooks_.erase(it);
    }
}

void UiServer::reorder(UiLayer* layer) {
    remove(layer);
    add(layer);
}

// Several pointers can hold the same control, so every list is searched; emptied entries are
// dropped.
void UiServer::forget(Control* c) {
    for (auto it = holders_.begin(); it != holders_.end();) {
        auto& v = it->second;
        v.erase(std::remove(v.begin(), v.end(), c), v.end());
        it = v.empty() ? holders_.erase(it) : std::next(it);
    }
}

std::vector<UiLayer*> UiServer::layers() const {
    std::vector<UiLayer*> out = live_;
    std::stable_sort(out.begin(), out.end(), [](const UiLayer* a, const UiLayer* b) {
        return a->order_ != b->order_ ? a->order_ < b->order_ : a->joined_ < b->joined_;
    });
    return out;
}

void UiServer::draw_layer(UiLayer& layer, OverlayFrame& frame) {
    scratch_.vertices.clear();
    // Must come before the batcher call: building can rasterise new glyphs into the atlas that the
    // batcher is given.
    layer.build(scratch_, frame.view_size);
    if (scratch_.vertices.empty()) return;
    if (!batcher_) batcher_ = std::make_unique<UiBatcher>();
    if (batcher_->draw(scratch_, frame.view_size, TextSystem::get().atlas())) {
        ++draw_calls_;
        frame.counters.add_draw(int64_t(scratch_.vertices.size() / 3), 1);
    }
}

// Visible controls of a subtree in drawing order.
static void collect(const Node& n, std::vector<Control*>& out) {
    for (const auto& ch : n.children()) {
        if (!ch->visible()) continue;
        if (auto* c = dynamic_cast<Control*>(ch.get())) out.push_back(c);
        collect(*ch, out);
    }
}

// The event as a control sees it: positions in its layer's pixels.
static InputEvent in_layer(const InputEvent& ev, const Control& c) {
    UiLayer* l = c.layer();
    if (!l || l->scale() == 1.0f) return ev;
    InputEvent e = ev;
    e.position = l->to_layer(ev.position);
    e.relative = l->to_layer(ev.relative);
    return e;
}

// Controls that take a press at p (view pixels), topmost first, up to and including the first Stop.
static std::vector<Control*> takers_at(const std::vector<UiLayer*>& drawn, Vec2 p) {
    std::vector<Control*> out;
    // Layers come in drawing order and collect() puts parents before children, so both are walked
    // backwards. A Stop ends the search for the layers beneath as well.
    for (auto l = drawn.rbegin(); l != drawn.rend(); ++l) {
        if (!(*l)->visible()) continue;
        (*l)->layout((*l)->view_size());
        std::vector<Control*> cs;
        collect(**l, cs);
        for (auto c = cs.rbegin(); c != cs.rend(); ++c) {
            if ((*c)->mouse_filter == MouseFilter::Ignore ||
                !(*c)->laid_out.contains((*l)->to_layer(p)))
                continue;
            out.push_back(*c);
            if ((*c)->mouse_filter == MouseFilter::Stop) return out;
        }
    }
    return out;
}

Control* UiServer::control_at(Vec2 p) const {
    std::vector<Control*> t = takers_at(layers(), p);
    return t.empty() ? nullptr : t.front();
}

void UiServer::route(const InputEvent& ev) {
    int pointer = 0;
    bool motion = false;
    switch (ev.type) {
        case InputType::PointerButton:
            // Button 1 becomes -1001, button 2 -1002; motion uses -1001, so drags go to what the
            // first button holds.
            pointer = -1000 - ev.button;  // each mouse button is its own pointer
            break;
        case InputType::TouchPress:
            pointer = ev.finger;
            break;
        case InputType::PointerMotion:
            motion = true;
            pointer = -1001;
            break;
        case InputType::TouchDrag:
            motion = true;
            pointer = ev.finger;
            break;
        default:
            return;
    }
    // Controls see the mouse as pointer -1 and fingers by their index.
    int seen_as = pointer <= -1000 ? -1 : pointer;
    if (motion || !ev.pressed) {
        // Moves and releases go to the controls that took the press, wherever the pointer is now.
        // Without a press nothing is delivered, so controls get no hover events.
        auto it = holders_.find(pointer);
        if (it == holders_.end()) return;
        // A copy, because the entry is erased before the calls and a handler can change holders_
        // through forget().
        std::vector<Control*> to = it->second;
        if (!motion) holders_.erase(it);
        for (Control* c : to) c->gui_input(in_layer(ev, *c), seen_as);
        return;
    }
    std::vector<Control*> to = takers_at(layers(), ev.position);
    if (to.empty()) return;
    // Stored before the handlers run, so a control that leaves the tree during its own press is
    // taken off the list again.
    holders_[pointer] = to;
    for (Control* c : to) c->gui_input(in_layer(ev, *c), seen_as);
}

void deliver_input(SceneTree& tree, InputEvent& ev) {
    Input::get().note(ev);
    tree.dispatch_input(ev);
    // Controls get the event whatever the handlers did with it: nothing is consumed.
    UiServer::get().route(ev);
}

}  // namespace orv
