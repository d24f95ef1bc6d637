// 2D controls for the overlays. Controls are scene-tree nodes under a UiLayer (layer.h);
// their rectangles follow the view size and are worked out whenever they are asked for or
// drawn, so there is nothing to invalidate by hand.
//
// Placement of a control that is not inside a container: each edge sits at its anchor (a
// fraction of the parent's rectangle, the view for a layer's own controls) plus its pixel
// offset; a rectangle smaller than the control's minimum size grows to the right and
// downwards. Containers (MarginContainer, VBox, HBox) place their children instead and
// ignore the children's anchors. Hidden controls take no room in a container.
//
//   auto* b = layer->emplace_child<Button>("▲", 40);
//   b->set_anchor_point({0.88f, 0.72f}, -46, 46);   // 92 px around the point ...
//   b->min_size = {96, 96};                         // ... grown to 96 px right and down
//   b->on_pressed = [&] { ... };
//
// Pointer filter: Stop takes a press over the control and hides it from controls beneath;
// Pass takes it and lets controls beneath have it too; Ignore never takes it. The game's
// own input handlers see every event whatever the filter says: controls never consume.
// There is no keyboard focus: no control ever takes it.
#pragma once

#include <cstdint>
#include <functional>
#include <set>
#include <string>
#include <vector>

#include "engine/core/math.h"
#include "engine/scene/node.h"
#include "engine/ui/text.h"

namespace orv {

class UiLayer;
struct DrawList;

// A screen rectangle in view pixels; contains its left and top edges, not its right and
// bottom ones.
struct Rect {
    Vec2 position{0.0f};
    Vec2 size{0.0f};

    Vec2 end() const { return position + size; }
    bool contains(Vec2 p) const {
        return p.x >= position.x && p.y >= position.y && p.x < position.x + size.x &&
               p.y < position.y + size.y;
    }
    Rect grown(float by) const { return {position - Vec2(by), size + Vec2(2.0f * by)}; }
    bool operator==(const Rect& o) const { return position == o.position && size == o.size; }
};

enum class MouseFilter { Stop, Pass, Ignore };
enum class HAlign { Left, Center, Right };
enum class VAlign { Top, Center, Bottom };

class Control : public Node {
  public:
    explicit Control(std::string name = "Control");
    ~Control() override;

    // Edges as (left, top, right, bottom).
    Vec4 anchors{0.0f};
    Vec4 offsets{0.0f};
    Vec2 min_size{0.0f};
    MouseFilter mouse_filter = MouseFilter::Ignore;
    Vec4 modulate{1.0f};  // multiplies the colours of this control and everything in it

    void set_full_rect();  // anchors 0, 0, 1, 1 and no offsets: fills the parent
    // Anchors all four edges at one point (fractions of the parent) with pixel edges
    // before and after it: (0.93, 0.03), -22, 22 is a 44 px square centred there.
    void set_anchor_point(Vec2 fraction, float before, float after);
    // Top-left corner at a pixel position of the parent, sized by the minimum size.
    void set_position(Vec2 px);

    // Rectangle on screen, laid out for the current view size.
    Rect rect() const;
    // The larger of min_size and what the content needs.
    Vec2 combined_min_size() const;

    UiLayer* layer() const;  // the layer it is drawn on, null when it is on none

    // Hooks for the layer and the input router.
    virtual Vec2 content_min_size() const { return Vec2(0.0f); }
    virtual void place_children();  // default: anchors inside this control's rectangle
    virtual void draw(DrawList& /*out*/, const Vec4& /*modulate*/) {}
    virtual void gui_input(const InputEvent& /*ev*/, int /*pointer*/) {}

    // Set by the layout; read through rect().
    Rect laid_out;

  protected:
    void on_exit() override;
};

// Places c by its anchors inside parent and lays out what it holds.
void place_by_anchors(Control& c, const Rect& parent);
// Lays out c at exactly r (containers use this for their children).
void place_at(Control& c, const Rect& r);

class ColorRect : public Control {
  public:
    explicit ColorRect(Vec4 color = Vec4(1.0f), std::string name = "ColorRect");
    Vec4 color;
    void draw(DrawList& out, const Vec4& modulate) override;
};

// A run of text drawn at one place: caches its quads so an unchanged text is redrawn by
// copying them.
class TextBlock {
  public:
    std::string text;
    int font_size = 16;
    Vec4 color{1.0f};
    Vec4 outline_color{0.0f, 0.0f, 0.0f, 1.0f};
    int outline_size = 0;  // pixels; 0 = no outline

    Vec2 size() const;  // width of the widest line, height of all lines
    void draw(DrawList& out, Vec2 top_left, const Rect& box, HAlign h, const Vec4& modulate);

  private:
    struct Cache;
    std::vector<struct UiVertex> build_quads(TextSystem& ts, HAlign h, int size, int outline) const;
    std::shared_ptr<Cache> cache_;
};

class Label : public Control {
  public:
    explicit Label(std::string text = "", int font_size = 16, std::string name = "Label");

    TextBlock text;  // text.text, text.font_size, text.color, text.outline_*
    HAlign h_align = HAlign::Left;
    VAlign v_align = VAlign::Top;
    // A label sizes itself to its text; with fill set it keeps the rectangle its anchors
    // give (the text is then aligned inside it and may overflow it).
    bool fill = false;

    void set_text(const std::string& t) { text.text = t; }
    const std::string& get_text() const { return text.text; }

    Vec2 content_min_size() const override;
    void draw(DrawList& out, const Vec4& modulate) override;
};

// A push button: background, centred text, an action when it is pressed. A press is a
// pointer or touch that goes down and comes up over the button; press() runs the very same
// action from code.
class Button : public Control {
  public:
    static constexpr float PAD_X = 10.0f;
    static constexpr float PAD_Y = 5.0f;
    static constexpr Vec4 BG_COLOR{0.16f, 0.18f, 0.23f, 0.86f};
    static constexpr Vec4 BG_PRESSED{0.30f, 0.34f, 0.42f, 0.92f};
    static constexpr Vec4 BORDER_COLOR{0.55f, 0.60f, 0.70f, 0.9f};
    static constexpr Vec4 TEXT_COLOR{0.94f, 0.95f, 0.97f, 1.0f};

    explicit Button(std::string text = "", int font_size = 16, std::string name = "Button");

    TextBlock text;
    Vec2 padding{PAD_X, PAD_Y};  // around the text, each side; small buttons take less
    std::function<void()> on_pressed;
    int press_count = 0;  // how often the action ran

    void set_text(const std::string& t) { text.text = t; }
    void press();  // the action, exactly as a click runs it
    bool is_held() const { return !held_.empty(); }

    Vec2 content_min_size() const override;
    void draw(DrawList& out, const Vec4& modulate) override;
    void gui_input(const InputEvent& ev, int pointer) override;

  private:
    std::set<int> held_;  // pointers (touch index, -1 the mouse) that went down on it
};

// A full-size background; holds other controls.
class Panel : public Control {
  public:
    static constexpr Vec4 BG_COLOR{0.06f, 0.07f, 0.10f, 0.94f};
    explicit Panel(std::string name = "Panel");
    Vec4 color = BG_COLOR;
    void draw(DrawList& out, const Vec4& modulate) override;
};

// Insets its children by fixed margins; every child fills the inner rectangle.
class MarginContainer : public Control {
  public:
    explicit MarginContainer(std::string name = "MarginContainer");
    Vec4 margins{0.0f};  // left, top, right, bottom
    Vec2 content_min_size() const override;
    void place_children() override;
};

// Stacks visible children at their minimum sizes along one axis, `separation` apart; across
// that axis they fill the container.
class BoxContainer : public Control {
  public:
    BoxContainer(bool vertical, std::string name);
    bool vertical;
    float separation = 4.0f;
    Vec2 content_min_size() const override;
    void place_children() override;
};

class VBox : public BoxContainer {
  public:
    explicit VBox(std::string name = "VBox") : BoxContainer(true, std::move(name)) {}
};

class HBox : public BoxContainer {
  public:
    explicit HBox(std::string name = "HBox") : BoxContainer(false, std::move(name)) {}
};

// The visible child controls of a node, in tree order.
std::vector<Control*> child_controls(const Node& n);

}  // namespace orv
