// Process-wide renderer settings: the player's graphics items (render scale, multisampling)
// and the shared directional shadow atlas. They live outside any one renderer so the game's
// settings and the screenshot programs can set them before, or without, a GPU backend; the
// backend reads them at the start of every frame.
//
//   render_settings().render_scale = 0.75f;
//   render_settings().msaa = 4;
//   render_settings().shadow_atlas_size = 4096;
#pragma once

namespace orv {

// Zero values mean "default".
struct RenderSettings {
    float render_scale = 0.0f;       // 3D resolution factor in 0.25..1, 0 = 1.0
    int msaa = 0;                    // samples: 0 or 1 = off, 2, 4, 8
    int shadow_atlas_size = 0;       // texels per side of the directional shadow atlas, 0 = 2048
    bool shadow_16_bit = true;       // 16-bit depth (else 24-bit)
    bool deband = false;             // dither before quantising (also on when the environment asks)
    bool finish_each_frame = false;  // wait for the GPU at the end of every frame (benchmarks)
    // Longest wait for the GPU to finish a frame before drawing on regardless, 0 = 2 s.
    float frame_wait_limit_s = 0.0f;

    static constexpr int DEFAULT_SHADOW_ATLAS = 2048;
    float effective_scale() const;
    int effective_samples() const { return msaa > 1 ? msaa : 0; }
    int effective_atlas() const;  // clamped to 256..8192
    double effective_wait_limit() const {
        return frame_wait_limit_s > 0.0f ? double(frame_wait_limit_s) : 2.0;
    }
};

RenderSettings& render_settings();

}  // namespace orv
