// Per-frame renderer counters: draw calls, objects and primitives of the frame being drawn,
// the number of frames drawn, and frames per second measured over the last second of wall
// time. A backend calls begin_frame(), adds what it draws, then end_frame().
#pragma once

#include <cstdint>

#include "engine/scene/tree.h"

namespace orv {

class FrameCounters {
  public:
    void begin_frame();
    void add_draw(int64_t primitives, int64_t objects = 1);  // one draw call
    void add_shadow_draw(int64_t primitives);                // one draw call of a shadow pass
    void add_deferred_build() { ++deferred_; }               // a program left for a later frame
    void add_build() { ++built_; }                           // a surface program built
    void set_cpu_ms(double ms) { cpu_ms_ = ms; }             // of the frame being drawn
    void end_frame(double now_sec);                          // now: a monotonic clock in seconds

    void fill(RenderStats& out) const;
    int64_t frames_drawn() const { return frames_drawn_; }
    int64_t frame_triangles() const { return primitives_; }  // of the colour passes so far
    double fps() const { return fps_; }

  private:
    int64_t draw_calls_ = 0, objects_ = 0, primitives_ = 0, shadow_calls_ = 0;  // frame being drawn
    int64_t last_draw_calls_ = 0, last_objects_ = 0, last_primitives_ = 0, last_shadow_calls_ = 0;
    int64_t deferred_ = 0, last_deferred_ = 0, built_ = 0, last_built_ = 0;
    double cpu_ms_ = 0.0, last_cpu_ms_ = 0.0;
    int64_t frames_drawn_ = 0;
    double fps_ = 0.0;
    double window_start_ = -1.0;
    int64_t window_frames_ = 0;
};

}  // namespace orv
