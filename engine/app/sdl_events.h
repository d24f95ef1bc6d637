// Turns SDL events into the engine's InputEvents. Kept apart from the frame loop so it can
// be tested with hand-made SDL_Event values and no window.
//
// - Keys carry the letter they produce, taken from the SDL keycode and lower-cased; keys
//   that produce no character (arrows, F-keys, Return, Escape) have unicode 0.
// - Mouse events that SDL synthesises from touches are dropped: touches arrive once, as
//   touch events.
// - Finger ids become small indices: a new finger takes the lowest free index, so two
//   fingers are 0 and 1 however SDL numbers them.
// - Window coordinates are scaled to view pixels (they differ on high-density screens).
// - Game controllers: a pad that SDL announces is opened (Gamepads) and reported as a
//   connection with its device number; axes come as -1..1 (triggers 0..1), buttons and
//   removals by device number.
#pragma once

#include <cstdint>
#include <vector>

#include "engine/core/math.h"
#include "engine/input/event.h"

union SDL_Event;

namespace orv {

// Small indices for touch fingers, reused once a finger lifts.
class FingerIndices {
  public:
    int press(int64_t finger_id);       // index for a new finger (or its index if already down)
    int find(int64_t finger_id) const;  // -1 when that finger is not down
    int release(int64_t finger_id);     // frees and returns the index, -1 when unknown
    void clear() { slots_.clear(); }

  private:
    std::vector<int64_t> slots_;  // slot i holds the id of finger i
    std::vector<bool> used_;
};

uint32_t unicode_from_keycode(int32_t keycode);

class SdlEventTranslator {
  public:
    // view: the view size in pixels; window: the window size in screen coordinates.
    void set_sizes(IVec2 view, IVec2 window);
    // Returns true and fills out when the event is an input event for the nodes.
    bool translate(const SDL_Event& ev, InputEvent& out);

  private:
    FingerIndices fingers_;
    Vec2 view_{1280.0f, 720.0f};
    Vec2 scale_{1.0f, 1.0f};  // window coordinates -> view pixels
};

}  // namespace orv
