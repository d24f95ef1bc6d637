// The four on-screen driving buttons and the World's input handler. The buttons take no
// input themselves: the handler hit-tests every touch and left-button press against zones
// around them and sets the control flags the driver-input merge reads each frame.
#include <algorithm>
#include <array>

#include "engine/input/input.h"
#include "engine/ui/layer.h"
#include "game/touch_controls.h"
#include "game/world.h"

namespace orv {

namespace {

constexpr int POINTER_LEFT = 1;
constexpr int MOUSE_FINGER = -1;  // the mouse's left button holds controls like a finger
constexpr int BUTTON_FONT = 40;
constexpr float BUTTON_BEFORE = 46.0f;  // anchored edges around the anchor point, px
constexpr float BUTTON_AFTER = 46.0f;
constexpr float BUTTON_SIZE = 96.0f;  // minimum size: grows the button right and down
constexpr float ZONE_MARGIN = 12.0f;  // the zone is the button grown on every side
constexpr float TINT_ON = 1.0f;
constexpr float TINT_OFF = 0.72f;

struct TouchButtonDef {
    const char* prop;
    const char* glyph;
    Vec2 anchor;  // fractions of the view width and height
};

// Creation order, which is also the order the hit test tries them in: where zones overlap,
// the earlier control wins (touch_button_shifts keeps them apart in narrow views).
constexpr std::array<TouchButtonDef, 4> TOUCH_BUTTONS{{
    {"touch_left", "◀", {0.1f, 0.86f}},
    {"touch_right", "▶", {0.25f, 0.86f}},
    {"touch_up", "▲", {0.88f, 0.72f}},
    {"touch_down", "▼", {0.88f, 0.92f}},
}};

constexpr float SCREEN_EDGE = 4.0f;  // px kept between a button and the view's edges

}  // namespace

std::array<Vec2, 4> touch_button_shifts(Vec2 view) {
    // Where the anchors put each button's top-left corner; every button is 96 px square.
    std::array<Vec2, 4> at{}, shift{};
    for (size_t i = 0; i < TOUCH_BUTTONS.size(); ++i)
        at[i] = TOUCH_BUTTONS[i].anchor * view - Vec2(BUTTON_BEFORE);
    const float size = BUTTON_SIZE, apart = 2.0f * ZONE_MARGIN;
    std::array<Vec2, 4> to = at;
    // Across: ◀ on screen, ▶'s zone clear of ◀'s, ▲ and ▼ on screen at the right.
    to[0].x = std::max(at[0].x, SCREEN_EDGE);
    to[1].x = std::max(at[1].x, to[0].x + size + apart);
    for (size_t i = 2; i < 4; ++i) to[i].x = std::min(at[i].x, view.x - SCREEN_EDGE - size);
    // Down: every button above the bottom edge, ▲'s zone clear of ▼'s.
    for (size_t i = 0; i < 4; ++i) to[i].y = std::min(at[i].y, view.y - SCREEN_EDGE - size);
    to[2].y = std::min(to[2].y, to[3].y - size - apart);
    for (size_t i = 0; i < 4; ++i) shift[i] = to[i] - at[i];
    return shift;
}

void World::_fit_touch_buttons() {
    if (_btn_nodes.empty()) return;
    UiLayer* layer = _btn_nodes.begin()->second ? _btn_nodes.begin()->second->layer() : nullptr;
    if (!layer) return;
    const std::array<Vec2, 4> shift = touch_button_shifts(Vec2(layer->view_size()));
    for (size_t i = 0; i < TOUCH_BUTTONS.size(); ++i) {
        auto it = _btn_nodes.find(TOUCH_BUTTONS[i].prop);
        if (it == _btn_nodes.end() || !it->second) continue;
        Vec2 d = shift[i];
        it->second->offsets = Vec4(-BUTTON_BEFORE + d.x, -BUTTON_BEFORE + d.y, BUTTON_AFTER + d.x,
                                   BUTTON_AFTER + d.y);
    }
}

void World::_touch_ui() {
    // Draw order 1: beneath the veil (10), so the wrap fade darkens the buttons too.
    auto* layer = emplace_child<UiLayer>(1, "TouchButtons");
    for (const TouchButtonDef& d : TOUCH_BUTTONS) {
        auto* b = layer->emplace_child<Button>(d.glyph, BUTTON_FONT, std::string("Btn_") + d.prop);
        b->set_anchor_point(d.anchor, -BUTTON_BEFORE, BUTTON_AFTER);
        b->min_size = Vec2(BUTTON_SIZE);
        // The handler does all hit testing; the button itself never takes a press.
        b->mouse_filter = MouseFilter::Ignore;
        _btn_nodes[d.prop] = b;
    }
    _fit_touch_buttons();
}

std::string World::_prop_at(Vec2 pos) const {
    for (const TouchButtonDef& d : TOUCH_BUTTONS) {
        auto it = _btn_nodes.find(d.prop);
        if (it == _btn_nodes.end() || !it->second) continue;
        // Pure geometry: a button under the veil or the open settings page still answers.
        if (it->second->rect().grown(ZONE_MARGIN).contains(pos)) return d.prop;
    }
    return "";
}

bool* World::_touch_flag(const std::string& prop) {
    if (prop == "touch_left") return &touch_left;
    if (prop == "touch_right") return &touch_right;
    if (prop == "touch_up") return &touch_up;
    if (prop == "touch_down") return &touch_down;
    return nullptr;
}

void World::_set_touch(const std::string& prop, bool on) {
    if (bool* flag = _touch_flag(prop)) *flag = on;
    auto it = _btn_nodes.find(prop);
    if (it != _btn_nodes.end() && it->second)
        it->second->modulate = Vec4(1.0f, 1.0f, 1.0f, on ? TINT_ON : TINT_OFF);
}

void World::_release_finger(int i) {
    auto it = _fingers.find(i);
    if (it == _fingers.end()) return;
    std::string prop = it->second;
    _fingers.erase(it);
    for (const auto& [finger, held] : _fingers)
        if (held == prop) return;  // another finger still holds it
    _set_touch(prop, false);
}

void World::on_input(InputEvent& ev) {
    // Exactly one branch per event. Nothing is consumed: overlay buttons under a touch or
    // a click still get it, and all of this keeps working while the settings page is open.
    switch (ev.type) {
        case InputType::TouchPress:
            if (ev.pressed) {
                std::string prop = _prop_at(ev.position);
                if (prop.empty()) break;
                // A finger holds one control: a press whose release never came lets go first.
                _release_finger(ev.finger);
                _fingers[ev.finger] = prop;
                _set_touch(prop, true);
            } else {
                _release_finger(ev.finger);  // wherever the finger is now
            }
            break;
        case InputType::TouchDrag:
            // Sliding neither lets go of a button nor presses the one it slides onto.
            break;
        case InputType::PointerMotion:
        case InputType::Key:
            if (ev.type == InputType::Key && ev.pressed && !ev.echo && ev.unicode == 'm')
                _sound_toggle_mute();
            _mouse_look_input(ev);
            break;
        case InputType::PointerButton: {
            if (ev.button != POINTER_LEFT) break;
            if (!ev.pressed) {
                _release_finger(MOUSE_FINGER);
                break;
            }
            _mouse_look_input(ev);  // captures the pointer when the press is in no zone
            std::string prop = _prop_at(ev.position);
            if (prop.empty()) break;
            _release_finger(MOUSE_FINGER);
            _fingers[MOUSE_FINGER] = prop;
            _set_touch(prop, true);
            break;
        }
        case InputType::PadConnection:
            if (_pad_followed) _on_joy_changed(ev.device, ev.pressed);
            break;
        default:
            break;
    }
}

}  // namespace orv
