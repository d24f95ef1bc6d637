/*
 * Checks how a camera's view is cut into depth slices, each with its own shadow map tile in one
 * shared atlas. The tests build a camera and light, fit the cascades, then push world points
 * through a cascade's atlas matrix and see which texel they land on. They compare that texel with
 * the tile, and with the smaller drawn part of it, which shrinks further when receiver boxes are
 * given. The rest cover stability: map scale under turning, whole-texel steps under sliding, and
 * the bounding sphere that holds a slice.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#include "engine/render/shadow_cascades.h"

namespace orv {
namespace {

// The origin goes in after the rotation because assigning the whole transform would overwrite it.
// The camera only yaws, so its forward and right axes stay horizontal, and the height arithmetic
// in the receiver test relies on that.
CascadeInput input_at(const Vec3& eye, float yaw, int count) {
    CascadeInput in;
    in.camera_world = Transform::rotated({0, 1, 0}, yaw);
    in.camera_world.origin = eye;
    in.fov_y = float(deg_to_rad(50.0));
    in.aspect = 16.0f / 9.0f;
    in.near = 0.05f;
    in.light_dir = glm::normalize(Vec3(-1.0f, -1.0f, 0.2f));
    // Whatever the count, the last split in use is 60 m, so one, two and four cascades cover the
    // same depth and differ only in how it is divided. Entries past the count are zero.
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
            // The camera looks down its own negative z axis, so forward is the negated third basis
            // column.
            Vec3 fwd = -cam.basis[2];
            float mid = 0.5f * (c.near_depth + c.far_depth);
            // Half of the 50 degree vertical field of view set in input_at; the two must change
            // together. The 1.77 used below is just under 16/9, which keeps the corner point
            // barely inside the view.
            float th = std::tan(float(deg_to_rad(25.0))) * c.far_depth;
            for (const Vec3& p :
                 {cam.origin + fwd * mid,
                  cam.origin + fwd * c.far_depth + cam.basis[0] * th * 1.77f + cam.basis[1] * th}) {
                // The result is used without dividing by w, which holds only while the light's
                // projection is orthographic. The tile rectangle stores its low corner in x and y
                // and its high corner in z and w, in the same units as the projected point.
                Vec4 s = c.atlas_matrix * Vec4(p, 1.0f);
                EXPECT_GT(s.x, c.atlas_rect.x) << count;
                EXPECT_LT(s.x, c.atlas_rect.z) << count;
                EXPECT_GT(s.y, c.atlas_rect.y) << count;
                EXPECT_LT(s.y, c.atlas_rect.w) << count;
                // Depth must stay strictly between 0 and 1, or the point would lie outside the
                // range the map can store.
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
            // Tangents of the half angles: about 0.466 vertically and 0.829 horizontally.
            // Multiplied by a depth they give the half height and half width of the view there.
            float tan_y = std::tan(in.fov_y * 0.5f), tan_x = tan_y * in.aspect;
            float prev_len = 0.0f;  // the blend band lies in the previous slice
            for (const Cascade& c : cs.cascades) {
                ASSERT_GE(c.used_origin.x, c.viewport_origin.x);
                ASSERT_GE(c.used_origin.y, c.viewport_origin.y);
                ASSERT_LE(c.used_origin.x + c.used_size.x, c.viewport_origin.x + c.viewport_size);
                ASSERT_LE(c.used_origin.y + c.used_size.y, c.viewport_origin.y + c.viewport_size);
                // Must be computed before prev_len is overwritten on the next line. After a slice
                // from 6 m to 12 m the band is 0.15 * 6 = 0.9 m, so the following slice is also
                // sampled at 11.1 m. The first slice has no predecessor and gets a band of 0.
                float band = 0.15f * prev_len;
                prev_len = c.far_depth - c.near_depth;
                // The max keeps the band sample from falling in front of the camera's near plane.
                for (float d : {std::max(in.near, c.near_depth - band), c.near_depth,
                                0.5f * (c.near_depth + c.far_depth), c.far_depth})
                    for (float sx : {-1.0f, -0.3f, 1.0f})
                        for (float sy : {-1.0f, 0.5f, 1.0f}) {
                            // sx and sy are fractions of the half width and half height at depth
                            // d, so -1 and 1 lie exactly on the edges of the view.
                            Vec3 p = in.camera_world.origin + fwd * d + right * (sx * d * tan_x) +
                                     up * (sy * d * tan_y);
                            Vec4 s = c.atlas_matrix * Vec4(p, 1.0f);
                            // Scaled from atlas fractions to texels, the unit of used_origin and
                            // used_size, which are measured from the atlas corner and not from the
                            // tile's.
                            float tx = s.x * float(in.atlas_size), ty = s.y * float(in.atlas_size);
                            EXPECT_GE(tx, float(c.used_origin.x)) << count << " " << d;
                            EXPECT_LE(tx, float(c.used_origin.x + c.used_size.x))
                                << count << " " << d;
                            EXPECT_GE(ty, float(c.used_origin.y)) << count << " " << d;
                            EXPECT_LE(ty, float(c.used_origin.y + c.used_size.y))
                                << count << " " << d;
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

TEST(Cascades, ReceiverBoundsNarrowTheDrawnPartToWhatSurfacesCanRead) {
    // A camera 4 m above a street whose surfaces all lie between the ground and 12 m up:
    // the slices reach far below the ground and above the roofs, which nobody reads.
    struct Case {
        const char* what;
        Aabb box;
    };
    // Each box is a corner and a size, so the street spans -100 to 100 in x and z and 0 to 12 in
    // y. The second box has no height at all and must still count as a receiver. The third
    // contains the whole view, so it must cut nothing away.
    const Case cases[] = {
        {"street", {{-100, 0, -100}, {200, 12, 200}}},
        {"ground only", {{-100, 0, -100}, {200, 0, 200}}},
        {"holds every slice", {{-500, -500, -500}, {1000, 1000, 1000}}},
    };
    for (const Case& k : cases) {
        for (int count : {1, 2, 4}) {
            CascadeInput in = input_at({3, 4, -2}, 0.3f, count);
            // The same input is fitted first without receivers and then with them, so any
            // difference between the two comes from the receivers alone.
            CascadeSetup all = fit_cascades(in);
            in.has_receivers = true;
            in.receivers = {k.box};
            CascadeSetup cut = fit_cascades(in);
            Vec3 fwd = -in.camera_world.basis[2], right = in.camera_world.basis[0],
                 up = in.camera_world.basis[1];
            float tan_y = std::tan(in.fov_y * 0.5f), tan_x = tan_y * in.aspect;
            for (size_t i = 0; i < cut.cascades.size(); ++i) {
                const Cascade& a = all.cascades[i];
                const Cascade& c = cut.cascades[i];
                // Same map: only the part that is cleared and drawn changes.
                EXPECT_EQ(a.view_proj, c.view_proj) << k.what;
                int area_all = a.used_size.x * a.used_size.y, area = c.used_size.x * c.used_size.y;
                // A slice that reaches a metre past the box's floor or ceiling loses that part.
                float lowest = 1e9f, highest = -1e9f;
                // The view is tallest at the far end, so its top and bottom edges there give the
                // slice's height range. From an eye at 4 m, a slice ending at 6 m spans about 1.2
                // m to 6.8 m and stays within the street box, while one ending at 12 m reaches
                // down to about -1.6 m and must shrink.
                for (float sy : {-1.0f, 1.0f}) {
                    float y = (in.camera_world.origin + fwd * c.far_depth +
                               up * (sy * c.far_depth * tan_y))
                                  .y;
                    lowest = std::min(lowest, y);
                    highest = std::max(highest, y);
                }
                if (lowest < k.box.position.y - 1.0f || highest > k.box.end().y + 1.0f)
                    EXPECT_LT(area, area_all) << k.what << " " << count << " " << i;
                else
                    EXPECT_EQ(area, area_all) << k.what << " " << count << " " << i;
                // Points of the slice inside the box still read inside the drawn part.
                for (float d : {c.near_depth, 0.5f * (c.near_depth + c.far_depth), c.far_depth})
                    for (float sx = -1.0f; sx <= 1.0f; sx += 0.25f)
                        for (float sy = -1.0f; sy <= 1.0f; sy += 0.25f) {
                            Vec3 p = in.camera_world.origin + fwd * d + right * (sx * d * tan_x) +
                                     up * (sy * d * tan_y);
                            Vec3 lo = k.box.position, hi = k.box.end();
                            // A surface on the box's floor or ceiling, under or over p.
                            Vec3 q(p.x, std::clamp(p.y, lo.y, hi.y), p.z);
                            // The clamp has already settled y, so only x or z can still put q
                            // outside the box.
                            if (glm::any(glm::lessThan(q, lo)) || glm::any(glm::greaterThan(q, hi)))
                                continue;
                            float dq = glm::dot(q - in.camera_world.origin, fwd);
                            // Clamping may have moved q out of the view, where no lookup happens,
                            // so it is tested again. With a level camera, depth and sideways
                            // offset barely change and the vertical test does the work: at 6 m the
                            // half height is about 2.8 m, so ground 4 m below the eye is skipped.
                            if (dq < c.near_depth || dq > c.far_depth) continue;
                            Vec3 rq = q - in.camera_world.origin;
                            if (std::abs(glm::dot(rq, right)) > dq * tan_x ||
                                std::abs(glm::dot(rq, up)) > dq * tan_y)
                                continue;
                            Vec4 s = c.atlas_matrix * Vec4(q, 1.0f);
                            float tx = s.x * float(in.atlas_size), ty = s.y * float(in.atlas_size);
                            EXPECT_GE(tx, float(c.used_origin.x)) << k.what;
                            EXPECT_LE(tx, float(c.used_origin.x + c.used_size.x)) << k.what;
                            EXPECT_GE(ty, float(c.used_origin.y)) << k.what;
                            EXPECT_LE(ty, float(c.used_origin.y + c.used_size.y)) << k.what;
                        }
            }
        }
    }
}

TEST(Cascades, SlicesThatMeetNoReceiverAreNotDrawn) {
    // Everything lit sits 20 m to 25 m ahead: the near slices read nothing, the far one does.
    CascadeInput in = input_at({0, 4, 0}, 0.0f, 4);
    in.has_receivers = true;
    // With no yaw the camera looks along -z, so z from -25 to -20 means depths of 20 m to 25 m.
    in.receivers = {Aabb{{-2, 0, -25}, {4, 3, 5}}};
    CascadeSetup cs = fit_cascades(in);
    ASSERT_EQ(cs.cascades.size(), 4u);
    for (size_t i = 0; i < 4; ++i) {
        // Two depth ranges overlap when each starts before the other ends. The slice from 12 m to
        // 30 m passes; the one from 30 m to 60 m fails because 30 is not below 25. A slice that
        // meets nothing stays in the list with a drawn area of zero.
        bool meets = cs.cascades[i].far_depth > 20.0f && cs.cascades[i].near_depth < 25.0f;
        EXPECT_EQ(cs.cascades[i].used_size.x * cs.cascades[i].used_size.y > 0, meets) << i;
    }
}

TEST(Cascades, SeveralReceiversDrawLessThanTheirMergedBoundsAndHoldTheirLookups) {
    // Two rows of walls along a street, and nothing over the road between them.
    CascadeInput in = input_at({0, 1.5f, 0}, 0.0f, 2);
    in.has_receivers = true;
    // The walls stand 10 m to either side of the eye. At 6 m the view is only about 5 m wide to
    // each side, so the near slice sees neither wall, yet the merged box spans the road and fills
    // that slice.
    const Aabb walls[2] = {{{-14, 0, -70}, {4, 12, 70}}, {{10, 0, -70}, {4, 12, 70}}};
    in.receivers = {walls[0], walls[1]};
    CascadeSetup two = fit_cascades(in);
    in.receivers = {walls[0].merged(walls[1])};
    CascadeSetup merged = fit_cascades(in);
    Vec3 eye = in.camera_world.origin, fwd = -in.camera_world.basis[2],
         right = in.camera_world.basis[0], up = in.camera_world.basis[1];
    float tan_y = std::tan(in.fov_y * 0.5f), tan_x = tan_y * in.aspect;
    int area_two = 0, area_merged = 0;
    for (size_t i = 0; i < 2; ++i) {
        const Cascade& c = two.cascades[i];
        area_two += c.used_size.x * c.used_size.y;
        area_merged += merged.cascades[i].used_size.x * merged.cascades[i].used_size.y;
        for (const Aabb& w : walls)
            for (float fx = 0.0f; fx <= 1.0f; fx += 0.125f)
                for (float fy = 0.0f; fy <= 1.0f; fy += 0.125f)
                    for (float fz = 0.0f; fz <= 1.0f; fz += 0.0625f) {
                        // The fractions step by powers of two, which floats hold exactly, so the
                        // loops do reach 1 and sample the walls' far faces.
                        Vec3 q = w.position + w.size * Vec3(fx, fy, fz), r = q - eye;
                        float d = glm::dot(r, fwd);
                        // Wall points outside this slice of the view are never looked up, so they
                        // may fall outside the drawn part.
                        if (d < c.near_depth || d > c.far_depth ||
                            std::abs(glm::dot(r, right)) > d * tan_x ||
                            std::abs(glm::dot(r, up)) > d * tan_y)
                            continue;
                        Vec4 t = c.atlas_matrix * Vec4(q, 1.0f);
                        float tx = t.x * float(in.atlas_size), ty = t.y * float(in.atlas_size);
                        EXPECT_GE(tx, float(c.used_origin.x)) << i;
                        EXPECT_LE(tx, float(c.used_origin.x + c.used_size.x)) << i;
                        EXPECT_GE(ty, float(c.used_origin.y)) << i;
                        EXPECT_LE(ty, float(c.used_origin.y + c.used_size.y)) << i;
                    }
    }
    // Areas are summed over both slices: the saving is required in total, not in each slice.
    EXPECT_LT(area_two, area_merged);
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
        // The transpose of a rotation is its inverse, so this turns the centre's world movement
        // into light space. There x and y run along the map and must move in whole texels; z is
        // depth and is left unchecked.
        Vec3 d = glm::transpose(a.light_basis) * (c.cascades[i].center - a.cascades[i].center);
        for (float v : {d.x, d.y}) {
            float steps = v / texel;
            // The tolerance is a hundredth of a texel, leaving room for float rounding only.
            EXPECT_NEAR(steps, std::round(steps), 1e-2f) << "cascade " << i;
        }
    }
}

TEST(Cascades, SliceSphereHoldsBothEndsOfTheSlice) {
    for (float n : {0.05f, 6.0f, 30.0f}) {
        float zc = 0, r = 0;
        slice_sphere(n, n * 2 + 5, 0.5f, 1.6f, &zc, &r);
        // Distance of a slice corner from the view axis per metre of depth. A half height of 0.5
        // and a half width of 0.8 give sqrt(0.25 + 0.64), about 0.943.
        float k = std::sqrt(0.25f + 0.25f * 1.6f * 1.6f);
        float f = n * 2 + 5;
        // The sphere's centre lies on the axis at depth zc, so the four corners of one end are
        // equally far from it and one check covers them. A sphere is convex, so holding both ends'
        // corners means holding the whole slice.
        EXPECT_LE(std::hypot(zc - n, n * k), r + 1e-3f);
        EXPECT_LE(std::hypot(f - zc, f * k), r + 1e-3f);
    }
}

}  // namespace
}  // namespace orv
