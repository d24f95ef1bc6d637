// The low-poly car mesh: surface order and counts, the three bodies' bounds, winding, and
// the bucket and primitive steps on their own.
#include <gtest/gtest.h>

#include <algorithm>

#include "engine/material/material.h"
#include "game/lowpoly_car.h"

namespace orv {
namespace {

// Gives each role a material that differs only by name, so a test can read back which role landed
// on which surface.
std::shared_ptr<Material> mat(const char* name) {
    return std::make_shared<SurfaceMaterial>(name);
}

// Passes five distinct materials in the order of the surfaces they end up on: surface 0 is paint,
// 1 dark, 2 light, 3 red, 4 rim. The tests below index surfaces by these numbers.
std::shared_ptr<Mesh> build_kind(int kind) {
    return LowpolyCar::build(kind, mat("paint"), mat("dark"), mat("light"), mat("red"), mat("rim"));
}

TEST(LowpolyCar, EveryKindHasFiveSurfacesWithTheSameCounts) {
    const size_t tris[5] = {48, 428, 24, 24, 256};
    const char* roles[5] = {"paint", "dark", "light", "red", "rim"};
    // 3 and -1 lie outside the three bodies 0 to 2; they must still give a complete car with the
    // same counts.
    for (int kind : {0, 1, 2, 3, -1}) {
        SCOPED_TRACE(kind);
        auto m = build_kind(kind);
        ASSERT_EQ(m->surface_count(), 5u);
        for (size_t i = 0; i < 5; ++i) {
            EXPECT_EQ(m->surface(i).triangle_count(), tris[i]) << roles[i];
            EXPECT_EQ(m->surface_material(i)->name, roles[i]);
            // Positions, normals and indices only.
            EXPECT_TRUE(m->surface(i).uvs.empty());
            EXPECT_TRUE(m->surface(i).tangents.empty());
            EXPECT_EQ(m->surface(i).normals.size(), m->surface(i).positions.size());
        }
        // The sum of the table above: 48 + 428 + 24 + 24 + 256 = 780.
        EXPECT_EQ(m->triangle_count(), 780u);
        EXPECT_EQ(m->vertex_count(), 1032u);
    }
}

TEST(LowpolyCar, BoundsOfTheThreeBodies) {
    struct Case {
        int kind;
        Vec3 lo, hi;
    } cases[] = {
        {0, {-1.03f, 0.0f, -2.3f}, {1.03f, 1.324f, 2.3f}},
        {1, {-1.0f, 0.0f, -2.0f}, {1.0f, 1.2851f, 2.0f}},  // windscreen edge above the roof
        {2, {-1.1f, 0.0f, -2.525f}, {1.1f, 1.754f, 2.525f}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.kind);
        Aabb box = build_kind(c.kind)->aabb();
        for (int a = 0; a < 3; ++a) {
            EXPECT_NEAR(box.position[a], c.lo[a], 1e-4);
            EXPECT_NEAR(box.end()[a], c.hi[a], 1e-4);
        }
    }
}

TEST(LowpolyCar, TyresTouchTheGroundAndLightsSitFrontAndBack) {
    for (int kind : {0, 1, 2}) {
        SCOPED_TRACE(kind);
        auto m = build_kind(kind);
        float low = 1e9f;
        // Surface 1 is the dark one, which includes the tyres, so its lowest vertex is where the
        // car meets the ground.
        for (const Vec3& p : m->surface(1).positions) low = std::min(low, p.y);
        EXPECT_NEAR(low, 0.0f, 1e-6);
        // Tests the rearmost edge of the headlights' box, not its centre, so the whole surface has
        // to lie ahead of the origin. The next check does the same for the tail lights with the
        // front edge.
        EXPECT_LT(m->surface(2).bounds().end().z, 0.0f);     // headlights toward -z
        EXPECT_GT(m->surface(3).bounds().position.z, 0.0f);  // tail lights toward +z
    }
}

TEST(LowpolyCar, OtherKindValuesBuildTheMediumBodyWithTheCabinSetBack) {
    auto k0 = build_kind(0);
    auto k3 = build_kind(3);
    // Lower body (the first box of paint) is identical; the cabin moves from -0.1 to +0.22.
    EXPECT_EQ(LowpolyCar::dims(3).body_len, LowpolyCar::dims(0).body_len);
    // A box takes 24 vertices, so the fourth starts at 3 * 24 = 72. This relies on the order in
    // which the paint boxes are appended: put another box before the cabin and the offset must
    // change.
    auto cabin_centre = [](const Mesh& m) {
        const Surface& s = m.surface(0);
        Aabb b = Aabb::from_points(s.positions.data() + 72, 24);  // fourth box
        return b.center();
    };
    EXPECT_NEAR(cabin_centre(*k0).z, -0.1f, 1e-5);
    EXPECT_NEAR(cabin_centre(*k3).z, 0.22f, 1e-5);
    // The cabin's shift of 0.32 must not lengthen the car: it stays within the length set by the
    // rest of the paint.
    EXPECT_NEAR(k3->surface(0).bounds().size.z, k0->surface(0).bounds().size.z, 1e-5);
}

TEST(LowpolyCar, OneMaterialForEveryRoleStillGivesFiveSurfaces) {
    auto one = mat("all");
    auto m = LowpolyCar::build(0, one, one, one, one, one);
    ASSERT_EQ(m->surface_count(), 5u);
    // Surfaces go by role, not by material, so equal pointers must not merge them.
    for (size_t i = 0; i < 5; ++i) EXPECT_EQ(m->surface_material(i), one);
}

// Every triangle must wind counter-clockwise seen from outside: its face normal points the
// same way as its vertices' normals. A mirrored or mis-ordered primitive shows up here.
TEST(LowpolyCar, TrianglesFaceOutward) {
    auto m = build_kind(2);
    for (size_t si = 0; si < m->surface_count(); ++si) {
        const Surface& s = m->surface(si);
        for (size_t t = 0; t < s.triangle_count(); ++t) {
            uint32_t a = s.corner(t, 0), b = s.corner(t, 1), c = s.corner(t, 2);
            // The cross product of two edges follows the winding, and its dot product with the
            // summed normals is positive only when both point the same way. A triangle without
            // area gives zero and fails as well.
            Vec3 face =
                glm::cross(s.positions[b] - s.positions[a], s.positions[c] - s.positions[a]);
            Vec3 n = s.normals[a] + s.normals[b] + s.normals[c];
            ASSERT_GT(glm::dot(face, n), 0.0f) << "surface " << si << " triangle " << t;
        }
    }
}

TEST(LowpolyCar, Primitives) {
    auto box = LowpolyCar::_box_arrays({2, 4, 6});
    // Four vertices for each of six faces, so that every face keeps its own flat normal; two
    // triangles per face make 36 indices.
    EXPECT_EQ(box.positions.size(), 24u);
    EXPECT_EQ(box.indices.size(), 36u);
    Aabb bb = Aabb::from_points(box.positions.data(), box.positions.size());
    EXPECT_EQ(bb.position, Vec3(-1, -2, -3));
    EXPECT_EQ(bb.size, Vec3(2, 4, 6));

    auto cyl = LowpolyCar::_cyl_arrays(0.5f, 1.0f, 12);
    // With 12 segments a side ring has 13 vertices because the seam is doubled. That gives 26 + 28
    // = 54 vertices, and four triangles per segment make 48 triangles or 144 indices.
    EXPECT_EQ(cyl.positions.size(), size_t(2 * 13 + 2 * 14));
    EXPECT_EQ(cyl.indices.size(), size_t(3 * 4 * 12));
    // Ring vertex 0 sits on +z with a radial normal; the seam vertex repeats it.
    EXPECT_NEAR(cyl.positions[0].z, 0.5f, 1e-6);
    EXPECT_NEAR(cyl.positions[12].z, 0.5f, 1e-6);
    EXPECT_NEAR(cyl.positions[12].x, 0.0f, 1e-6);
    EXPECT_EQ(cyl.normals[0], Vec3(0, 0, 1));
}

TEST(LowpolyCar, AddOffsetsIndicesAndTreatsAnUnindexedSourceAsATriangleList) {
    // Starts from a filled bucket of 24 vertices and 36 indices, so that a missing index offset
    // would show.
    LowpolyCar::Bucket state = LowpolyCar::_box_arrays({1, 1, 1});
    LowpolyCar::Bucket tri;
    tri.positions = {{0, 0, 0}, {1, 0, 0}, {0, 0, -1}};
    tri.normals = {{0, 2, 0}, {0, 2, 0}, {0, 2, 0}};  // not unit: normalised on the way in
    Transform xf = Transform::rotated({1, 0, 0}, float(PI / 2.0));
    xf.origin = {0, 5, 0};
    LowpolyCar::_add(state, tri, xf);
    ASSERT_EQ(state.indices.size(), 39u);
    EXPECT_EQ(state.indices[36], 24u);
    EXPECT_EQ(state.indices[38], 26u);
    EXPECT_NEAR(state.positions[26].y, 6.0f, 1e-6);  // (0, 0, -1) turned to (0, 1, 0)
    EXPECT_NEAR(glm::length(state.normals[25]), 1.0f, 1e-6);
    // The quarter turn takes the normal (0, 2, 0) to (0, 0, 2), which is then scaled to length 1.
    // The move by 5 must not affect it.
    EXPECT_NEAR(state.normals[25].z, 1.0f, 1e-6);
}

TEST(LowpolyCar, RimStandsProudOfTheTyreOnTheOutside) {
    for (float x : {0.84f, -0.84f}) {
        LowpolyCar::Bucket tyre, rim;
        LowpolyCar::_wheel(tyre, {x, 0.32f, 1.0f}, 0.32f, 0.22f, rim);
        Aabb t = Aabb::from_points(tyre.positions.data(), tyre.positions.size());
        Aabb r = Aabb::from_points(rim.positions.data(), rim.positions.size());
        EXPECT_NEAR(t.size.x, 0.22f, 1e-5);
        EXPECT_NEAR(r.size.x, 0.055f, 1e-5);
        // The rim shifts away from the car's middle, so the sign follows x.
        EXPECT_NEAR(r.center().x - x, (x > 0 ? 1 : -1) * 0.0924f, 1e-5);
        float proud = x > 0 ? r.end().x - t.end().x : t.position.x - r.position.x;
        // For x = 0.84 the tyre ends at 0.84 + 0.11 = 0.95 and the rim at 0.84 + 0.0924 + 0.0275 =
        // 0.9599.
        EXPECT_NEAR(proud, 0.0099f, 1e-5);
    }
}

}  // namespace
}  // namespace orv
