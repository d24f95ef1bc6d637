// The null backend: draws nothing and needs no window or GPU, so every program and test can
// run headless. It still runs the overlay hooks and counts frames, and read_pixels() hands
// back an opaque black image of the view size.
//
// Supports: [x] frame counting  [x] overlay hooks  [x] blank capture  [ ] any pixels
#pragma once

#include "engine/render/renderer.h"

namespace orv {

class NullRenderer : public Renderer {
  public:
    const char* backend_name() const override { return "null"; }
    bool init(IVec2 view_size) override;
    void draw(SceneTree& tree) override;
    bool read_pixels(Image& out) override;
};

}  // namespace orv
