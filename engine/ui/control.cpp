/*
 * Sizes, places and draws the overlay controls and turns presses into button actions. Layout runs
 * from the parent down: place_at() stores a rectangle and calls place_children(), which places the
 * next level by anchors or, in a container, from the children's minimum sizes. Minimum sizes
 * travel the other way, from text and children up through content_min_size(). Drawing and hit
 * tests read laid_out, so a layout has to run before them. Text is drawn from a cache of quads
 * tied to the atlas generation.
 */
#include "engine/ui/control.h"

#include <algorithm>
#include <cmath>

#include "engine/scene/tree.h"
#include "engine/ui/layer.h"

namespace orv {

// Looks at direct children only; controls below a plain node are not found here, whereas
// place_anchored_children() does reach them.
std::vector<Control*> child_controls(const Node& n) {
    std::vector<Control*> out;
    for (const auto& ch : n.children())
        if (auto* c = dynamic_cast<Control*>(ch.get()); c && c->visible()) out.push_back(c);
    return out;
}

Control::Control(std::string name) : Node(std::move(name)) {}

Control::~Control() = default;

// Takes the control off the server's lists of pressed controls, so a later move or release is not
// looked up to a control that has left the tree.
void Control::on_exit() {
    UiServer::get().forget(this);
}

void Control::set_full_rect() {
    anchors = Vec4(0.0f, 0.0f, 1.0f, 1.0f);
    offsets = Vec4(0.0f);
}

void Control::set_anchor_point(Vec2 f, float before, float after) {
    anchors = Vec4(f.x, f.y, f.x, f.y);
    offsets = Vec4(before, before, after, after);
}

// Both corners land on the same point, so the anchored size is zero and place_by_anchors() raises
// it to the combined minimum.
void Control::set_position(Vec2 px) {
    anchors = Vec4(0.0f);
    offsets = Vec4(px.x, px.y, px.x, px.y);
}

UiLayer* Control::layer() const {
    for (Node* p = parent(); p; p = p->parent())
        if (auto* l = dynamic_cast<UiLayer*>(p)) return l;
    return nullptr;
}

// Lays out the whole layer on each call, so keep the result when it is needed several times. On a
// shrunk layer the rectangle is in the layer's enlarged pixels. Without a layer it is whatever was
// laid out last.
Rect Control::rect() const {
    if (UiLayer* l = layer()) l->layout(l->view_size());
    return laid_out;
}

Vec2 Control::combined_min_size() const {
    return glm::max(min_size, content_min_size());
}

void place_at(Control& c, const Rect& r) {
    // Stored first, because place_children() reads laid_out to place the next level.
    c.laid_out = r;
    c.place_children();
}

void place_by_anchors(Control& c, const Rect& p) {
    // In a 1280 x 720 view, anchors at (0.88, 0.72) with offsets -46 and 46 give corners (1080.4,
    // 472.4) and (1172.4, 564.4), 92 px apart; a minimum of 96 x 96 then moves only the second
    // corner.
    Vec2 lt = p.position + Vec2(c.anchors.x, c.anchors.y) * p.size + Vec2(c.offsets.x, c.offsets.y);
    Vec2 rb = p.position + Vec2(c.anchors.z, c.anchors.w) * p.size + Vec2(c.offsets.z, c.offsets.w);
    // Too small: grow towards the right and the bottom.
    Vec2 size = glm::max(rb - lt, c.combined_min_size());
    place_at(c, Rect{lt, size});
}

// Children that are not controls pass the rectangle on to the controls inside them.
static void place_anchored_children(const Node& n, const Rect& r) {
    for (const auto& ch : n.children()) {
        if (auto* c = dynamic_cast<Control*>(ch.get()))
            place_by_anchors(*c, r);
        else
            place_anchored_children(*ch, r);
    }
}

void Control::place_children() {
    place_anchored_children(*this, laid_out);
}

// ---- ColorRect, Panel ----

ColorRect::ColorRect(Vec4 c, std::string name) : Control(std::move(name)), color(c) {
    mouse_filter = MouseFilter::Stop;
}

void ColorRect::draw(DrawList& out, const Vec4& m) {
    out.add_rect(laid_out, color * m);
}

Panel::Panel(std::string name) : Control(std::move(name)) {
    set_full_rect();
    mouse_filter = MouseFilter::Stop;
}

void Panel::draw(DrawList& out, const Vec4& m) {
    out.add_rect(laid_out, color * m);
}

// ---- TextBlock ----

struct TextBlock::Cache {
    std::string text;
    int size = 0;
    Vec4 color{0.0f}, outline_color{0.0f};
    // A fresh cache matches no outline size of 0 or more, so the first draw builds the quads.
    int outline = -1;
    HAlign align = HAlign::Left;
    uint32_t generation = 0;
    std::vector<UiVertex> quads;  // relative to the block's top-left corner
};

// Measures at font_size whatever the layer's scale, so shrinking a layer does not change its
// layout. Fractions round up to whole pixels.
Vec2 TextBlock::size() const {
    if (text.empty()) return Vec2(0.0f);
    const TextLayout& t = TextSystem::get().layout(text, font_size);
    return Vec2(std::ceil(t.width), std::ceil(t.height()));
}

std::vector<UiVertex> TextBlock::build_quads(TextSystem& ts, HAlign h, int size,
                                             int outline) const {
    const TextLayout& t = ts.layout(text, size);
    DrawList tmp;
    const float inv = 1.0f / float(GlyphAtlas::SIZE);
    // Rounded up as in size(), so lines are aligned inside the same width that layout uses at full
    // scale.
    float block_w = std::ceil(t.width);
    // All outlines first, then all fills: an outline never cuts into a neighbour's join.
    for (int pass = 0; pass < 2; ++pass) {
        bool outline_pass = pass == 0;
        if (outline_pass && (outline <= 0 || outline_color.a <= 0.0f)) continue;
        for (size_t li = 0; li < t.lines.size(); ++li) {
            const TextLine& line = t.lines[li];
            float x0 = 0.0f;
            // A 60 px line in a 101 px block starts at round(20.5) = 21. Whole pixels keep the
            // glyph bitmaps sharp.
            if (h == HAlign::Center)
                x0 = std::round((block_w - line.width) * 0.5f);
            else if (h == HAlign::Right)
                x0 = block_w - line.width;
            float base = std::round(t.ascent + t.line_height * float(li));
            for (const PlacedGlyph& g : line.glyphs) {
                const GlyphImage* img =
                    ts.glyph(g.font, g.glyph_id, size, outline_pass ? outline : 0);
                // Blank glyphs such as spaces, and glyphs that could not be had, leave no quad;
                // the pen positions in the layout already hold their advance.
                if (!img || img->width == 0) continue;
                float gx = std::round(x0 + g.x) + float(img->left);
                float gy = base + std::round(g.y) + float(img->top);
                tmp.add_quad(gx, gy, gx + float(img->width), gy + float(img->height),
                             float(img->x) * inv, float(img->y) * inv,
                             float(img->x + img->width) * inv, float(img->y + img->height) * inv,
                             outline_pass ? outline_color : color);
            }
        }
    }
    // A member of a local is not moved implicitly; without std::move the vertices would be copied.
    return std::move(tmp.vertices);
}

void TextBlock::draw(DrawList& out, Vec2 top_left, const Rect& /*box*/, HAlign h,
                     const Vec4& modulate) {
    if (text.empty()) return;
    TextSystem& ts = TextSystem::get();
    // Copies of a TextBlock made after this share one cache. The comparison below still gives each
    // its own text, at the price of a rebuild when they differ.
    if (!cache_) cache_ = std::make_shared<Cache>();
    Cache& c = *cache_;
    // On a shrunk layer the text is shaped and rasterised at the size it shows at.
    int size = font_size;
    int outline = outline_size;
    if (out.scale != 1.0f) {
        // Font size 15 at scale 0.5 gives lround(7.5) = 8. The lower bound of 1 keeps tiny text,
        // and a requested outline, from vanishing.
        size = std::max(1, int(std::lround(float(font_size) * out.scale)));
        if (outline > 0) outline = std::max(1, int(std::lround(float(outline) * out.scale)));
        top_left = glm::round(top_left * out.scale);
    }
    // Rasterising can fill the atlas, which then starts over and leaves the quads made so far
    // pointing at glyphs that are gone: build them again in the fresh atlas (once; a text
    // too large for a whole atlas keeps what fits).
    for (int attempt = 0;
         attempt < 2 && (c.text != text || c.size != size || c.color != color ||
                         c.outline_color != outline_color || c.outline != outline || c.align != h ||
                         c.generation != ts.atlas().generation());
         ++attempt) {
        // Read before building: if rasterising clears the atlas, the stored number is already out
        // of date and the loop condition asks for the second attempt.
        uint32_t generation = ts.atlas().generation();
        c.quads = build_quads(ts, h, size, outline);
        c.text = text;
        c.size = size;
        c.color = color;
        c.outline_color = outline_color;
        c.outline = outline;
        c.align = h;
        c.generation = generation;
    }
    out.vertices.reserve(out.vertices.size() + c.quads.size());
    // Position and modulate are applied to copies and are not part of the cache key, so moving or
    // fading a text needs no rebuild. The vertices are already in view pixels and bypass
    // add_quad(), which would scale them again.
    for (UiVertex v : c.quads) {
        v.x += top_left.x;
        v.y += top_left.y;
        v.r *= modulate.r;
        v.g *= modulate.g;
        v.b *= modulate.b;
        v.a *= modulate.a;
        out.vertices.push_back(v);
    }
}

// ---- Label ----

Label::Label(std::string t, int size, std::string name) : Control(std::move(name)) {
    text.text = std::move(t);
    text.font_size = size;
}

// With fill set the text asks for no room, so only min_size can enlarge the anchored rectangle.
Vec2 Label::content_min_size() const {
    return fill ? Vec2(0.0f) : text.size();
}

// Aligns the block inside the rectangle; h_align goes on to the text as well, to align shorter
// lines inside the block. A centred text 160 px wide in a 100 px rectangle starts at -30 and
// overflows both sides equally.
void Label::draw(DrawList& out, const Vec4& m) {
    Vec2 ts = text.size();
    Vec2 at = laid_out.position;
    if (h_align == HAlign::Center)
        at.x += std::round((laid_out.size.x - ts.x) * 0.5f);
    else if (h_align == HAlign::Right)
        at.x += laid_out.size.x - ts.x;
    if (v_align == VAlign::Center)
        at.y += std::round((laid_out.size.y - ts.y) * 0.5f);
    else if (v_align == VAlign::Bottom)
        at.y += laid_out.size.y - ts.y;
    text.draw(out, at, laid_out, h_align, m);
}

// ---- Button ----

Button::Button(std::string t, int size, std::string name) : Control(std::move(name)) {
    text.text = std::move(t);
    text.font_size = size;
    text.color = TEXT_COLOR;
    mouse_filter = MouseFilter::Stop;
}

void Button::press() {
    // Counted before the action runs, so on_pressed sees the new count; it rises even when no
    // action is set.
    ++press_count;
    if (on_pressed) on_pressed();
}

Vec2 Button::content_min_size() const {
    return text.size() + 2.0f * padding;
}

void Button::draw(DrawList& out, const Vec4& m) {
    out.add_rect(laid_out, (is_held() ? BG_PRESSED : BG_COLOR) * m);
    out.add_frame(laid_out, 1.0f, BORDER_COLOR * m);
    Vec2 ts = text.size();
    Vec2 at = laid_out.position + glm::round((laid_out.size - ts) * 0.5f);
    text.draw(out, at, laid_out, HAlign::Center, m);
}

void Button::gui_input(const InputEvent& ev, int pointer) {
    // The mouse arrives as pointer -1 whichever button it was, so other buttons must be dropped
    // here or they would disturb held_. TouchPress covers finger down and finger up alike.
    bool is_press_event =
        (ev.type == InputType::PointerButton && ev.button == 1) || ev.type == InputType::TouchPress;
    if (!is_press_event) return;
    if (ev.pressed) {
        held_.insert(pointer);
        return;
    }
    // A release counts as a press only over the button, from a pointer that went down on it.
    if (held_.erase(pointer) && laid_out.contains(ev.position) && is_visible_in_tree()) press();
}

// ---- containers ----

MarginContainer::MarginContainer(std::string name) : Control(std::move(name)) {}

// Children share one inner rectangle, so the largest width and the largest height count, not the
// sum. Without children only the margins remain.
Vec2 MarginContainer::content_min_size() const {
    Vec2 m(0.0f);
    for (Control* c : child_controls(*this)) m = glm::max(m, c->combined_min_size());
    return m + Vec2(margins.x + margins.z, margins.y + margins.w);
}

void MarginContainer::place_children() {
    // A 100 x 40 rectangle with margins of 8 leaves 84 x 24. Margins larger than the rectangle
    // leave zero, not a negative size.
    Rect inner{
        laid_out.position + Vec2(margins.x, margins.y),
        glm::max(laid_out.size - Vec2(margins.x + margins.z, margins.y + margins.w), Vec2(0.0f))};
    for (Control* c : child_controls(*this))
        place_at(*c, Rect{inner.position, glm::max(inner.size, c->combined_min_size())});
}

BoxContainer::BoxContainer(bool v, std::string name) : Control(std::move(name)), vertical(v) {}

Vec2 BoxContainer::content_min_size() const {
    Vec2 m(0.0f);
    int n = 0;
    for (Control* c : child_controls(*this)) {
        Vec2 cm = c->combined_min_size();
        if (vertical) {
            m.y += cm.y;
            m.x = std::max(m.x, cm.x);
        } else {
            m.x += cm.x;
            m.y = std::max(m.y, cm.y);
        }
        ++n;
    }
    // Gaps lie between children only: a vertical box with 50 x 20 and 80 x 30 children, 4 apart,
    // needs 80 x 54.
    if (n > 1) (vertical ? m.y : m.x) += separation * float(n - 1);
    return m;
}

// Room left over along the axis stays empty after the last child; across it, a child wider or
// taller than the container keeps its minimum and sticks out.
void BoxContainer::place_children() {
    Vec2 pen = laid_out.position;
    for (Control* c : child_controls(*this)) {
        Vec2 cm = c->combined_min_size();
        if (vertical) {
            place_at(*c, Rect{pen, Vec2(std::max(laid_out.size.x, cm.x), cm.y)});
            pen.y += cm.y + separation;
        } else {
            place_at(*c, Rect{pen, Vec2(cm.x, std::max(laid_out.size.y, cm.y))});
            pen.x += cm.x + separation;
        }
    }
}

}  // namespace orv
