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
