/*
 * Adds up one frame's figures and copies them to a second set when the frame ends, so fill reports
 * a finished frame while the next is being counted.
 */
#include "engine/render/counters.h"

namespace orv {

void FrameCounters::begin_frame() {
    draw_calls_ = objects_ = primitives_ = shadow_calls_ = deferred_ = built_ = 0;
    cpu_ms_ = 0.0;
}

// Passes 0 objects: a shadow draw raises the totals of draw calls and primitives, but its casters
// are not counted as objects again.
void FrameCounters::add_shadow_draw(int64_t primitives) {
    add_draw(primitives, 0);
    ++shadow_calls_;
}

void FrameCounters::add_draw(int64_t primitives, int64_t objects) {
    ++draw_calls_;
    objects_ += objects;
    primitives_ += primitives;
}

void FrameCounters::end_frame(double now_sec) {
    last_draw_calls_ = draw_calls_;
    last_objects_ = objects_;
    last_primitives_ = primitives_;
    last_shadow_calls_ = shadow_calls_;
    last_deferred_ = deferred_;
    last_built_ = built_;
    last_cpu_ms_ = cpu_ms_;
    ++frames_drawn_;
    // A negative start means no window is open. The first frame only opens it and is not counted,
    // so 60 further frames over exactly 1 second give 60 fps.
    if (window_start_ < 0.0) {
        window_start_ = now_sec;
        window_frames_ = 0;
        return;
    }
    ++window_frames_;
    double span = now_sec - window_start_;
    // Refresh once a second so the value is steady enough to read on a HUD.
    if (span >= 1.0) {
        fps_ = static_cast<double>(window_frames_) / span;
        window_start_ = now_sec;
        window_frames_ = 0;
    }
}

void FrameCounters::fill(RenderStats& out) const {
    out.fps = fps_;
    out.draw_calls = last_draw_calls_;
    out.objects = last_objects_;
    out.primitives = last_primitives_;
    out.frames_drawn = frames_drawn_;
    out.shadow_draw_calls = last_shadow_calls_;
    out.cpu_ms = last_cpu_ms_;
    out.builds_deferred = last_deferred_;
    out.programs_built = last_built_;
}

}  // namespace orv
