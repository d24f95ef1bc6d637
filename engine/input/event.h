// One input event as the engine delivers it to nodes between frames: keys with the letter
// they produce, pointer buttons and motion, touch fingers, gamepad axes, buttons and
// connections. Injected events use the same type and travel the same path as real ones.
#pragma once

#include <cstdint>
#include <string>

#include "engine/core/math.h"

namespace orv {

enum class InputType {
    Key,
    PointerButton,
    PointerMotion,
    TouchPress,  // pressed tells press or release
    TouchDrag,
    PadAxis,
    PadButton,
    PadConnection,  // pressed tells connected or disconnected
};

struct InputEvent {
    InputType type = InputType::Key;
    bool pressed = false;
    bool echo = false;     // key repeat
    uint32_t unicode = 0;  // letter the key produces (lower case), 0 when none
    int32_t keycode = 0;   // SDL keycode of the key
    int button = 0;        // pointer button (1 left, 2 middle, 3 right) or pad button
    Vec2 position{0.0f};   // pointer or touch position in view pixels
    Vec2 relative{0.0f};   // pointer or drag motion since the last event
    int finger = 0;        // touch finger index
    int device = 0;        // gamepad device number
    int axis = 0;          // gamepad axis
    float value = 0.0f;    // gamepad axis value, -1..1 (triggers 0..1)
    bool handled = false;  // set by a handler to stop delivery to later nodes
};

}  // namespace orv
