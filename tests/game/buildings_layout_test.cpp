// The street-front layout as a plan, without assets: rows, reserved stretches, the order of
// the seeded draws, the cycles that advance only with placed buildings, window grids and the
// detail lists, and the backdrop row.
#include <gtest/gtest.h>

#include <cmath>

#include "engine/core/rng.h"
#include "game/buildings.h"
#include "game/world.h"

namespace orv {
namespace {

// Kit masses like the generated ones: about 8-14 m wide, 10-15 m deep, standing on y = 0.
std::vector<Aabb> kit_fixture(size_t n = 5) {
    std::vector<Aabb> v;
    for (size_t i = 0; i < n; ++i) {
        Aabb a;
        a.size = Vec3(8.0f + float(i), 12.0f + float(i), 10.0f + float(i));
        a.position = Vec3(-a.size.x / 2.0f, 0.0f, -a.size.z / 2.0f + 0.3f * float(i));
        v.push_back(a);
    }
    return v;
}

// The World's own slot table decides what is reserved.
class BuildingsLayout : public ::testing::Test {
  protected:
    World world;
    std::function<bool(double, double)> world_reserved = [this](double s, double z) {
        return world._lib_reserved(s, z);
    };
};

TEST_F(BuildingsLayout, LibraryStretchesAreReservedStrictly) {
    struct Case {
        double side, z;
        bool reserved;
    } cases[] = {
        {-1, -11.76, true}, {-1, -11.77, false}, {-1, 39.28, true},  {-1, 39.30, false},
        {-1, 10.0, true},   {1, -14.84, true},   {1, -14.86, false}, {1, 36.41, true},
        {1, 36.42, false},  {1, 12.0, true},     {1, 38.0, false},   {-1, -13.0, false},
        {-1, 60.0, false},  {1, -60.0, false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(world._lib_reserved(c.side, c.z), c.reserved) << c.side << " " << c.z;
}

TEST_F(BuildingsLayout, RowsFromMinus84BelowNinety) {
    StreetFrontPlan plan = plan_street_front(kit_fixture(), world_reserved, false);
    ASSERT_GE(plan.rows.size(), 2u);
    EXPECT_EQ(plan.rows.front(), -84.0);
    EXPECT_LT(plan.rows.back(), 90.0);
    for (size_t i = 1; i < plan.rows.size(); ++i) {
        double step = plan.rows[i] - plan.rows[i - 1];
        EXPECT_GE(step, 15.0);
        EXPECT_LE(step, 21.0);
    }
    // The walk stopped because the next row would have reached 90.
    EXPECT_GT(plan.rows.back() + 21.0, 90.0);
}

TEST_F(BuildingsLayout, EachSideBuildsUnlessItsStretchIsReserved) {
    StreetFrontPlan plan = plan_street_front(kit_fixture(), world_reserved, false);
    bool saw_one_sided_row = false;
    for (double z : plan.rows) {
        int left = 0, right = 0;
        for (const StreetBuilding& b : plan.buildings)
            if (b.z == z) (b.side < 0 ? left : right)++;
        EXPECT_EQ(left, world_reserved(-1, z) ? 0 : 1) << z;
        EXPECT_EQ(right, world_reserved(1, z) ? 0 : 1) << z;
        if (left + right == 1) saw_one_sided_row = true;
    }
    for (const StreetBuilding& b : plan.buildings) {
        if (b.side < 0) {
            EXPECT_FALSE(b.z > -11.765 && b.z < 39.29) << b.z;
        } else {
            EXPECT_FALSE(b.z > -14.85 && b.z < 36.415) << b.z;
        }
    }
    EXPECT_TRUE(saw_one_sided_row) << "the seed no longer puts a row beside a single slot";
}

// Skipped sides draw nothing, and the row step is drawn after every row even when both
// sides were skipped: with everything reserved, the rows are the row-step draws alone.
TEST_F(BuildingsLayout, SkippedSidesConsumeNoDraws) {
    StreetFrontPlan plan = plan_street_front(
        kit_fixture(), [](double, double) { return true; }, false);
    EXPECT_TRUE(plan.buildings.empty());
    for (const auto& l : plan.lists) EXPECT_TRUE(l.empty());
    Rng rng(1207);
    double z = -84.0;
    for (double row : plan.rows) {
        EXPECT_EQ(row, z);
        z += rng.randf_range(15.0, 21.0);
    }
    EXPECT_GE(z, 90.0);
}

// The draws of one building come in a fixed order: H, b, the tanks (count, then r, across,
// along, hs each), the wall units (count, then height and along each), the balcony test and
// its two draws. Replaying them must land on the next building's height.
TEST_F(BuildingsLayout, DrawOrderOfOneBuilding) {
    StreetFrontPlan plan = plan_street_front(
        kit_fixture(), [](double, double) { return false; }, false);
    ASSERT_GE(plan.buildings.size(), 2u);
    const StreetBuilding& b0 = plan.buildings[0];
    Rng rng(1207);
    EXPECT_EQ(b0.height, rng.randf_range(10.0, 17.0));
    EXPECT_EQ(b0.setback, rng.randf_range(0.0, 2.4));
    EXPECT_EQ(b0.tanks, rng.randi_range(1, 3));
    const Transform& tank0 = plan.list(DetailList::Tanks)[0];
    const double r = rng.randf_range(0.42, 0.62);
    EXPECT_NEAR(tank0.basis[0][0], r, 1e-6);
    EXPECT_NEAR(tank0.origin.x, b0.xc + rng.randf_range(-0.55 * b0.half_x, 0.55 * b0.half_x), 1e-4);
    EXPECT_NEAR(tank0.origin.z, b0.z + rng.randf_range(-0.55 * b0.half_z, 0.55 * b0.half_z), 1e-4);
    EXPECT_NEAR(tank0.basis[1][1], rng.randf_range(1.0, 1.7), 1e-6);
    EXPECT_NEAR(tank0.origin.y, b0.height + 0.55 * r, 1e-4);
    for (int t = 1; t < b0.tanks; ++t)
        for (int d = 0; d < 4; ++d) rng.randf();
    EXPECT_EQ(b0.units, rng.randi_range(0, 3));
    for (int u = 0; u < b0.units; ++u) {
        rng.randf();
        rng.randf();
    }
    EXPECT_EQ(b0.balcony, rng.randf() < 0.34);
    if (b0.balcony) {
        rng.randf();
        rng.randf();
    }
    // Building 1 stands on the other side of the same row: no row step in between.
    EXPECT_EQ(plan.buildings[1].z, b0.z);
    EXPECT_EQ(plan.buildings[1].height, rng.randf_range(10.0, 17.0));
}

TEST_F(BuildingsLayout, CyclesAdvanceOnlyWithPlacedBuildings) {
    // Four kit meshes, as when one of the five is missing.
    const auto kit = kit_fixture(4);
    StreetFrontPlan plan = plan_street_front(kit, world_reserved, false);
    ASSERT_GT(plan.buildings.size(), 8u);
    for (size_t i = 0; i < plan.buildings.size(); ++i) {
        const StreetBuilding& b = plan.buildings[i];
        EXPECT_EQ(b.k, int(i));
        EXPECT_EQ(b.mesh, int(i % 4));
        EXPECT_EQ(b.kind, STREET_WALL_KINDS[i % 7]);
        EXPECT_NEAR(b.tint, 0.84 + 0.22 * double(i % 7) / 7.0, 1e-12);
        // Geometry follows the kit mesh's own bounds and the drawn height.
        const Aabb& A = kit[size_t(b.mesh)];
        EXPECT_NEAR(b.scale, b.height / A.size.y, 1e-9);
        EXPECT_NEAR(std::fabs(b.x_f), 9.6 + b.setback, 1e-9);
        EXPECT_GE(std::fabs(b.x_f), 9.6);
        EXPECT_LE(std::fabs(b.x_f), 12.0);
        EXPECT_NEAR(b.xc - b.side * b.half_x, b.x_f, 1e-9);
        EXPECT_NEAR(b.origin.x + b.centre.x, b.xc, 1e-4);
        EXPECT_NEAR(b.z_end, b.z + b.centre.z + b.half_z, 1e-4);
    }
}

TEST_F(BuildingsLayout, WallsBeyondZ46GetOcclusionUnlessSwitchedOff) {
    for (bool noao : {false, true}) {
        StreetFrontPlan plan = plan_street_front(kit_fixture(), world_reserved, noao);
        int with_ao = 0;
        for (const StreetBuilding& b : plan.buildings) {
            EXPECT_EQ(b.ao, !noao && b.z > 46.0) << b.z;
            with_ao += b.ao;
        }
        if (!noao) {
            EXPECT_GT(with_ao, 0);
        }
    }
}

TEST_F(BuildingsLayout, WindowRowsByHeight) {
    struct Case {
        double height;
        std::vector<double> rows;
    } cases[] = {
        {6.0, {}},  // 4.4 is not below 4.4
        {6.01, {4.4}},
        {10.0, {4.4, 7.5}},
        {12.2, {4.4, 7.5}},  // 10.6 only above 12.2
        {12.21, {4.4, 7.5, 10.6}},
        {15.3, {4.4, 7.5, 10.6}},
        {15.31, {4.4, 7.5, 10.6, 13.7}},
        {17.0, {4.4, 7.5, 10.6, 13.7}},
    };
    for (const Case& c : cases) {
        std::vector<double> got = window_rows(c.height);
        ASSERT_EQ(got.size(), c.rows.size()) << c.height;
        for (size_t i = 0; i < got.size(); ++i) EXPECT_NEAR(got[i], c.rows[i], 1e-9);
    }
}

TEST_F(BuildingsLayout, WindowColumnsNeedMoreThanTheirMargins) {
    // Street face: z - half_z + 1.4 while below z + half_z - 1.0.
    EXPECT_TRUE(window_columns(-1.2 + 1.4, 1.2 - 1.0).empty());  // 2.4 m deep: none
    EXPECT_EQ(window_columns(-1.21 + 1.4, 1.21 - 1.0).size(), 1u);
    EXPECT_EQ(window_columns(-5.0 + 1.4, 5.0 - 1.0).size(), 4u);  // -3.6 -1.2 1.2 3.6
    // End face: xc - half_x + 1.3 while below xc + half_x - 1.0.
    EXPECT_TRUE(window_columns(-1.15 + 1.3, 1.15 - 1.0).empty());  // 2.3 m wide: none
    EXPECT_EQ(window_columns(-1.16 + 1.3, 1.16 - 1.0).size(), 1u);
}

TEST_F(BuildingsLayout, ShallowAndNarrowMassesGetNoWindowsOnThatFace) {
    // A 2.4 m deep, 2.3 m wide mass 17 m tall, never scaled up: no grid on either face,
    // but the roof clutter is still there.
    Aabb thin;
    thin.size = Vec3(2.3f, 17.0f, 2.4f);
    thin.position = Vec3(-1.15f, 0.0f, -1.2f);
    StreetFrontPlan plan = plan_street_front({thin}, world_reserved, false);
    for (const StreetBuilding& b : plan.buildings) {
        EXPECT_LE(b.half_z, 1.2 + 1e-9);
        EXPECT_LE(2 * b.half_x, 2.3 + 1e-9);
        EXPECT_EQ(b.street_windows, 0);
        EXPECT_EQ(b.end_windows, 0);
    }
    EXPECT_GE(plan.list(DetailList::Tanks).size(), plan.buildings.size());
    EXPECT_EQ(plan.list(DetailList::ConcreteDetails).empty(), false);
}

// Every window part of a building lies on its faces: street parts a few centimetres out
// from the street face toward the road, end parts just beyond the +z end, in frame, sill,
// glass order; every grid point has all three.
TEST_F(BuildingsLayout, WindowPartsSitOnTheirFaces) {
    StreetFrontPlan plan = plan_street_front(kit_fixture(), world_reserved, false);
    const auto& frames = plan.list(DetailList::StreetFrames);
    const auto& sills = plan.list(DetailList::StreetSills);
    const auto& glass = plan.list(DetailList::StreetGlass);
    ASSERT_EQ(frames.size(), sills.size());
    ASSERT_EQ(frames.size(), glass.size());
    size_t i = 0, e = 0, total_end = 0;
    for (const StreetBuilding& b : plan.buildings) {
        for (int w = 0; w < b.street_windows; ++w, ++i) {
            EXPECT_NEAR(frames[i].origin.x, b.x_f - b.side * 0.015, 1e-4);
            EXPECT_NEAR(glass[i].origin.x, b.x_f - b.side * 0.005, 1e-4);
            EXPECT_NEAR(sills[i].origin.x, b.x_f - b.side * 0.04, 1e-4);
            EXPECT_NEAR(sills[i].origin.y, frames[i].origin.y - 0.72, 1e-4);
            EXPECT_GT(frames[i].origin.z, b.z - b.half_z);
            EXPECT_LT(frames[i].origin.z, b.z + b.half_z);
            EXPECT_LT(frames[i].origin.y, b.height - 1.6);
        }
        const auto& ef = plan.list(DetailList::EndFrames);
        for (int w = 0; w < b.end_windows; ++w, ++e) {
            EXPECT_NEAR(ef[e].origin.z, b.z_end + 0.015, 1e-4);
            EXPECT_NEAR(plan.list(DetailList::EndGlass)[e].origin.z, b.z_end + 0.005, 1e-4);
            EXPECT_NEAR(plan.list(DetailList::EndSills)[e].origin.z, b.z_end + 0.04, 1e-4);
            EXPECT_GT(ef[e].origin.x, b.xc - b.half_x);
            EXPECT_LT(ef[e].origin.x, b.xc + b.half_x);
        }
        total_end += size_t(b.end_windows);
    }
    EXPECT_EQ(i, frames.size());
    EXPECT_EQ(total_end, plan.list(DetailList::EndFrames).size());
    EXPECT_GT(frames.size(), 0u);
}

TEST_F(BuildingsLayout, ParapetsRunAlongTheStreetFaceAtRoofHeight) {
    StreetFrontPlan plan = plan_street_front(kit_fixture(), world_reserved, false);
    const auto& concrete = plan.list(DetailList::ConcreteDetails);
    size_t at = 0;
    for (const StreetBuilding& b : plan.buildings) {
        const Transform& p = concrete[at];  // the parapet comes first, then any balcony slab
        EXPECT_NEAR(p.origin.x, b.x_f - b.side * 0.17, 1e-4);
        EXPECT_NEAR(p.origin.y, b.height + 0.27, 1e-4);
        EXPECT_NEAR(p.basis[2][2], 1.92 * b.half_z, 1e-4);
        at += b.balcony ? 2 : 1;
    }
    EXPECT_EQ(at, concrete.size());
}

TEST_F(BuildingsLayout, BackdropRowAcrossTheFarEnd) {
    std::array<std::optional<Aabb>, 5> kit;
    const auto fixture = kit_fixture();
    for (size_t i = 0; i < 5; ++i) kit[i] = fixture[i];
    std::vector<BackdropBuilding> row = plan_backdrop(kit);
    ASSERT_GT(row.size(), 3u);
    EXPECT_EQ(row[0].origin, Vec3(-48.0f, 0.0f, -104.0f));
    Rng rng(4411);
    for (size_t i = 0; i < row.size(); ++i) {
        const BackdropBuilding& b = row[i];
        EXPECT_EQ(b.k, int(i));
        EXPECT_EQ(b.mesh, int(i % 5));
        EXPECT_EQ(b.kind, BACKDROP_WALL_KINDS[i % 3]);
        EXPECT_NEAR(b.tint, 0.85 + 0.2 * double(i % 5) / 5.0, 1e-12);
        EXPECT_EQ(b.height, rng.randf_range(13.0, 21.0));
        EXPECT_LT(b.origin.x, 48.0f);
        EXPECT_EQ(b.origin.z, -104.0f);
        if (i > 0) {
            const Aabb& prev = *kit[size_t(row[i - 1].mesh)];
            double step = std::max(0.9 * row[i - 1].scale * prev.size.x, 6.0);
            EXPECT_NEAR(b.origin.x - row[i - 1].origin.x, step, 1e-4);
        }
    }
    // One missing name ends the row when the cycle reaches it.
    kit[2].reset();
    EXPECT_EQ(plan_backdrop(kit).size(), 2u);
    kit[0].reset();
    EXPECT_TRUE(plan_backdrop(kit).empty());
}

}  // namespace
}  // namespace orv
