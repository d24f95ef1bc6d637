/*
 * Translates one SDL event at a time into an InputEvent, keeping only the finger numbering and the
 * sizes between calls. set_sizes has to follow each change of view or window size, since mouse
 * positions use the stored scale and touches the stored view size. Finger events must be passed in
 * order, because a press reserves the index that later drags look up and the lift frees.
 * Controller arrivals and removals go through the shared Gamepads object, and one it refuses
 * yields no event.
 */
#include "engine/app/sdl_events.h"

#include <SDL.h>

#include <algorithm>

#include "engine/input/gamepads.h"

namespace orv {

// Fingers 7 and 9 get indices 0 and 1; when 7 lifts, finger 12 takes 0 while 9 keeps 1. An index
// never moves while its finger is down.
int FingerIndices::press(int64_t finger_id) {
    int known = find(finger_id);
    if (known >= 0) return known;
    for (size_t i = 0; i < used_.size(); ++i) {
        if (!used_[i]) {
            used_[i] = true;
            slots_[i] = finger_id;
            return int(i);
        }
    }
    used_.push_back(true);
    slots_.push_back(finger_id);
    return int(slots_.size() - 1);
}

int FingerIndices::find(int64_t finger_id) const {
    for (size_t i = 0; i < used_.size(); ++i)
        if (used_[i] && slots_[i] == finger_id) return int(i);
    return -1;
}

int FingerIndices::release(int64_t finger_id) {
    int i = find(finger_id);
    // The id stays behind in slots_, so find must test used_ before comparing ids.
    if (i >= 0) used_[size_t(i)] = false;
    return i;
}

uint32_t unicode_from_keycode(int32_t keycode) {
    // Keys without a character of their own have the scancode bit set.
    if (keycode & SDLK_SCANCODE_MASK) return 0;
    uint32_t c = uint32_t(keycode);
    if (c < 0x20 || c == 0x7f) return 0;  // Return, Tab, Backspace, Escape, Delete
    // Letters end up lower case whichever way the keycode came: 'A' (65) becomes 'a' (97).
    if (c >= 'A' && c <= 'Z') c += 'a' - 'A';
    return c;
}

void SdlEventTranslator::set_sizes(IVec2 view, IVec2 window) {
    view_ = Vec2(view);
    scale_ = Vec2(1.0f);
    // A window with a zero side keeps scale 1 instead of dividing by zero. A 2560x1440 view in a
    // 1280x720 window gives scale 2, so a click at (100, 50) becomes (200, 100).
    if (window.x > 0 && window.y > 0) scale_ = Vec2(view) / Vec2(window);
}

bool SdlEventTranslator::translate(const SDL_Event& ev, InputEvent& out) {
    // Reset even for events that are then rejected, so out means something only when the result is
    // true.
    out = InputEvent{};
    switch (ev.type) {
        case SDL_KEYDOWN:
        case SDL_KEYUP:
            out.type = InputType::Key;
            out.pressed = ev.type == SDL_KEYDOWN;
            out.echo = ev.key.repeat != 0;
            out.keycode = ev.key.keysym.sym;
            out.unicode = unicode_from_keycode(ev.key.keysym.sym);
            return true;
        case SDL_MOUSEBUTTONDOWN:
        case SDL_MOUSEBUTTONUP:
            if (ev.button.which == SDL_TOUCH_MOUSEID) return false;
            out.type = InputType::PointerButton;
            out.pressed = ev.type == SDL_MOUSEBUTTONDOWN;
            out.button = ev.button.button;  // SDL: 1 left, 2 middle, 3 right
            out.position = Vec2(float(ev.button.x), float(ev.button.y)) * scale_;
            return true;
        case SDL_MOUSEMOTION:
            if (ev.motion.which == SDL_TOUCH_MOUSEID) return false;
            out.type = InputType::PointerMotion;
            out.position = Vec2(float(ev.motion.x), float(ev.motion.y)) * scale_;
            out.relative = Vec2(float(ev.motion.xrel), float(ev.motion.yrel)) * scale_;
            return true;
        case SDL_FINGERDOWN:
        case SDL_FINGERUP:
        case SDL_FINGERMOTION: {
            // Touch coordinates are normalised to the window.
            out.position = Vec2(ev.tfinger.x, ev.tfinger.y) * view_;
            // Movement is a fraction of the window too: dx 0.1 on a view 1280 wide is 128 pixels.
            out.relative = Vec2(ev.tfinger.dx, ev.tfinger.dy) * view_;
            int64_t id = int64_t(ev.tfinger.fingerId);
            if (ev.type == SDL_FINGERMOTION) {
                int i = fingers_.find(id);
                if (i < 0) return false;  // a drag of a finger we never saw go down
                out.type = InputType::TouchDrag;
                out.finger = i;
                return true;
            }
            out.type = InputType::TouchPress;
            out.pressed = ev.type == SDL_FINGERDOWN;
            // The lift reports the same index as its press, because release returns it while
            // freeing it. A lift without a known press gives -1 and is dropped.
            int i = out.pressed ? fingers_.press(id) : fingers_.release(id);
            if (i < 0) return false;
            out.finger = i;
            return true;
        }
        case SDL_CONTROLLERDEVICEADDED: {
            // which is a device index here: opening it gives the pad its device number.
            int id = Gamepads::get().open(ev.cdevice.which);
            if (id < 0) return false;
            out.type = InputType::PadConnection;
            out.pressed = true;
            out.device = id;
            return true;
        }
        case SDL_CONTROLLERDEVICEREMOVED:
            // Unlike in the added event, which is already the instance id here, so it serves
            // directly as the device number.
            if (!Gamepads::get().close(ev.cdevice.which)) return false;
            out.type = InputType::PadConnection;
            out.pressed = false;
            out.device = ev.cdevice.which;
            return true;
        case SDL_CONTROLLERAXISMOTION:
            out.type = InputType::PadAxis;
            out.device = ev.caxis.which;
            out.axis = ev.caxis.axis;
            // The raw range is lopsided: -32768 / 32767 falls just below -1, and the clamp brings
            // it back.
            out.value = std::clamp(float(ev.caxis.value) / 32767.0f, -1.0f, 1.0f);
            return true;
        case SDL_CONTROLLERBUTTONDOWN:
        case SDL_CONTROLLERBUTTONUP:
            out.type = InputType::PadButton;
            out.device = ev.cbutton.which;
            out.button = ev.cbutton.button;
            out.pressed = ev.type == SDL_CONTROLLERBUTTONDOWN;
            return true;
        default:
            return false;
    }
}

}  // namespace orv
