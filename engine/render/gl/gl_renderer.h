// The GL backend: one code path for GLES 3.0 and desktop GL 3.3 core (and WebGL 2), GL entry
// points only through gl_api.h (libepoxy on the desktop). It draws into whatever context is current
// when init() runs; the app layer creates that context (the window and the renderer do not know
// each other).
//
// A frame: gather the tree in one walk, prepare everything on the CPU (frame_prep.h: the
// draw plan, the cascades, the frame's values and shader features), then run the passes,
// each setting its whole GL state: the sun's cascades into the shadow atlas, opaque
// surfaces, the sky behind them, the transparent ones back to front, the scaling of the 3D
// picture up to the output (when the render scale or multisampling ask for an off-screen
// target), and the overlay hooks at full size on the default framebuffer. Lighting, fog and the
// display transform run in the surface shaders, so no floating-point target or full-screen
// tone-mapping pass is needed.
//
// Supports: [x] metallic-roughness shading with base-colour, normal, roughness, metallic,
//               occlusion and emission maps, world-space triplanar projection, unlit,
//               both faces, no depth write, alpha blending sorted back to front
//           [x] custom surface programs (ShaderMaterial) with the running time
//           [x] instanced batches; automatic instancing of objects sharing mesh + material
//           [x] up to four directional lights, cascaded shadows (1, 2, 4 splits) for the
//               first light with shadows on, in one 16-bit atlas, stable, soft, blended
//           [x] procedural and panorama sky, sky ambient (SH), fog with aerial perspective,
//               linear / filmic / ACES tone mapping, saturation and contrast, debanding
//           [x] render scale, MSAA 2/4/8, frame counters, frame read-back, overlay hooks
//           [ ] custom vertex bodies in the shadow pass (casters use the plain mesh)
#pragma once

#include <memory>
#include <string>

#include "engine/render/renderer.h"

namespace orv {

struct GlState;

// Whether the GL's renderer string names a rasteriser that runs on the CPU.
bool is_software_rasteriser(const std::string& renderer);

class GlRenderer : public Renderer {
  public:
    // Clear colour when there is no camera: a light sky blue (sRGB, 0..1).
    static constexpr float CLEAR_COLOR[4] = {0.53f, 0.74f, 0.92f, 1.0f};
    // Beneath an overlay that hides the view: its height in pixels, and the time a frame
    // may spend building programs the view will need.
    static constexpr int COVERED_VIEW_HEIGHT = 9;
    static constexpr double COVERED_BUILD_BUDGET_S = 0.025;
    // A hidden frame this slow means every build is slow (an empty shader cache): hidden
    // frames then build everything they meet.
    static constexpr double COVERED_SLOW_FRAME_S = 0.25;

    GlRenderer();
    ~GlRenderer() override;

    const char* backend_name() const override { return "gl"; }
    bool init(IVec2 view_size) override;  // needs a current GL context
    void draw(SceneTree& tree) override;
    bool read_pixels(Image& out) override;

    bool is_gles() const { return gles_; }
    int gl_version() const { return version_; }  // 30 for 3.0, 33 for 3.3 ...
    const std::string& gl_renderer_name() const { return renderer_name_; }

    // Size of the 3D picture of the last frame (the view size times the render scale).
    IVec2 scene_target_size() const;
    // Off: every object is its own draw (to compare pictures and counts).
    void set_auto_instancing(bool on);
    // Off: each material reads its normal, roughness and occlusion maps on their own instead
    // of as one packed map (to compare pictures).
    void set_packed_maps(bool on);
    // Triangles after which the colour pass hands its draws to the GL (a flush), and whether
    // each shadow cascade is handed on its own; 0: once, at the end. A software rasteriser
    // then shades one part while the next is set up (it is set for one at init); a tiling
    // GPU would have to store and reload its tiles, so it keeps 0.
    void set_flush_triangles(int64_t n);
    int64_t flush_triangles() const;
    static constexpr int64_t SOFTWARE_FLUSH_TRIANGLES = 6000;
    // CPU time of the last draw(), milliseconds, up to the point the GPU is waited for.
    double cpu_ms() const;
    // Draw calls of the last frame's shadow passes (included in the counters).
    int64_t shadow_draw_calls() const;
    // Before init: off keeps the lights, material and frame values in uniforms even where
    // the GL has room to hand them to the fragment stage as flat inputs (the faster form on
    // software rasterisers); the two draw the same picture. After init: the form in use.
    void set_values_as_inputs(bool on) { values_as_inputs_ = on; }
    bool values_as_inputs() const { return values_as_inputs_; }

  private:
    void begin_frame(SceneTree& tree);
    void end_frame(SceneTree& tree, double t_start);

    std::unique_ptr<GlState> s_;
    bool gles_ = false;
    int version_ = 0;
    std::string renderer_name_;
    bool values_as_inputs_ = true;
};

}  // namespace orv
