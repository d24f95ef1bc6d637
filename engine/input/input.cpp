/*
 * Builds input events by hand and keeps the state that polling code reads. note() folds one event
 * at a time into sets and maps keyed by letter, key, button, finger or device, and the const
 * readers look those up. Injected events wait in a queue of their own and change no state until
 * take_injected() hands them out and they come back through note(). Pad state has a second source:
 * refresh_pad() copies live values from Gamepads, on a connection event and after a new mapping.
 */
#include "engine/input/input.h"

namespace orv {

InputEvent touch_event(bool pressed, int finger, Vec2 position) {
    InputEvent e;
    e.type = InputType::TouchPress;
    e.pressed = pressed;
    e.finger = finger;
    e.position = position;
    return e;
}

InputEvent touch_drag_event(int finger, Vec2 position, Vec2 relative) {
    InputEvent e;
    e.type = InputType::TouchDrag;
    e.finger = finger;
    e.position = position;
    e.relative = relative;
    return e;
}

InputEvent pointer_motion_event(Vec2 position, Vec2 relative) {
    InputEvent e;
    e.type = InputType::PointerMotion;
    e.position = position;
    e.relative = relative;
    return e;
}

InputEvent pointer_button_event(bool pressed, int button, Vec2 position) {
    InputEvent e;
    e.type = InputType::PointerButton;
    e.pressed = pressed;
    e.button = button;
    e.position = position;
    return e;
}

// A unicode of 0 stands for a key without a letter; note() then leaves the letter set alone.
InputEvent key_event(bool pressed, int32_t keycode, uint32_t unicode, bool echo) {
    InputEvent e;
    e.type = InputType::Key;
    e.pressed = pressed;
    e.keycode = keycode;
    e.unicode = unicode;
    e.echo = echo;
    return e;
}

// The value is not clamped here or in note(), so the caller keeps it in range.
InputEvent pad_axis_event(int device, PadAxis axis, float value) {
    InputEvent e;
    e.type = InputType::PadAxis;
    e.device = device;
    e.axis = int(axis);
    e.value = value;
    return e;
}

InputEvent pad_button_event(int device, PadButton button, bool pressed) {
    InputEvent e;
    e.type = InputType::PadButton;
    e.device = device;
    e.button = int(button);
    e.pressed = pressed;
    return e;
}

Input& Input::get() {
    static Input input;
    return input;
}

// The capture backend and the captured flag are not touched, so a captured pointer stays captured.
void Input::reset() {
    letters_.clear();
    keys_.clear();
    buttons_.clear();
    fingers_.clear();
    pads_.clear();
    injected_.clear();
    pointer_pos_ = Vec2(0.0f);
}

void Input::note(const InputEvent& ev) {
    switch (ev.type) {
        case InputType::Key:
            if (ev.pressed) {
                keys_.insert(ev.keycode);
                // The release erases the code it carries itself, so it must carry the same one as
                // the press.
                if (ev.unicode) letters_.insert(ev.unicode);
            } else {
                keys_.erase(ev.keycode);
                if (ev.unicode) letters_.erase(ev.unicode);
            }
            break;
        case InputType::PointerButton:
            pointer_pos_ = ev.position;
            if (ev.pressed)
                buttons_.insert(ev.button);
            else
                buttons_.erase(ev.button);
            break;
        case InputType::PointerMotion:
            pointer_pos_ = ev.position;
            break;
        case InputType::TouchPress:
            if (ev.pressed)
                fingers_[ev.finger] = ev.position;
            else
                fingers_.erase(ev.finger);
            break;
        case InputType::TouchDrag:
            // A drag for a finger that is not down is dropped; indexing the map would add it and
            // make is_finger_down() true.
            if (auto it = fingers_.find(ev.finger); it != fingers_.end()) it->second = ev.position;
            break;
        case InputType::PadAxis:
            // The range check guards the fixed array. Indexing by device creates a zeroed pad on
            // first use, so events work for a device that Gamepads does not know.
            if (ev.axis >= 0 && ev.axis < int(PadAxis::Count))
                pads_[ev.device].axes[ev.axis] = ev.value;
            break;
        case InputType::PadButton:
            if (ev.button >= 0 && ev.button < int(PadButton::Count))
                pads_[ev.device].buttons[ev.button] = ev.pressed;
            break;
        case InputType::PadConnection:
            if (ev.pressed)
                refresh_pad(ev.device);
            else
                pads_.erase(ev.device);
            break;
    }
}

bool Input::is_letter_pressed(uint32_t unicode) const {
    return letters_.count(unicode) > 0;
}

bool Input::is_key_pressed(int32_t keycode) const {
    return keys_.count(keycode) > 0;
}

bool Input::is_arrow_pressed(Arrow a) const {
    // The order must follow the Arrow enum, which indexes it: Arrow::Up is 2 and picks KEY_UP.
    static const int32_t CODES[] = {KEY_LEFT, KEY_RIGHT, KEY_UP, KEY_DOWN};
    return is_key_pressed(CODES[int(a)]);
}

bool Input::is_pointer_button_pressed(int button) const {
    return buttons_.count(button) > 0;
}

bool Input::is_finger_down(int finger) const {
    return fingers_.count(finger) > 0;
}

Vec2 Input::finger_position(int finger) const {
    auto it = fingers_.find(finger);
    // (0, 0) can also be a real position; is_finger_down() tells the two apart.
    return it == fingers_.end() ? Vec2(0.0f) : it->second;
}

// Ascending finger numbers, the map's key order, not the order of touching.
std::vector<int> Input::fingers_down() const {
    std::vector<int> out;
    for (const auto& kv : fingers_) out.push_back(kv.first);
    return out;
}

float Input::pad_axis(int device, PadAxis axis) const {
    auto it = pads_.find(device);
    // find() keeps a read from adding a pad, and Count itself is refused as an index.
    if (it == pads_.end() || int(axis) < 0 || axis >= PadAxis::Count) return 0.0f;
    return it->second.axes[int(axis)];
}

bool Input::pad_button(int device, PadButton button) const {
    auto it = pads_.find(device);
    if (it == pads_.end() || int(button) < 0 || button >= PadButton::Count) return false;
    return it->second.buttons[int(button)];
}

void Input::refresh_pad(int device) {
    Gamepads& g = Gamepads::get();
    // Nothing changes for a device that is not open, so state built from made-up events survives.
    if (!g.is_connected(device)) return;
    PadState& s = pads_[device];
    for (int a = 0; a < int(PadAxis::Count); ++a) s.axes[a] = g.read_axis(device, a);
    for (int b = 0; b < int(PadButton::Count); ++b) s.buttons[b] = g.read_button(device, b);
}

bool Input::add_pad_mapping(const std::string& mapping) {
    if (!Gamepads::get().add_mapping(mapping)) return false;
    // The new bindings hold at once: re-read the pads instead of waiting for their events.
    for (const PadInfo& p : pads()) refresh_pad(p.device);
    return true;
}

void Input::inject(const InputEvent& ev) {
    injected_.push_back(ev);
}

std::vector<InputEvent> Input::take_injected() {
    std::vector<InputEvent> out;
    // The swap empties the queue before delivery, so an event injected while these are handled
    // waits for the next call.
    out.swap(injected_);
    return out;
}

bool Input::capture_pointer() {
    // A refusal leaves the captured flag as it was.
    if (!backend_ || !backend_->set_captured(true)) return false;
    captured_ = true;
    return true;
}

void Input::release_pointer() {
    if (backend_) backend_->set_captured(false);
    captured_ = false;
}

}  // namespace orv
