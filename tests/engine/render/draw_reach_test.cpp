// Which draws may leave out the shadow lookup: only those whose bounds cannot reach it.
#include <gtest/gtest.h>

#include "engine/render/draw_plan.h"

namespace orv {
namespace {

TEST(DrawReach, BoundsDecideTheShadow) {
    // Eye at the origin looking down -z; shadows end at 40 m depth.
    const Vec3 eye(0.0f), forward(0.0f, 0.0f, -1.0f);
    struct Case {
        const char* what;
        Vec3 min, max;
        bool shadow;
    } cases[] = {
        {"small box just ahead", {-1, 0, -6}, {1, 2, -4}, true},
        {"box past the shadow", {-1, 0, -60}, {1, 2, -50}, false},
        {"long ground from under the eye", {-5, -1, -150}, {5, 0, 5}, true},
        // 60 m away but only 10 m deep: depth, not distance, ends the shadow.
        {"far to the side but shallow", {59, 0, -11}, {61, 2, -9}, true},
        {"nearest point exactly at the shadow end", {-1, 0, -50}, {1, 1, -40}, false},
        {"behind the eye", {-1, 0, 5}, {1, 1, 8}, true},
    };
    for (const Case& c : cases) {
        Aabb b{c.min, c.max - c.min};
        EXPECT_EQ(draw_reach(b, eye, forward, 40.0f).shadow, c.shadow) << c.what;
    }
}

}  // namespace
}  // namespace orv

namespace orv {
namespace {

// A road running from under the eye into the distance, seen from 3.5 m up.
struct RoadView {
    Vec3 eye{0.0f, 3.5f, 0.0f};
    Vec3 forward = glm::normalize(Vec3(0.0f, -0.08f, -1.0f));
    Mat4 view_proj;
    int height = 720;
    RoadView() {
        Mat4 proj = glm::perspective(float(deg_to_rad(62.0)), 16.0f / 9.0f, 0.05f, 140.0f);
        view_proj = proj * glm::lookAt(eye, eye + forward, Vec3(0, 1, 0));
    }
    float row_of(const Vec3& p) const {
        Vec4 c = view_proj * Vec4(p, 1.0f);
        return (c.y / c.w * 0.5f + 0.5f) * float(height);
    }
};

TEST(RowBands, EveryPointOfALongRoadInTheShadowRangeHasTheShadowInItsBand) {
    RoadView v;
    Aabb road{{-6.5f, 0.0f, -190.0f}, {13.0f, 0.06f, 195.0f}};
    const float shadow_end = 45.0f;
    RowBand bands[3];
    int n =
        split_rows(road, v.view_proj, v.eye, v.forward, 0.05f, 140.0f, shadow_end, v.height, bands);
    ASSERT_EQ(n, 2);  // the near part with the shadow, the far part without
    bool drops_shadow = false;
    for (int k = 0; k < n; ++k) {
        EXPECT_LT(bands[k].y0, bands[k].y1);
        if (k > 0) {
            EXPECT_EQ(bands[k].y0, bands[k - 1].y1) << "bands are disjoint and in order";
        }
        drops_shadow |= !bands[k].reach.shadow;
    }
    EXPECT_TRUE(drops_shadow);
    // Points across the road at many depths: the band holding a point's row must carry the
    // shadow where the point is inside the shadow range.
    for (float z = -1.0f; z > -140.0f; z -= 0.7f)
        for (float x : {-6.5f, 0.0f, 6.5f})
            for (float y : {0.0f, 0.06f}) {
                Vec3 p(x, y, z);
                float depth = glm::dot(p - v.eye, v.forward);
                if (depth <= 0.05f || depth >= 140.0f) continue;
                float row = v.row_of(p);
                if (row < 0.0f || row >= float(v.height)) continue;
                const RowBand* in = nullptr;
                for (int k = 0; k < n; ++k)
                    if (row >= float(bands[k].y0) && row < float(bands[k].y1)) in = &bands[k];
                ASSERT_NE(in, nullptr)
                    << "row " << row << " of depth " << depth << " is in no band";
                if (depth < shadow_end) {
                    EXPECT_TRUE(in->reach.shadow) << depth;
                }
            }
}

TEST(RowBands, BoxesBehindTheEyeHaveNoRowsAndSmallNearOnesOneBand) {
    RoadView v;
    RowBand bands[3];
    EXPECT_EQ(split_rows({{-1, 0, 5}, {2, 2, 2}}, v.view_proj, v.eye, v.forward, 0.05f, 140.0f,
                         45.0f, v.height, bands),
              0);
    ASSERT_EQ(split_rows({{-1, 0, -10}, {2, 2, 2}}, v.view_proj, v.eye, v.forward, 0.05f, 140.0f,
                         45.0f, v.height, bands),
              1);
    EXPECT_TRUE(bands[0].reach.shadow);
}

}  // namespace
}  // namespace orv

#include "engine/material/shader_material.h"

namespace orv {
namespace {

TEST(ShadowReceivers, LitDrawsBoundTheShadowUnlessOneMovesItsVertices) {
    auto lit = std::make_shared<SurfaceMaterial>();
    auto unlit = std::make_shared<SurfaceMaterial>();
    unlit->unlit = true;
    auto moving = std::make_shared<ShaderMaterial>();
    moving->vertex_source = "position.y += sin(u_time);";
    auto moving_unlit = std::make_shared<ShaderMaterial>(*moving);
    moving_unlit->unlit = true;
    auto group = [](const Material* m, Vec3 lo, Vec3 hi) {
        DrawGroup g;
        g.material = m;
        g.bounds = Aabb{lo, hi - lo};
        return g;
    };

    FramePlan plan;
    ShadowReceivers none = shadow_receivers(plan);
    EXPECT_TRUE(none.known);
    EXPECT_TRUE(none.boxes.empty());

    // Lit opaque and transparent draws count; an unlit sky dome far larger does not.
    plan.opaque.push_back(group(lit.get(), {-5, 0, -5}, {5, 1, 5}));
    plan.transparent.push_back(group(lit.get(), {2, 0, 2}, {8, 3, 4}));
    plan.opaque.push_back(group(unlit.get(), {-500, -500, -500}, {500, 500, 500}));
    plan.transparent.push_back(group(moving_unlit.get(), {-500, 100, -500}, {500, 101, 500}));
    ShadowReceivers r = shadow_receivers(plan);
    EXPECT_TRUE(r.known);
    ASSERT_EQ(r.boxes.size(), 2u);
    EXPECT_EQ(r.boxes[0].position, Vec3(-5, 0, -5));
    EXPECT_EQ(r.boxes[1].end(), Vec3(8, 3, 4));

    // A lit program that moves its vertices may draw outside its bounds.
    plan.opaque.push_back(group(moving.get(), {0, 0, 0}, {1, 1, 1}));
    EXPECT_FALSE(shadow_receivers(plan).known);
}

}  // namespace
}  // namespace orv
