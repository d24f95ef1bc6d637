// The stand-in a mesh casts shadows with: the same triangles in the same places, fewer
// vertices and surfaces.
#include "engine/mesh/shadow_proxy.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <tuple>
#include <vector>

#include "engine/core/transform.h"
#include "engine/mesh/builder.h"
#include "engine/mesh/primitives.h"

namespace orv {
namespace {

using Tri = std::array<float, 9>;

// The triangles of a surface as corner positions, each rotated to start at its smallest
// corner (winding kept), sorted: two surfaces with equal lists draw the same depth.
std::vector<Tri> triangles_of(const Surface& s) {
    std::vector<Tri> out;
    for (size_t t = 0; t < s.triangle_count(); ++t) {
        std::array<Vec3, 3> c = {s.positions[s.corner(t, 0)], s.positions[s.corner(t, 1)],
                                 s.positions[s.corner(t, 2)]};
        auto less = [](const Vec3& a, const Vec3& b) {
            return std::tie(a.x, a.y, a.z) < std::tie(b.x, b.y, b.z);
        };
        int first = 0;
        for (int k = 1; k < 3; ++k)
            if (less(c[size_t(k)], c[size_t(first)])) first = k;
        Tri tri;
        for (int k = 0; k < 3; ++k) {
            const Vec3& p = c[size_t((first + k) % 3)];
            tri[size_t(k * 3)] = p.x, tri[size_t(k * 3 + 1)] = p.y, tri[size_t(k * 3 + 2)] = p.z;
        }
        out.push_back(tri);
    }
    std::sort(out.begin(), out.end());
    return out;
}

std::vector<Tri> joined(std::vector<Tri> a, const std::vector<Tri>& b) {
    a.insert(a.end(), b.begin(), b.end());
    std::sort(a.begin(), a.end());
    return a;
}

// A car-like mesh: a body, a roof moved up, and a two-sided sheet (a flag, a sign).
std::shared_ptr<Mesh> three_surfaces() {
    MeshBuilder b;
    b.begin_surface(nullptr, "body");
    b.append(box_surface({2, 1, 4}));
    b.begin_surface(nullptr, "roof");
    b.append(box_surface({1.6f, 0.5f, 2}), Transform::translated({0, 0.75f, 0}));
    b.begin_surface(nullptr, "sheet");
    b.append(plane_surface({1, 1}), Transform::translated({0, 2, 0}));
    return b.build("car");
}

TEST(ShadowProxy, WeldsSplitCornersAndKeepsEveryTriangle) {
    auto box = make_box({1, 2, 3});
    ASSERT_EQ(box->surface(0).vertex_count(), 24u);  // four corners per face, for its normals
    ShadowProxy p = make_shadow_proxy(*box, {CasterFaces::Culled});
    ASSERT_TRUE(p.mesh);
    ASSERT_EQ(p.culled, 0);
    EXPECT_EQ(p.both, -1);
    EXPECT_EQ(p.source_vertices, 24u);
    const Surface& s = p.mesh->surface(size_t(p.culled));
    EXPECT_EQ(s.vertex_count(), 8u);
    EXPECT_EQ(triangles_of(s), triangles_of(box->surface(0)));
}

TEST(ShadowProxy, MergesSurfacesByHowTheirFacesCast) {
    auto car = three_surfaces();
    struct Case {
        const char* what;
        std::vector<CasterFaces> faces;
        std::vector<size_t> culled, both;  // source surfaces expected in each
    } cases[] = {
        {"all culled",
         {CasterFaces::Culled, CasterFaces::Culled, CasterFaces::Culled},
         {0, 1, 2},
         {}},
        {"a two-sided sheet apart",
         {CasterFaces::Culled, CasterFaces::Culled, CasterFaces::Both},
         {0, 1},
         {2}},
        {"a surface that casts nothing left out",
         {CasterFaces::Culled, CasterFaces::None, CasterFaces::Both},
         {0},
         {2}},
        {"only two-sided", {CasterFaces::None, CasterFaces::Both, CasterFaces::Both}, {}, {1, 2}},
        {"faces missing for the last surfaces", {CasterFaces::Culled}, {0}, {}},
    };
    for (const Case& c : cases) {
        ShadowProxy p = make_shadow_proxy(*car, c.faces);
        ASSERT_TRUE(p.mesh) << c.what;
        auto expect = [&](int surface, const std::vector<size_t>& from) {
            if (from.empty()) {
                EXPECT_EQ(surface, -1) << c.what;
                return;
            }
            ASSERT_GE(surface, 0) << c.what;
            std::vector<Tri> want;
            for (size_t s : from) want = joined(want, triangles_of(car->surface(s)));
            EXPECT_EQ(triangles_of(p.mesh->surface(size_t(surface))), want) << c.what;
        };
        expect(p.culled, c.culled);
        expect(p.both, c.both);
        EXPECT_EQ(p.mesh->surface_count(), size_t(!c.culled.empty()) + size_t(!c.both.empty()))
            << c.what;
    }
}

TEST(ShadowProxy, NothingCastingGivesNoMesh) {
    auto car = three_surfaces();
    for (const auto& faces :
         {std::vector<CasterFaces>{}, std::vector<CasterFaces>(3, CasterFaces::None)}) {
        ShadowProxy p = make_shadow_proxy(*car, faces);
        EXPECT_FALSE(p.mesh);
        EXPECT_EQ(p.culled, -1);
        EXPECT_EQ(p.both, -1);
    }
    Mesh empty;
    EXPECT_FALSE(make_shadow_proxy(empty, {CasterFaces::Culled}).mesh);
}

TEST(ShadowProxy, TrianglesWithoutAreaAreDroppedAndSignedZerosWeld) {
    Surface s;
    // A quad whose corners at x = 0 are written as +0 on one triangle and -0 on the other,
    // and a triangle with two corners in one place.
    s.positions = {{0.0f, 0, 0},   {1, 0, 0}, {1, 0, -1}, {-0.0f, 0, 0}, {1, 0, -1},
                   {-0.0f, 0, -1}, {5, 0, 0}, {5, 0, 0},  {6, 0, 1}};
    auto mesh = make_mesh({s});
    ShadowProxy p = make_shadow_proxy(*mesh, {CasterFaces::Culled});
    ASSERT_TRUE(p.mesh);
    const Surface& out = p.mesh->surface(size_t(p.culled));
    EXPECT_EQ(out.triangle_count(), 2u);
    EXPECT_EQ(out.vertex_count(), 4u);
}

}  // namespace
}  // namespace orv
