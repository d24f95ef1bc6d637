// The casters a cascade draws: each mesh through its stand-in (its casting surfaces merged
// by culling, corners welded), one draw per stand-in surface for all the objects that share
// it, and the mesh itself when it keeps changing. Large batches, in the colour pass and the
// shadow's, draw only their instances inside the volume drawn.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "engine/material/material.h"
#include "engine/mesh/builder.h"
#include "engine/mesh/primitives.h"
#include "engine/render/draw_plan.h"
#include "engine/scene/gather.h"
#include "engine/scene/instanced_batch.h"
#include "engine/scene/mesh_instance.h"

namespace orv {
namespace {

std::shared_ptr<SurfaceMaterial> material(bool both_faces, bool casts = true) {
    auto m = std::make_shared<SurfaceMaterial>();
    m->both_faces = both_faces;
    m->cast_shadows = casts;
    return m;
}

// Paint and glass cull their back faces, a sign is two-sided, a light casts nothing.
std::shared_ptr<Mesh> car_mesh() {
    MeshBuilder b;
    b.begin_surface(material(false), "paint");
    b.append(box_surface({2, 1, 4}));
    b.begin_surface(material(false), "glass");
    b.append(box_surface({1.6f, 0.5f, 2}), Transform::translated({0, 0.75f, 0}));
    b.begin_surface(material(true), "sign");
    b.append(plane_surface({1, 1}), Transform::translated({0, 2, 0}));
    b.begin_surface(material(false, false), "light");
    b.append(box_surface({0.2f, 0.2f, 0.2f}), Transform::translated({0, 0, 2}));
    return b.build("car");
}

// Everything inside a large box: a frustum that keeps every caster.
Frustum everything() {
    return Frustum::from_matrix(glm::ortho(-100.0f, 100.0f, -100.0f, 100.0f, -100.0f, 100.0f));
}

struct Casters {
    std::vector<std::unique_ptr<MeshInstance>> nodes;
    VisibleSet set;

    MeshInstance& add(std::shared_ptr<Mesh> mesh, const Vec3& at) {
        nodes.push_back(std::make_unique<MeshInstance>("Car", std::move(mesh)));
        MeshInstance& n = *nodes.back();
        Aabb box = n.mesh->aabb();
        box.position += at;
        set.meshes.push_back({&n, Transform::translated(at), box, true});
        return n;
    }
    std::vector<DrawGroup> plan(DrawPlanner& planner, float max_error = 0.0f) {
        FramePlan fp;
        planner.plan_color(set, Vec3(0, 0, 20), fp);
        std::vector<DrawGroup> out;
        planner.plan_shadow(set, everything(), out, fp.instances, max_error);
        return out;
    }
};

size_t triangles(const std::vector<DrawGroup>& groups) {
    size_t n = 0;
    for (const DrawGroup& g : groups) n += g.mesh->surface(g.surface).triangle_count() * g.count;
    return n;
}

TEST(ShadowCasters, ObjectsOfOneMeshCastThroughOneStandIn) {
    auto car = car_mesh();
    Casters c;
    c.add(car, {0, 0, 0});
    c.add(car, {5, 0, 0});
    DrawPlanner planner;
    std::vector<DrawGroup> groups = c.plan(planner);
    // Paint and glass in one culled draw, the sign in a two-sided one; the light is left out.
    ASSERT_EQ(groups.size(), 2u);
    size_t both = 0, objects = 0;
    for (const DrawGroup& g : groups) {
        EXPECT_NE(g.mesh, car.get());
        EXPECT_EQ(g.count, 2u);
        both += g.both_faces;
        objects += g.objects;
    }
    EXPECT_EQ(both, 1u);
    EXPECT_EQ(objects, 2u);  // each car counted once
    const size_t casting = car->surface(0).triangle_count() + car->surface(1).triangle_count() +
                           car->surface(2).triangle_count();
    EXPECT_EQ(triangles(groups), 2 * casting);

    // Without stand-ins: one draw per casting surface of the mesh itself.
    planner.shadow_proxies = false;
    groups = c.plan(planner);
    ASSERT_EQ(groups.size(), 3u);
    for (const DrawGroup& g : groups) EXPECT_EQ(g.mesh, car.get());
    EXPECT_EQ(triangles(groups), 2 * casting);
}

TEST(ShadowCasters, AnObjectWithOtherMaterialsGetsItsOwnStandIn) {
    auto car = car_mesh();
    Casters c;
    c.add(car, {0, 0, 0});
    // The second car's sign does not cast, and its glass is two-sided.
    MeshInstance& other = c.add(car, {5, 0, 0});
    other.set_surface_override(1, material(true));
    other.set_surface_override(2, material(true, false));
    DrawPlanner planner;
    std::vector<DrawGroup> groups = c.plan(planner);
    ASSERT_EQ(groups.size(), 4u);  // two per stand-in
    size_t t0 = car->surface(0).triangle_count(), t1 = car->surface(1).triangle_count(),
           t2 = car->surface(2).triangle_count();
    EXPECT_EQ(triangles(groups), (t0 + t1 + t2) + (t0 + t1));
}

TEST(ShadowCasters, AMeshThatKeepsChangingIsDrawnAsItIs) {
    auto car = car_mesh();
    Casters c;
    c.add(car, {0, 0, 0});
    DrawPlanner planner;
    EXPECT_NE(c.plan(planner)[0].mesh, car.get());
    // Edited every frame (a trail, a deforming body): after its stand-in was made again
    // within a few frames, the mesh is drawn itself.
    for (int frame = 0; frame < 3; ++frame) {
        car->edit_surface(0);
        c.plan(planner);
    }
    std::vector<DrawGroup> groups = c.plan(planner);
    ASSERT_EQ(groups.size(), 3u);
    for (const DrawGroup& g : groups) EXPECT_EQ(g.mesh, car.get());
}

TEST(ShadowCasters, CoarseMapsGetSimplerStandIns) {
    // A dome of many small faces: a coarse map cannot show them.
    auto dome = make_mesh(
        {sphere_surface({.radius = 2.0f, .height = 4.0f, .radial_segments = 48, .rings = 24})},
        "dome");
    Casters c;
    c.add(dome, {0, 0, 0});
    DrawPlanner planner;
    size_t exact = triangles(c.plan(planner, 0.0f));
    size_t fine = triangles(c.plan(planner, 0.002f));
    size_t coarse = triangles(c.plan(planner, 0.05f));
    EXPECT_EQ(exact, dome->triangle_count());
    EXPECT_LE(fine, exact);
    EXPECT_LT(coarse, exact / 2);
    EXPECT_GT(coarse, 0u);
}

// A row of `n` unit boxes along +x, 10 m apart, under a node moved to `base`.
struct Row {
    InstancedBatch node{"Row", make_box(Vec3(1.0f))};
    BatchItem item;
    Row(int n, const Vec3& base) {
        for (int i = 0; i < n; ++i)
            node.add_instance(Transform::translated({10.0f * float(i), 0, 0}),
                              Color(0.1f * float(i % 10), 0.5f, 1.0f));
        Transform b = Transform::translated(base);
        item = {&node, b, transformed_aabb(node.local_aabb(), b), true};
    }
};

// The part of the world with x in [x0, x1] (everything else is far inside).
Frustum slab_x(float x0, float x1) {
    return Frustum::from_matrix(glm::ortho(x0, x1, -100.0f, 100.0f, -100.0f, 100.0f));
}

TEST(BatchCulling, OnlyInstancesInsideAreDrawnWithTheirBaseAndColours) {
    struct Case {
        const char* what;
        float x0, x1;
        bool own_buffer;    // drawn from the batch's buffer, whole
        uint32_t expected;  // instances drawn (own buffer: all)
    } cases[] = {
        {"all inside", -1000.0f, 1000.0f, true, 40},
        {"most inside: not worth a copy", 95.0f, 1000.0f, true, 40},
        {"a few inside", 100.0f, 160.0f, false, 6},  // base 5: boxes at x = 105 ... 155
        {"none inside", 2000.0f, 3000.0f, false, 0},
    };
    for (const Case& c : cases) {
        Row row(40, {5, 0, 0});
        VisibleSet set;
        set.batches.push_back(row.item);
        for (bool shadow : {false, true}) {
            DrawPlanner planner;
            FramePlan fp;
            Frustum fr = slab_x(c.x0, c.x1);
            std::vector<DrawGroup> groups;
            if (shadow) {
                planner.plan_color(set, Vec3(0, 0, 20), fp);
                planner.plan_shadow(set, fr, groups, fp.instances);
            } else {
                planner.plan_color(set, Vec3(0, 0, 20), fp, &fr);
                groups = fp.opaque;
            }
            SCOPED_TRACE(std::string(c.what) + (shadow ? " (shadow)" : " (colour)"));
            if (c.expected == 0) {
                EXPECT_TRUE(groups.empty());
                continue;
            }
            ASSERT_EQ(groups.size(), 1u);
            const DrawGroup& g = groups[0];
            EXPECT_EQ(g.count, c.expected);
            EXPECT_EQ(g.batch != nullptr, c.own_buffer);
            EXPECT_FLOAT_EQ(g.base.origin.x, 5.0f);
            if (c.own_buffer) continue;
            // The instances' own places and colours; the base stays apart.
            for (uint32_t k = 0; k < g.count; ++k) {
                const InstanceData& d = fp.instances[g.first + k];
                int i = 10 + int(k);
                EXPECT_FLOAT_EQ(d.rows[3], 10.0f * float(i));
                EXPECT_FLOAT_EQ(d.color[0], Color(0.1f * float(i % 10), 0.5f, 1.0f).linear().r);
            }
        }
    }
}

}  // namespace
}  // namespace orv
