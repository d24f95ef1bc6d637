// The input state the game reads between and inside frames, kept up to date from the one
// event stream (Input::note is called for every event before the nodes see it):
// keyboard by produced letter and by arrow key, pointer buttons and position, fingers
// down, gamepad axes and buttons by device, the connected pads. Also the doors into that
// stream: inject() queues a made-up event that the App delivers on the same path as a real
// one, and pointer capture (hidden, confined, relative motion) through a backend the App
// installs, so game code never needs SDL.
//
//   Input& in = Input::get();
//   if (in.is_letter_pressed('w') || in.is_arrow_pressed(Arrow::Up)) ...
//   float steer = in.pad_axis(pad_id, PadAxis::LeftX);
//   in.inject(touch_event(true, 1, {400, 300}));   // delivered before the next frame
#pragma once

#include <cstdint>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "engine/input/event.h"
#include "engine/input/gamepads.h"

namespace orv {

enum class Arrow { Left, Right, Up, Down };

// Keycodes of keys that produce no letter (the same numbers as SDL's).
constexpr int32_t KEY_ESCAPE = 27;
constexpr int32_t KEY_RIGHT = 0x4000004F;
constexpr int32_t KEY_LEFT = 0x40000050;
constexpr int32_t KEY_DOWN = 0x40000051;
constexpr int32_t KEY_UP = 0x40000052;

// Gamepad axes and buttons, numbered as SDL's game-controller layer numbers them.
enum class PadAxis { LeftX = 0, LeftY, RightX, RightY, TriggerLeft, TriggerRight, Count };
enum class PadButton {
    A = 0,  // the bottom face button
    B,
    X,
    Y,
    Back,
    Guide,
    Start,
    LeftStick,
    RightStick,
    LeftShoulder,
    RightShoulder,
    DpadUp,
    DpadDown,
    DpadLeft,
    DpadRight,
    Count
};

// Made-up events, as a harness or test mode feeds them in.
InputEvent touch_event(bool pressed, int finger, Vec2 position);
InputEvent touch_drag_event(int finger, Vec2 position, Vec2 relative);
InputEvent pointer_motion_event(Vec2 position, Vec2 relative);
InputEvent pointer_button_event(bool pressed, int button, Vec2 position);
InputEvent key_event(bool pressed, int32_t keycode, uint32_t unicode, bool echo = false);
InputEvent pad_axis_event(int device, PadAxis axis, float value);
InputEvent pad_button_event(int device, PadButton button, bool pressed);

// What the App gives the Input service to capture the pointer with.
class PointerCaptureBackend {
  public:
    virtual ~PointerCaptureBackend() = default;
    virtual bool set_captured(bool on) = 0;  // false when the platform refused
};

class Input {
  public:
    static Input& get();

    void note(const InputEvent& ev);  // updates the state from one event
    void reset();                     // forgets all state and queued events

    bool is_letter_pressed(uint32_t unicode) const;  // lower-case letter or symbol
    bool is_key_pressed(int32_t keycode) const;
    bool is_arrow_pressed(Arrow a) const;
    bool is_pointer_button_pressed(int button) const;
    Vec2 pointer_position() const { return pointer_pos_; }
    bool is_finger_down(int finger) const;
    Vec2 finger_position(int finger) const;  // last known position, (0, 0) when up
    std::vector<int> fingers_down() const;

    // Gamepads: state from the events delivered so far (real or injected); an unknown
    // device reads 0 and released.
    float pad_axis(int device, PadAxis axis) const;
    bool pad_button(int device, PadButton button) const;
    std::vector<PadInfo> pads() const { return Gamepads::get().list(); }
    bool add_pad_mapping(const std::string& mapping);  // and re-reads connected pads
    void refresh_pad(int device);                      // re-reads one pad from SDL

    void inject(const InputEvent& ev);
    std::vector<InputEvent> take_injected();
    size_t injected_pending() const { return injected_.size(); }

    void set_pointer_backend(PointerCaptureBackend* b) { backend_ = b; }
    bool capture_pointer();  // hidden, held in the window, relative motion
    void release_pointer();  // visible and free again (also when it was not captured)
    bool pointer_captured() const { return captured_; }

  private:
    struct PadState {
        float axes[int(PadAxis::Count)] = {};
        bool buttons[int(PadButton::Count)] = {};
    };
    std::set<uint32_t> letters_;
    std::set<int32_t> keys_;
    std::set<int> buttons_;
    Vec2 pointer_pos_{0.0f};
    std::map<int, Vec2> fingers_;
    std::map<int, PadState> pads_;
    std::vector<InputEvent> injected_;
    PointerCaptureBackend* backend_ = nullptr;
    bool captured_ = false;
};

}  // namespace orv
