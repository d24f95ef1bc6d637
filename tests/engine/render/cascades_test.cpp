#include <gtest/gtest.h>

#include <cmath>

#include "engine/render/shadow_cascades.h"

namespace orv {
namespace {

CascadeInput input_at(const Vec3& eye, float yaw, int count) {
    CascadeInput in;
    in.camera_world = Transform::rotated({0, 1, 0}, yaw);
    in.camera_world.origin = eye;
    in.fov_y = float(deg_to_rad(50.0));
    in.aspect = 16.0f / 9.0f;
    in.near = 0.05f;
    in.light_dir = glm::normalize(Vec3(-1.0f, -1.0f, 0.2f));
    in.splits = {6.0f, 12.0f, 30.0f, 60.0f};
    if (count == 2) in.splits = {6.0f, 60.0f, 0, 0};
    if (count == 1) in.splits = {60.0f, 0, 0, 0};
    in.count = count;
    in.atlas_size = 2048;
    return in;
}

TEST(Cascades, EverySliceProjectsInsideItsOwnTile) {
    for (int count : {1, 2, 4}) {
        CascadeSetup cs = fit_cascades(input_at({0, 4, 0}, 0.3f, count));
        ASSERT_EQ(int(cs.cascades.size()), count);
        for (const Cascade& c : cs.cascades) {
            // Points on the view axis in the middle of the slice, and at its far corners.
            Transform cam = input_at({0, 4, 0}, 0.3f, count).camera_world;
            Vec3 fwd = -cam.basis[2];
            float mid = 0.5f * (c.near_depth + c.far_depth);
            float th = std::tan(float(deg_to_rad(25.0))) * c.far_depth;
            for (const Vec3& p : {cam.origin + fwd * mid,
                                  cam.origin + fwd * c.far_depth + cam.basis[0] * th * 1.77f +
                                      cam.basis[1] * th}) {
                Vec4 s = c.atlas_matrix * Vec4(p, 1.0f);
                EXPECT_GT(s.x, c.atlas_rect.x) << count;
                EXPECT_LT(s.x, c.atlas_rect.z) << count;
                EXPECT_GT(s.y, c.atlas_rect.y) << count;
                EXPECT_LT(s.y, c.atlas_rect.w) << count;
                EXPECT_GT(s.z, 0.0f) << count;
                EXPECT_LT(s.z, 1.0f) << count;
            }
        }
    }
}

TEST(Cascades, DrawnPartHoldsEveryLookupOfTheSliceAndLeavesTheRestOfTheTile) {
    // Points all over each slice of the view (and the start of the next slice's blend band)
    // must read texels inside the part of the tile that is cleared and drawn.
    for (int count : {1, 2, 4}) {
        for (float yaw : {0.0f, 0.3f, 2.0f}) {
            CascadeInput in = input_at({3, 4, -2}, yaw, count);
            CascadeSetup cs = fit_cascades(in);
            Vec3 fwd = -in.camera_world.basis[2], right = in.camera_world.basis[0],
                 up = in.camera_world.basis[1];
            float tan_y = std::tan(in.fov_y * 0.5f), tan_x = tan_y * in.aspect;
            float prev_len = 0.0f;  // the blend band lies in the previous slice
            for (const Cascade& c : cs.cascades) {
                ASSERT_GE(c.used_origin.x, c.viewport_origin.x);
                ASSERT_GE(c.used_origin.y, c.viewport_origin.y);
                ASSERT_LE(c.used_origin.x + c.used_size.x, c.viewport_origin.x + c.viewport_size);
                ASSERT_LE(c.used_origin.y + c.used_size.y, c.viewport_origin.y + c.viewport_size);
                float band = 0.15f * prev_len;
                prev_len = c.far_depth - c.near_depth;
                for (float d : {std::max(in.near, c.near_depth - band), c.near_depth,
                                0.5f * (c.near_depth + c.far_depth), c.far_depth})
                    for (float sx : {-1.0f, -0.3f, 1.0f})
                        for (float sy : {-1.0f, 0.5f, 1.0f}) {
                            Vec3 p = in.camera_world.origin + fwd * d + right * (sx * d * tan_x) +
                                     up * (sy * d * tan_y);
                            Vec4 s = c.atlas_matrix * Vec4(p, 1.0f);
                            float tx = s.x * float(in.atlas_size), ty = s.y * float(in.atlas_size);
                            EXPECT_GE(tx, float(c.used_origin.x)) << count << " " << d;
                            EXPECT_LE(tx, float(c.used_origin.x + c.used_size.x)) << count << " " << d;
                            EXPECT_GE(ty, float(c.used_origin.y)) << count << " " << d;
                            EXPECT_LE(ty, float(c.used_origin.y + c.used_size.y)) << count << " " << d;
                            // The narrowed projection, which culls casters, holds them too.
                            Vec4 u = used_view_proj(c) * Vec4(p, 1.0f);
                            EXPECT_LE(std::abs(u.x), 1.0f) << count << " " << d;
                            EXPECT_LE(std::abs(u.y), 1.0f) << count << " " << d;
                        }
                // The slice seen from a slanted light covers well under the whole tile.
                EXPECT_LT(c.used_size.x * c.used_size.y, c.viewport_size * c.viewport_size);
            }
        }
    }
}

TEST(Cascades, TurningAndSmallMovesKeepTheMapScaleAndTexelGrid) {
    // Turning on the spot keeps every slice's size; sliding the camera moves the map by
    // whole texels only, so shadow edges do not crawl.
    CascadeSetup a = fit_cascades(input_at({0, 4, 0}, 0.0f, 4));
    CascadeSetup b = fit_cascades(input_at({0, 4, 0}, 1.1f, 4));
    CascadeSetup c = fit_cascades(input_at({0.013f, 4, -0.37f}, 0.0f, 4));
    for (size_t i = 0; i < 4; ++i) {
        EXPECT_FLOAT_EQ(a.cascades[i].radius, b.cascades[i].radius);
        float texel = a.cascades[i].texel_world;
        Vec3 d = glm::transpose(a.light_basis) * (c.cascades[i].center - a.cascades[i].center);
        for (float v : {d.x, d.y}) {
            float steps = v / texel;
            EXPECT_NEAR(steps, std::round(steps), 1e-2f) << "cascade " << i;
        }
    }
}

TEST(Cascades, SliceSphereHoldsBothEndsOfTheSlice) {
    for (float n : {0.05f, 6.0f, 30.0f}) {
        float zc = 0, r = 0;
        slice_sphere(n, n * 2 + 5, 0.5f, 1.6f, &zc, &r);
        float k = std::sqrt(0.25f + 0.25f * 1.6f * 1.6f);
        float f = n * 2 + 5;
        EXPECT_LE(std::hypot(zc - n, n * k), r + 1e-3f);
        EXPECT_LE(std::hypot(f - zc, f * k), r + 1e-3f);
    }
}

}  // namespace
}  // namespace orv
