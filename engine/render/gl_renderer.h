// The GL backend: one code path for GLES 3.0 and desktop GL 3.3 core, GL entry points only
// through libepoxy. It draws into whatever context is current when init() runs; the app
// layer creates that context (the window and the renderer do not know each other).
//
// Supports: [x] clear to the sky colour  [x] overlay hooks  [x] frame read-back
//           [ ] meshes, materials, lights, shadows, sky, fog, tone mapping (to come)
//           [ ] render scale and MSAA (settings are held, not applied yet)
#pragma once

#include <string>

#include "engine/render/renderer.h"

namespace orv {

class GlRenderer : public Renderer {
  public:
    // Clear colour of the frame before anything is drawn: a light sky blue (sRGB, 0..1).
    static constexpr float CLEAR_COLOR[4] = {0.53f, 0.74f, 0.92f, 1.0f};

    const char* backend_name() const override { return "gl"; }
    bool init(IVec2 view_size) override;  // needs a current GL context
    void draw(SceneTree& tree) override;
    bool read_pixels(Image& out) override;

    bool is_gles() const { return gles_; }
    int gl_version() const { return version_; }  // 30 for 3.0, 33 for 3.3 ...
    const std::string& gl_renderer_name() const { return renderer_name_; }

  private:
    bool gles_ = false;
    int version_ = 0;
    std::string renderer_name_;
};

}  // namespace orv
