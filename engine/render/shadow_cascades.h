// Fitting the directional shadow cascades to the camera, on the CPU. Each slice of the view
// range gets a bounding sphere that does not change as the camera turns, and its light-space
// box is moved in whole texels only, so the shadow edges stay put while the camera moves
// (no shimmering). The boxes sit in one square atlas: one slice fills it, two or four use
// its quadrants.
//
//   CascadeSetup cs = fit_cascades({.camera_world = cam, .fov_y = ..., .aspect = ...,
//                                   .near = 0.05f, .light_dir = d, .splits = {12, 45},
//                                   .count = 2, .atlas_size = 2048});
//   for (const Cascade& c : cs.cascades) render_depth(c.view_proj, c.viewport);
#pragma once

#include <array>
#include <vector>

#include "engine/core/math.h"
#include "engine/core/transform.h"

namespace orv {

// Share of a slice, at its far end, over which a light that blends its slices fades into
// the next one (that map is then read a little before its own slice starts).
constexpr float CASCADE_BLEND_BAND = 0.15f;

struct CascadeInput {
    Transform camera_world;
    float fov_y = 1.0f;  // radians
    float aspect = 1.0f;
    float near = 0.05f;
    Vec3 light_dir{0.0f, -1.0f, 0.0f};  // unit, direction the light travels
    std::array<float, 4> splits{};      // far view depth of each slice
    int count = 1;                      // 1, 2 or 4
    int atlas_size = 2048;
    // Casters this far toward the light from a slice's sphere still land in its map.
    float caster_reach = 60.0f;
    // World bounds of each thing that can receive the shadow this frame. When given, only
    // the parts of each slice inside them are read, so only their texels are cleared and
    // drawn (a street seen from above the ground leaves the slice's underground half out).
    bool has_receivers = false;
    std::vector<Aabb> receivers;  // none: nothing receives
    // How far, in texels, a lookup may sit from its surface (the normal offset).
    float receiver_pad_texels = 1.0f;
};

struct Cascade {
    float near_depth = 0.0f, far_depth = 0.0f;  // view depths covered
    Vec3 center{0.0f};                          // world centre of the bounding sphere (snapped)
    float radius = 0.0f;
    Mat4 view{1.0f}, proj{1.0f}, view_proj{1.0f};
    Mat4 atlas_matrix{1.0f};      // world -> (atlas u, atlas v, depth 0..1)
    IVec2 viewport_origin{0, 0};  // texels in the atlas
    int viewport_size = 0;
    // The part of the tile any visible surface can read: the view slice (within the
    // receivers' bounds) seen from the light, with the filter's margin. Depth is cleared and
    // drawn only there; an empty part means no surface reads this map.
    IVec2 used_origin{0, 0};  // texels in the atlas
    IVec2 used_size{0, 0};
    bool has_used_part() const { return used_size.x > 0 && used_size.y > 0; }
    float texel_world = 0.0f;  // metres per texel
    float depth_range = 0.0f;  // metres from the map's near plane to its far plane
    Vec4 atlas_rect{0.0f};     // (u0, v0, u1, v1) of this slice, for clamping filter taps
};

struct CascadeSetup {
    std::vector<Cascade> cascades;
    Mat3 light_basis{1.0f};  // columns: right, up, -travel
};

// Bounding sphere of the view slice [n, f] of a symmetric frustum: its centre lies on the
// view axis at depth `center_depth`. tan_half_y / aspect describe the frustum.
void slice_sphere(float n, float f, float tan_half_y, float aspect, float* center_depth,
                  float* radius);

CascadeSetup fit_cascades(const CascadeInput& in);

// Appends to out points whose hull is the part of a view slice inside box: corners (index
// 4 * far + 2 * x + y, -1 sides first) of the slice between view depths near_d and far_d of
// the eye looking along fwd, with tan_x and tan_y its half-angle slopes. Appends nothing
// when they do not meet.
void clip_slice_to_box(const std::array<Vec3, 8>& corners, const Aabb& box, const Vec3& eye,
                       const Vec3& fwd, const Vec3& right, const Vec3& up, float near_d,
                       float far_d, float tan_x, float tan_y, std::vector<Vec3>& out);

// The cascade's view-projection narrowed to its used part (which then spans -1..1): casters
// outside that box cannot darken any texel a surface reads, since the light's projection is
// orthographic.
Mat4 used_view_proj(const Cascade& c);

}  // namespace orv
