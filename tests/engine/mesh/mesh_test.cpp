/*
 * Checks triangle geometry from the shape generators, through normal and tangent generation, to
 * the stored mesh and the builder that joins pieces. A table of shapes with expected counts and
 * bounds feeds three parameterised tests, which make each surface afresh and look at its size,
 * winding and texture directions. The other tests mostly use small surfaces whose normals,
 * tangents and bounds can be worked out by hand. Front faces wind counter-clockwise, v grows down
 * the image, and the tangent's w holds the handedness.
 */
#include "engine/mesh/mesh.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <ostream>
#include <string>

#include "engine/core/log.h"
#include "engine/core/transform.h"
#include "engine/material/material.h"
#include "engine/mesh/builder.h"
#include "engine/mesh/primitives.h"

namespace orv {
namespace {

// Tolerance for unit lengths, dot products and computed positions; the table's bounds are compared
// with a looser 1e-3.
constexpr float EPS = 1e-4f;

// One shape and what it must come out as. The surface is made by a function rather than stored, so
// each test works on a fresh one and building the table runs no generator.
struct PrimitiveCase {
    const char* label;
    std::function<Surface()> make;
    // Triangles without area count too, and vertices are counted after splitting at seams and hard
    // edges.
    size_t triangles;
    size_t vertices;
    // Opposite corners of the bounding box. For round shapes these are the limits of the vertices,
    // not of the ideal curve, so the segment count affects them.
    Vec3 lo, hi;
};

// GoogleTest finds this by argument-dependent lookup when it prints a parameter; without it the
// struct would be shown as raw bytes.
void PrintTo(const PrimitiveCase& c, std::ostream* os) {
    *os << c.label;
}

// A round shape of N segments has N + 1 vertices in a row, because the seam column is repeated. A
// band between two rows has 2N triangles, or N where it meets the pole of a sphere or capsule.
const PrimitiveCase PRIMITIVES[] = {
    {"box",
     [] {
         // Six faces with four corners of their own make 24 vertices; sharing corners would leave
         // one normal for three faces.
         return box_surface({1, 2, 3});
     },
     12,
     24,
     {-0.5f, -1, -1.5f},
     {0.5f, 1, 1.5f}},
    {"plane",
     [] {
         return plane_surface({4, 2});
     },
     2,
     4,
     {-2, 0, -1},
     {2, 0, 1}},
    {"plane cut 3x1",
     [] {
         // Three cuts make 4 cells one way and one cut makes 2 the other, so there are 4 * 2 * 2 =
         // 16 triangles on 5 * 3 = 15 vertices.
         return plane_surface({4, 2}, 3, 1);
     },
     16,
     15,
     {-2, 0, -1},
     {2, 0, 1}},
    {"plane negative cuts",
     [] {
         // Negative cuts count as none, which leaves a single cell of two triangles.
         return plane_surface({1, 1}, -4, -1);
     },
     2,
     4,
     {-0.5f, 0, -0.5f},
     {0.5f, 0, 0.5f}},
    // The closed wheel cylinder: 4N triangles.
    {"cylinder capped",
     [] { return cylinder_surface({.radial_segments = 12}); },
     48,
     54,
     {-0.5f, -0.5f, -0.5f},
     {0.5f, 0.5f, 0.5f}},
    {"cylinder open, 1 ring",
     [] {
         // One ring adds a row between the ends: 3 rows of 5 vertices make 15, and 2 bands of 4
         // segments make 2 * 4 * 2 = 16 triangles.
         return cylinder_surface({.top_radius = 1,
                                  .bottom_radius = 1,
                                  .height = 2,
                                  .radial_segments = 4,
                                  .rings = 1,
                                  .cap_top = false,
                                  .cap_bottom = false});
     },
     16,
     15,
     {-1, -1, -1},
     {1, 1, 1}},
    // A lamp pole tapering to a point: no top cap however it is asked for.
    {"cone",
     [] {
         // Four rows of 9 vertices and 3 bands of 16 triangles, plus a bottom cap of 10 vertices
         // and 8 triangles, give 46 and 56. The band at the tip keeps its 8 triangles without
         // area.
         return cylinder_surface({.top_radius = 0,
                                  .bottom_radius = 0.2f,
                                  .height = 7.2f,
                                  .radial_segments = 8,
                                  .rings = 2});
     },
     56,
     46,
     {-0.2f, -3.6f, -0.2f},
     {0.2f, 3.6f, 0.2f}},
    {"capsule torso",
     [] {
         // Each rounded end has 4 rows, so 8 rows of 9 vertices make 72. Of the 7 bands between
         // them, the two at the poles have 8 triangles and the other five have 16, which gives 96.
         return capsule_surface(
             {.radius = 0.19f, .height = 0.98f, .radial_segments = 8, .rings = 3});
     },
     96,
     72,
     {-0.19f, -0.49f, -0.19f},
     {0.19f, 0.49f, 0.19f}},
    // Shorter than its two ends: the ends touch and the middle has no length.
    {"capsule too short",
     [] {
         // The height is raised from 0.4 to twice the radius, hence bounds of half a unit. The two
         // equator rows then coincide but both stay, so 8 of the 16 triangles have no area.
         return capsule_surface({.radius = 0.5f, .height = 0.4f, .radial_segments = 4, .rings = 1});
     },
     16,
     20,
     {-0.5f, -0.5f, -0.5f},
     {0.5f, 0.5f, 0.5f}},
    {"sphere head",
     [] {
         // For a sphere, rings counts the bands: 6 of them need 7 rows of 9 vertices, and 4 full
         // bands of 16 triangles with 2 polar ones of 8 make 80.
         return sphere_surface(
             {.radius = 0.115f, .height = 0.23f, .radial_segments = 8, .rings = 6});
     },
     80,
     63,
     {-0.115f, -0.115f, -0.115f},
     {0.115f, 0.115f, 0.115f}},
    {"spheroid",
     [] { return sphere_surface({.radius = 1, .height = 4, .radial_segments = 4, .rings = 4}); },
     24,
     25,
     {-1, -2, -1},
     {1, 2, 1}},
    // Counts below the minimum are raised: 3 segments, 2 rings.
    {"sphere minimum",
     [] { return sphere_surface({.radial_segments = 1, .rings = 0}); },
     6,
     12,
     {-0.433f, -0.5f, -0.25f},
     {0.433f, 0.5f, 0.5f}},
};

// Holds no state; it carries the parameter type, and each test of the suite runs once per row of
// the table.
class Primitive : public ::testing::TestWithParam<PrimitiveCase> {};

TEST_P(Primitive, CountsAndBounds) {
    const PrimitiveCase& c = GetParam();
    Surface s = c.make();
    // Asserted first, since counts and bounds mean little when the indices or array sizes are
    // wrong.
    ASSERT_TRUE(s.is_valid());
    EXPECT_EQ(s.triangle_count(), c.triangles);
    EXPECT_EQ(s.vertex_count(), c.vertices);
    Aabb b = s.bounds();
    for (int i = 0; i < 3; ++i) {
        EXPECT_NEAR(b.position[i], c.lo[i], 1e-3f) << "axis " << i;
        EXPECT_NEAR(b.end()[i], c.hi[i], 1e-3f) << "axis " << i;
    }
}

// Every face winds counter-clockwise from outside, its corners' normals agree with it, and
// (the shapes being convex around the origin) it faces away from the centre.
TEST_P(Primitive, NormalsPointOutward) {
    Surface s = GetParam().make();
    ASSERT_EQ(s.normals.size(), s.positions.size());
    for (const Vec3& n : s.normals) EXPECT_NEAR(glm::length(n), 1.0f, EPS);
    size_t checked = 0;
    for (size_t t = 0; t < s.triangle_count(); ++t) {
        Vec3 p[3], n[3];
        for (int k = 0; k < 3; ++k) {
            p[k] = s.positions[s.corner(t, k)];
            n[k] = s.normals[s.corner(t, k)];
        }
        // The cross product points to the side from which the corners run counter-clockwise. Its
        // length is twice the triangle's area, so close to zero there is no direction to
        // normalise.
        Vec3 face = glm::cross(p[1] - p[0], p[2] - p[0]);
        if (glm::length(face) < 1e-9f) continue;  // the cone's tip
        face = glm::normalize(face);
        // Smooth normals differ from the face's own, so they only have to lie on the same side,
        // less than 90 degrees away.
        for (int k = 0; k < 3; ++k) EXPECT_GT(glm::dot(face, n[k]), 0.0f) << "triangle " << t;
        Vec3 centroid = (p[0] + p[1] + p[2]) / 3.0f;
        // A plane passes through the origin, where the centroid test gives zero whichever way the
        // face looks. Having no height, it is required to face +y instead.
        if (s.bounds().size.y > 0.0f)
            EXPECT_GT(glm::dot(face, centroid), 0.0f) << "triangle " << t;
        else
            EXPECT_GT(face.y, 0.99f);
        ++checked;
    }
    // Fails if every triangle was skipped, in which case the loop would have passed without
    // testing anything.
    EXPECT_GT(checked, 0u);
}

// Tangents follow growing u, bitangents point up the image, and since every primitive's
// texture is seen unmirrored from outside, all handedness signs are +1.
TEST_P(Primitive, TangentsFollowTheTexture) {
    Surface s = GetParam().make();
    ASSERT_EQ(s.tangents.size(), s.positions.size());
    ASSERT_EQ(s.uvs.size(), s.positions.size());
    for (size_t i = 0; i < s.tangents.size(); ++i) {
        Vec3 t(s.tangents[i]);
        EXPECT_NEAR(glm::length(t), 1.0f, EPS);
        EXPECT_NEAR(glm::dot(t, s.normals[i]), 0.0f, EPS);
        // Compared exactly, because w is a sign and not a measured quantity.
        EXPECT_EQ(s.tangents[i].w, 1.0f) << "vertex " << i;
    }
    for (size_t t = 0; t < s.triangle_count(); ++t) {
        uint32_t a = s.corner(t, 0), b = s.corner(t, 1), c = s.corner(t, 2);
        Vec3 e1 = s.positions[b] - s.positions[a], e2 = s.positions[c] - s.positions[a];
        Vec2 d1 = s.uvs[b] - s.uvs[a], d2 = s.uvs[c] - s.uvs[a];
        // Twice the signed area in texture space. At zero the division below has no meaning, and a
        // triangle without area in space has no direction to compare with.
        float det = d1.x * d2.y - d2.x * d1.y;
        if (std::fabs(det) < 1e-9f || glm::length(glm::cross(e1, e2)) < 1e-9f) continue;
        // Solves e1 = d1.x * dpdu + d1.y * dpdv, and the same for e2, to find how the position
        // moves as u and v grow.
        Vec3 dpdu = (e1 * d2.y - e2 * d1.y) / det, dpdv = (e2 * d1.x - e1 * d2.x) / det;
        for (uint32_t v : {a, b, c}) {
            Vec3 tan(s.tangents[v]);
            // The bitangent is not stored but rebuilt from normal, tangent and sign. It has to
            // oppose dpdv, since v grows downwards in the image.
            Vec3 bit = s.tangents[v].w * glm::cross(s.normals[v], tan);
            EXPECT_GT(glm::dot(tan, dpdu), 0.0f) << "triangle " << t;
            EXPECT_LT(glm::dot(bit, dpdv), 0.0f) << "triangle " << t;
        }
    }
}

// GoogleTest accepts only letters, digits and underscores in these names, so "plane cut 3x1"
// becomes plane_cut_3x1. Labels must stay distinct after the replacement, or registering the tests
// fails.
INSTANTIATE_TEST_SUITE_P(All, Primitive, ::testing::ValuesIn(PRIMITIVES),
                         [](const ::testing::TestParamInfo<PrimitiveCase>& info) {
                             std::string n = info.param.label;
                             for (char& ch : n)
                                 if (!std::isalnum(static_cast<unsigned char>(ch))) ch = '_';
                             return n;
                         });

TEST(Primitives, MeshesCarryKindMaterialAndCounts) {
    auto mat = std::make_shared<SurfaceMaterial>();
    auto box = make_box({2, 2, 2}, mat);
    EXPECT_EQ(box->kind(), MeshKind::Box);
    EXPECT_STREQ(box->kind_name(), "BoxMesh");
    ASSERT_EQ(box->surface_count(), 1u);
    // Compares pointers: the mesh has to hold the very material passed in, not an equal copy.
    EXPECT_EQ(box->surface_material(0), mat);
    EXPECT_EQ(box->triangle_count(), 12u);
    EXPECT_EQ(make_sphere({})->kind(), MeshKind::Sphere);
    EXPECT_EQ(make_capsule({})->kind(), MeshKind::Capsule);
    EXPECT_EQ(make_cylinder({})->kind(), MeshKind::Cylinder);
    EXPECT_EQ(make_plane({1, 1})->kind(), MeshKind::Plane);
}

TEST(Primitives, CylinderSeamRepeatsTheFirstColumnExactly) {
    // The low-poly car's wheels rely on ring vertex i at (r sin a, y, r cos a).
    Surface s = cylinder_surface({.top_radius = 2,
                                  .bottom_radius = 2,
                                  .radial_segments = 6,
                                  .cap_top = false,
                                  .cap_bottom = false});
    // The top row comes first, and the default height of 1 puts it at y = 0.5.
    EXPECT_EQ(s.positions[0], Vec3(0, 0.5f, 2));
    // Six segments give 7 vertices in a row, so vertex 6 closes the ring. It is compared exactly
    // because a sine taken at a full turn is not quite zero in floating point, and such a
    // difference would open a crack at the seam.
    EXPECT_EQ(s.positions[6], s.positions[0]);
    EXPECT_NEAR(s.positions[1].x, 2 * std::sin(PI / 3), EPS);
    EXPECT_NEAR(s.positions[1].z, 2 * std::cos(PI / 3), EPS);
    EXPECT_EQ(s.uvs[6].x, 1.0f);
}

// A roof of two triangles sharing the ridge edge: the ridge vertices get the area-weighted
// mean of both faces, the eaves only their own face.
TEST(GenerateNormals, SharedVerticesAverageByArea) {
    Surface s;
    s.positions = {{-1, 0, 0}, {0, 1, -1}, {0, 1, 1}, {3, 0, 0}};
    s.indices = {0, 2, 1, 1, 2, 3};
    generate_normals(s);
    // Left unnormalised, each cross product carries its face's area as weight: left is (-2, 2, 0)
    // and right is (2, 6, 0). Their sum (0, 8, 0) makes the ridge normal point straight up.
    Vec3 left = glm::cross(s.positions[2] - s.positions[0], s.positions[1] - s.positions[0]);
    Vec3 right = glm::cross(s.positions[2] - s.positions[1], s.positions[3] - s.positions[1]);
    Vec3 ridge = glm::normalize(left + right);
    EXPECT_NEAR(glm::distance(s.normals[1], ridge), 0.0f, EPS);
    EXPECT_NEAR(glm::distance(s.normals[2], ridge), 0.0f, EPS);
    EXPECT_NEAR(glm::distance(s.normals[0], glm::normalize(left)), 0.0f, EPS);
    EXPECT_NEAR(glm::distance(s.normals[3], glm::normalize(right)), 0.0f, EPS);
    // The larger right-hand face pulls the ridge toward itself.
    EXPECT_GT(glm::dot(ridge, glm::normalize(right)), glm::dot(ridge, glm::normalize(left)));
}

TEST(GenerateNormals, UnindexedListAndUnusedVertices) {
    Surface s;
    s.positions = {{0, 0, 0}, {0, 0, 1}, {1, 0, 0}};  // counter-clockwise from above
    generate_normals(s);
    for (const Vec3& n : s.normals) EXPECT_NEAR(glm::distance(n, Vec3(0, 1, 0)), 0.0f, EPS);

    // The three indexed points lie on one line and the fourth belongs to no triangle, so neither
    // has a face to take a normal from. All four get exactly +y instead of the NaN that
    // normalising a zero vector would give.
    Surface d;
    d.positions = {{0, 0, 0}, {1, 0, 0}, {2, 0, 0}, {5, 5, 5}};  // degenerate + unused
    d.indices = {0, 1, 2};
    generate_normals(d);
    for (const Vec3& n : d.normals) EXPECT_EQ(n, Vec3(0, 1, 0));
}

// A quad facing +z whose texture is mirrored left to right flips the handedness.
TEST(GenerateTangents, MirroredTextureFlipsHandedness) {
    struct Case {
        bool mirrored;
        float w;
        Vec3 tangent;
    };
    // Mirroring makes u grow towards -x, so the tangent turns round. With normal +z, cross(n, t)
    // then points down, and w = -1 brings the bitangent back up.
    for (const Case& c : {Case{false, 1.0f, {1, 0, 0}}, Case{true, -1.0f, {-1, 0, 0}}}) {
        Surface s;
        s.positions = {{-1, 1, 0}, {1, 1, 0}, {1, -1, 0}, {-1, -1, 0}};
        s.normals.assign(4, Vec3(0, 0, 1));
        s.uvs = {{0, 0}, {1, 0}, {1, 1}, {0, 1}};
        if (c.mirrored)
            for (Vec2& uv : s.uvs) uv.x = 1.0f - uv.x;
        s.indices = {0, 3, 2, 0, 2, 1};
        generate_tangents(s);
        for (const Vec4& t : s.tangents) {
            EXPECT_EQ(t.w, c.w) << "mirrored " << c.mirrored;
            EXPECT_NEAR(glm::distance(Vec3(t), c.tangent), 0.0f, EPS);
        }
    }
}

TEST(GenerateTangents, WithoutUvsStillPerpendicular) {
    Surface s = sphere_surface({});
    // With no texture direction to follow, any unit vector at right angles to the normal will do,
    // so only those two properties are checked.
    s.uvs.clear();
    generate_tangents(s);
    for (size_t i = 0; i < s.tangents.size(); ++i) {
        EXPECT_NEAR(glm::dot(Vec3(s.tangents[i]), s.normals[i]), 0.0f, EPS);
        EXPECT_NEAR(glm::length(Vec3(s.tangents[i])), 1.0f, EPS);
    }
}

TEST(Mesh, InvalidSurfacesAreDroppedWithAWarning) {
    struct Case {
        const char* label;
        std::function<void(Surface&)> spoil;
    };
    // The plane starts with 4 vertices and 6 indices. Each change breaks one rule: indices stay
    // below the vertex count, corners come in threes, and attribute arrays match the positions in
    // length.
    const Case cases[] = {
        {"index out of range", [](Surface& s) { s.indices.back() = 99; }},
        {"index count", [](Surface& s) { s.indices.pop_back(); }},
        {"normal count", [](Surface& s) { s.normals.pop_back(); }},
        {"uv count", [](Surface& s) { s.uvs.push_back({}); }},
        {"unindexed count", [](Surface& s) { s.indices.clear(); }},  // 4 vertices
    };
    for (const Case& c : cases) {
        Surface s = plane_surface({1, 1});
        c.spoil(s);
        Mesh m;
        // The counter keeps the warnings of earlier cases, so only its growth says something about
        // this one.
        int before = warning_count();
        EXPECT_EQ(m.add_surface(s), -1) << c.label;
        EXPECT_EQ(warning_count(), before + 1) << c.label;
        EXPECT_EQ(m.surface_count(), 0u) << c.label;
    }
}

TEST(Mesh, RevisionBoundsAndIdentity) {
    Mesh m;
    EXPECT_TRUE(m.aabb().is_empty());
    uint64_t r0 = m.revision();
    m.add_surface(box_surface({2, 2, 2}));
    m.add_surface(box_surface({1, 1, 1}));
    EXPECT_GT(m.revision(), r0);
    // Both boxes are centred on the origin, so the larger one alone sets the bounds.
    EXPECT_EQ(m.aabb().size, Vec3(2, 2, 2));

    uint64_t r1 = m.revision();
    // The positions change after edit_surface has returned, and the bounds were already asked for
    // once above. The result of 10 + 0.5 = 10.5 below therefore shows that a box computed before
    // the edit is not reused.
    for (Vec3& p : m.edit_surface(1).positions) p += Vec3(10, 0, 0);
    EXPECT_GT(m.revision(), r1);
    EXPECT_NEAR(m.aabb().end().x, 10.5f, EPS);
    EXPECT_EQ(m.vertex_count(), 48u);
    EXPECT_EQ(m.triangle_count(), 24u);

    // A copy has the same geometry but an identity of its own, so the two can be told apart by id.
    Mesh copy(m);
    EXPECT_NE(copy.id(), m.id());
    EXPECT_EQ(copy.triangle_count(), m.triangle_count());
}

TEST(Mesh, UnindexedSurfaceCountsVerticesByThree) {
    Surface s;
    s.positions = {{0, 0, 0}, {0, 0, 1}, {1, 0, 0}, {1, 0, 0}, {0, 0, 1}, {1, 0, 1}};
    Mesh m;
    ASSERT_EQ(m.add_surface(s), 0);
    // Without indices each three positions in a row form a triangle, so 6 positions make 2.
    EXPECT_EQ(m.triangle_count(), 2u);
    EXPECT_EQ(m.surface(0).normals.size(), 6u);  // generated
    EXPECT_TRUE(m.surface(0).tangents.empty());  // nothing to derive them from
}

TEST(MeshBuilder, SurfacesPiecesAndTransforms) {
    auto paint = std::make_shared<SurfaceMaterial>("paint");
    auto dark = std::make_shared<SurfaceMaterial>("dark");
    MeshBuilder b;
    b.begin_surface(paint, "paint");
    b.append(box_surface({2, 1, 4}), Transform::translated({0, 0.5f, 0}));
    // Turned a quarter about z: the wheel's axis goes along x.
    Transform wheel = Transform::translated({1, 0.3f, 1.4f}) *
                      Transform::rotated({0, 0, 1}, -static_cast<float>(PI) / 2);
    // The rightmost transform applies first: the wheel is turned about its own centre, then moved.
    // Its height of 0.2 now lies along x around 1, from 0.9 to 1.1.
    b.append(
        cylinder_surface(
            {.top_radius = 0.3f, .bottom_radius = 0.3f, .height = 0.2f, .radial_segments = 10}),
        wheel);
    b.begin_surface(dark, "dark");
    // The returned values are the indices that add_triangle takes. This order of corners winds
    // counter-clockwise seen from above, which gives the face normal +y.
    uint32_t v0 = b.add_vertex({0, 2, 0});
    uint32_t v1 = b.add_vertex({0, 2, 1});
    uint32_t v2 = b.add_vertex({1, 2, 0});
    b.add_triangle(v0, v1, v2);
    auto mesh = b.build("car");
    // Building empties the builder, so its surfaces do not carry over into a next mesh.
    EXPECT_EQ(b.surface_count(), 0u);

    ASSERT_EQ(mesh->surface_count(), 2u);
    EXPECT_EQ(mesh->kind(), MeshKind::Arrays);
    EXPECT_EQ(mesh->name, "car");
    EXPECT_EQ(mesh->surface_material(0), paint);
    EXPECT_EQ(mesh->surface(1).name, "dark");
    // Body and wheel share a surface because no begin_surface lies between them; a capped cylinder
    // of 10 segments adds 4 * 10 = 40 triangles.
    EXPECT_EQ(mesh->surface(0).triangle_count(), 12u + 40u);
    EXPECT_EQ(mesh->surface(1).triangle_count(), 1u);
    // The vertex given without a normal got the face's.
    EXPECT_NEAR(glm::distance(mesh->surface(1).normals[0], Vec3(0, 1, 0)), 0.0f, EPS);
    // The wheel's +y cap now faces +x.
    Aabb box = mesh->aabb();
    // Each limit comes from another piece: x from the wheel, y from the loose triangle, z from the
    // body's half length of 2.
    EXPECT_NEAR(box.end().x, 1.1f, EPS);
    EXPECT_NEAR(box.end().y, 2.0f, EPS);
    EXPECT_NEAR(box.end().z, 2.0f, EPS);
    const Surface& s0 = mesh->surface(0);
    // Skips the box's 24 vertices and the wheel's two side rows of 11, which lands on vertex 46,
    // the first of the top cap.
    EXPECT_NEAR(glm::distance(s0.normals[24 + 2 * 11 + 0], Vec3(1, 0, 0)), 0.0f, EPS);
    ASSERT_EQ(s0.tangents.size(), s0.positions.size());
}

// Mirroring must not turn faces inside out: winding and normals stay outward, and the
// texture mapping's handedness flips.
TEST(MeshBuilder, MirroredPieceStaysOutward) {
    MeshBuilder b;
    // Appending without begin_surface starts a surface by itself. The scale applies before the
    // move, so the box is mirrored in place and its centre ends at x = 3.
    b.append(box_surface({1, 1, 1}),
             Transform::translated({3, 0, 0}) * Transform::scaled({-1, 2, 1}));
    auto mesh = b.build();
    const Surface& s = mesh->surface(0);
    Vec3 centre(3, 0, 0);
    for (size_t t = 0; t < s.triangle_count(); ++t) {
        Vec3 p0 = s.positions[s.corner(t, 0)], p1 = s.positions[s.corner(t, 1)],
             p2 = s.positions[s.corner(t, 2)];
        Vec3 face = glm::normalize(glm::cross(p1 - p0, p2 - p0));
        // Outward is measured from the moved centre, as the origin lies outside this box.
        EXPECT_GT(glm::dot(face, (p0 + p1 + p2) / 3.0f - centre), 0.0f);
        EXPECT_GT(glm::dot(face, s.normals[s.corner(t, 0)]), 0.99f);
    }
    for (const Vec4& t : s.tangents) EXPECT_EQ(t.w, -1.0f);
}

TEST(MeshBuilder, UvsBackfilledWhenMixed) {
    MeshBuilder b;
    // Only the middle vertex brings a uv. The others are filled with (0, 0) so that the array
    // keeps one entry per vertex; a shorter one would make the mesh drop the surface.
    b.add_vertex({0, 0, 0}, {0, 1, 0});
    b.add_vertex({0, 0, 1}, {0, 1, 0}, {0, 1});
    b.add_vertex({1, 0, 0}, {0, 1, 0});
    b.add_triangle(0, 1, 2);
    auto mesh = b.build();
    ASSERT_EQ(mesh->surface_count(), 1u);
    EXPECT_EQ(mesh->surface(0).uvs, (std::vector<Vec2>{{0, 0}, {0, 1}, {0, 0}}));
}

}  // namespace
}  // namespace orv
