/*
 * Draws nothing but the overlay hooks, run inside the counted frame.
 */
#include "engine/render/null_renderer.h"

#include "engine/core/clock.h"

namespace orv {

bool NullRenderer::init(IVec2 view_size) {
    view_size_ = view_size;
    return true;
}

void NullRenderer::draw(SceneTree& tree) {
    counters_.begin_frame();
    draw_overlays(tree);
    counters_.end_frame(ticks_sec_precise());
}

// Returns false for a zero view size, since a valid image needs both sides above zero.
bool NullRenderer::read_pixels(Image& out) {
    out.resize(view_size_.x, view_size_.y);
    return out.is_valid();
}

}  // namespace orv
