// Everything a frame needs from the GPU worked out first, on the CPU: the 3D target's size,
// the lights in the order the programs read them, the draw plan, the sun's cascades, the
// frame's values (FrameBlock) and its shader features. No GL call happens here, so tests
// check a frame's preparation as they check draw_plan; the GL backend then only runs passes.
//
//   FrameCaps caps{.max_samples = 8};
//   prepare_frame(set, view_size, render_settings(), caps, running_time, planner, ambient,
//                 frame);
//   if (frame.draws_scene) ... shadow pass, colour pass ... with frame.plan, frame.values
//
// Shader keys: material_key() holds what a material decides, draw_key() adds the frame's
// look and the draw's own switches.
#pragma once

#include <cstdint>

#include "engine/render/draw_plan.h"
#include "engine/render/gl/gl_shaders.h"
#include "engine/render/render_settings.h"
#include "engine/render/shadow_cascades.h"
#include "engine/render/sky_model.h"
#include "engine/scene/gather.h"

namespace orv {

class Camera;
class DirectionalLight;
struct Environment;
class Texture;

constexpr int MAX_LIGHTS = 4;
constexpr float FAR_FADE_START = 0.8f;  // of the far distance: surfaces begin to fade into the sky

// What the GL allows, as far as the preparation depends on it.
struct FrameCaps {
    int max_samples = 0;
};

// The ambient light's nine coefficients, worked out again only when what they depend on
// changes (a panorama's projection reads every texel of a small mip level).
struct AmbientKey {
    ProceduralSky sky;
    Background background;
    Color background_color;
    AmbientSource source;
    Color ambient_color;
    float ambient_energy, contribution;
    Vec3 sun_dir, sun_color;
    float sun_size;
    const void* panorama;
    float panorama_energy;
};
struct AmbientCache {
    bool have_key = false;
    AmbientKey key;  // compared as bytes: zeroed, padding included, before it is filled
    AmbientSh sh;
};

struct PreparedFrame {
    bool draws_scene = false;  // a usable camera: otherwise only the clear colour and overlays
    IVec2 view{1, 1};          // the output
    IVec2 scene_size{1, 1};    // the 3D picture
    int samples = 0;           // multisampling of the 3D target (0: none)
    bool direct = true;        // the 3D picture goes straight to the window
    const Camera* camera = nullptr;
    const Environment* env = nullptr;
    Vec3 cam_pos{0.0f}, cam_fwd{0.0f, 0.0f, -1.0f};
    int lights = 0;
    const DirectionalLight* shadow_light = nullptr;  // the light with the cascades
    CascadeSetup cascades;
    FramePlan plan;
    FrameBlock values;
    ShaderKey frame_key;  // the frame's look, every lit feature included
    ShaderKey sky_key;    // the sky program's: the frame's look but the shadow's
    const Texture* panorama = nullptr;
};

// Fills `out` for the gathered set; `planner` and `ambient` carry their caches frame to frame.
void prepare_frame(const VisibleSet& set, IVec2 view_size, const RenderSettings& rs,
                   const FrameCaps& caps, double running_time, DrawPlanner& planner,
                   AmbientCache& ambient, PreparedFrame& out);

// Whether a camera can be drawn from: a finite place and a finite, invertible projection.
bool camera_usable(const Transform& world, const Mat4& view_proj);
bool light_usable(const LightItem& l);
// The light the sky draws its sun disc and glow for, and lights its ambient from: the
// shadowed light when there is one, else the brightest usable one (null when none is).
// Tree order says nothing: a fill light is often added before the sun.
const LightItem* sky_sun(const VisibleSet& set, const DirectionalLight* shadowed);

// The features a material decides by itself.
ShaderKey material_key(const Material& m);
// What one draw of a material is compiled for: its material's features, the frame's (lit
// ones only for lit materials), less those the draw cannot reach (drop), plus its own.
struct DrawSwitches {
    bool axis_aligned = false;   // see DrawGroup
    bool flat_faces = false;     // see DrawGroup
    bool vertex_colors = false;  // see DrawGroup
    uint64_t drop = 0;           // frame features out of the draw's reach (see draw_reach)
};
ShaderKey draw_key(const Material& m, const ShaderKey& frame, const DrawSwitches& d);
// The frame features a draw whose effects reach only as far as r can leave out: the shadow
// past its end (the sky fade stays in every program).
uint64_t unreachable_features(const DrawReach& r);

}  // namespace orv
