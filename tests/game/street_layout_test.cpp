// Stages 4, 5 and 8: the ground, the road cross-section and its copied surfaces, the seeded
// centre dashes and wear marks, and all of it again with the asset tree missing.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>

#include "engine/core/log.h"
#include "engine/core/rng.h"
#include "engine/io/image_file.h"
#include "engine/io/paths.h"
#include "engine/io/resource_cache.h"
#include "engine/scene/mesh_instance.h"
#include "engine/scene/tree.h"
#include "game/materials_cc0.h"
#include "game/world.h"

namespace orv {
namespace {

class StreetStages : public ::testing::Test {
  protected:
    void SetUp() override {
        unsetenv("STAGED");
        CC0Materials::_forget_cache_for_tests();
        clear_resource_cache();
        auto w = std::make_unique<World>();
        w->staged = true;
        world = static_cast<World*>(tree.set_root(std::move(w)));
    }
    void TearDown() override {
        tree.clear();
        CC0Materials::_forget_cache_for_tests();
        clear_resource_cache();
        set_resource_root("");
    }

    struct Run {
        std::vector<MeshInstance*> added;
        std::string out, err;
    };
    // Runs one stage and returns the pieces it added under the World, with its output.
    Run stage(int i) {
        size_t first = world->child_count();
        testing::internal::CaptureStdout();
        testing::internal::CaptureStderr();
        world->_run_stage(i);
        Run r;
        r.out = testing::internal::GetCapturedStdout();
        r.err = testing::internal::GetCapturedStderr();
        for (size_t k = first; k < world->child_count(); ++k) {
            auto* m = dynamic_cast<MeshInstance*>(world->child(k));
            EXPECT_NE(m, nullptr) << "child " << k << " is not a mesh instance";
            if (m) r.added.push_back(m);
        }
        return r;
    }
    static std::vector<MeshInstance*> named(const Run& r, const std::string& name) {
        std::vector<MeshInstance*> v;
        for (MeshInstance* m : r.added)
            if (m->name() == name) v.push_back(m);
        return v;
    }
    static SurfaceMaterial* surface_of(const MeshInstance* m) {
        return dynamic_cast<SurfaceMaterial*>(m->active_material(0).get());
    }

    SceneTree tree;
    World* world = nullptr;
};

// World-space extent of a piece: (min, max) per axis.
struct Span {
    Vec3 lo, hi;
};
Span span(const MeshInstance* m) {
    Aabb b = m->world_aabb();
    return {b.position, b.end()};
}

TEST_F(StreetStages, GroundIsAMatteCopyOfSoil) {
    Run r = stage(4);
    EXPECT_EQ(r.out,
              "[demo] ground matte: rough=0.97 metallic=0.0 specular=0.15 rough_tex=false\n");
    ASSERT_EQ(r.added.size(), 1u);
    // The 320 m square, and its skirt of the same soil, flat at y = 0, out past where the
    // longest view distance (220 m) from anywhere along the street ends.
    const Mesh& mesh = *r.added[0]->mesh;
    ASSERT_EQ(mesh.surface_count(), 2u);
    Aabb square = mesh.surface(0).bounds();
    EXPECT_NEAR(square.position.x, -160.0f, 1e-3f);
    EXPECT_NEAR(square.end().z, 160.0f, 1e-3f);
    EXPECT_EQ(mesh.surface_material(1), mesh.surface_material(0));
    Span s = span(r.added[0]);
    for (float v : {-s.lo.x, s.hi.x, -s.lo.z, s.hi.z}) EXPECT_GE(v, 100.0f + 220.0f);
    EXPECT_FLOAT_EQ(s.lo.y, 0.0f);
    EXPECT_FLOAT_EQ(s.hi.y, 0.0f);
    SurfaceMaterial* m = surface_of(r.added[0]);
    ASSERT_NE(m, nullptr);
    auto shared = CC0Materials::get_material("Soil");
    EXPECT_NE(m, shared.get());
    EXPECT_FALSE(m->roughness_texture);
    EXPECT_TRUE(shared->roughness_texture);  // the library's own is left alone
    EXPECT_FLOAT_EQ(m->roughness, 0.97f);
    EXPECT_FLOAT_EQ(m->specular, 0.15f);
    EXPECT_FLOAT_EQ(m->uv_scale.x, 0.06f);
    EXPECT_TRUE(m->triplanar);
    EXPECT_TRUE(m->albedo_texture);  // kept from the library material
    EXPECT_EQ(r.added[0]->shadow_casting, ShadowCasting::On);
}

TEST_F(StreetStages, CrossSectionAndSurfaceCopies) {
    Run r = stage(5);
    struct Piece {
        const char* name;
        Vec3 lo, hi;
        const char* library;
        float scale;
    } pieces[] = {
        {"Road", {-6.5f, 0.0f, -95.0f}, {6.5f, 0.06f, 95.0f}, "Asphalt", 0.12f},
        {"SidewalkLeft", {-9.0f, 0.0f, -95.0f}, {-6.5f, 0.15f, 95.0f}, "Sidewalk", 0.45f},
        {"KerbLeft", {-6.62f, 0.0f, -95.0f}, {-6.5f, 0.16f, 95.0f}, "Concrete", 0.9f},
        {"SidewalkRight", {6.5f, 0.0f, -95.0f}, {9.0f, 0.15f, 95.0f}, "Sidewalk", 0.45f},
        {"KerbRight", {6.5f, 0.0f, -95.0f}, {6.62f, 0.16f, 95.0f}, "Concrete", 0.9f},
    };
    ASSERT_GE(r.added.size(), 5u);
    for (size_t i = 0; i < 5; ++i) {
        const Piece& p = pieces[i];
        MeshInstance* m = r.added[i];
        SCOPED_TRACE(p.name);
        EXPECT_EQ(m->name(), p.name);  // built in this order
        Span s = span(m);
        for (int a = 0; a < 3; ++a) {
            EXPECT_NEAR(s.lo[a], p.lo[a], 1e-4f);
            EXPECT_NEAR(s.hi[a], p.hi[a], 1e-4f);
        }
        SurfaceMaterial* mat = surface_of(m);
        ASSERT_NE(mat, nullptr);
        auto shared = CC0Materials::get_material(p.library);
        EXPECT_NE(mat, shared.get());
        EXPECT_EQ(mat->name, p.library);
        EXPECT_FLOAT_EQ(mat->uv_scale.y, p.scale);
        EXPECT_FLOAT_EQ(shared->uv_scale.y, float(1.0 / CC0Materials::tile_m(p.library)));
        EXPECT_TRUE(mat->triplanar);
        EXPECT_EQ(m->shadow_casting, ShadowCasting::On);
    }
    // Both copies of one library surface are the same object on both sides.
    EXPECT_EQ(surface_of(r.added[1]), surface_of(r.added[3]));

    const std::string asphalt = "assets/tex/cc0/polyhaven/asphalt_01/asphalt_01_";
    EXPECT_NE(r.out.find("[demo] asphalt albedo_tex=" + asphalt + "albedo.jpg normal=" + asphalt +
                         "normal.jpg rough=" + asphalt +
                         "rough.jpg albedo_color=(1.0, 1.0, 1.0, 1.0) triplanar=true "
                         "scale=(0.12, 0.12, 0.12)\n"),
              std::string::npos)
        << r.out;
    EXPECT_NE(r.out.find("[demo] asphalt tex format=RGB8 size="), std::string::npos) << r.out;
}

// The mean the colour check prints, worked out here from a known image.
TEST_F(StreetStages, AsphaltColourCheckSamplesEvery64thPixel) {
    char tmpl[] = "/tmp/orv_street_XXXXXX";
    std::string root = mkdtemp(tmpl) ? tmpl : "";
    ASSERT_FALSE(root.empty());
    const std::string dir = root + "/assets/tex/cc0/polyhaven/asphalt_01/";
    std::filesystem::create_directories(dir);
    // 130 x 65: samples at columns 0, 64, 128 of rows 0 and 64. Those six pixels are 255 in
    // red, every other pixel 0, so the mean is exactly (1, 0, 0) whatever the rest holds.
    ImageData img;
    img.width = 130;
    img.height = 65;
    img.channels = 3;
    img.pixels.assign(size_t(130) * 65 * 3, 0);
    for (int y : {0, 64})
        for (int x : {0, 64, 128}) img.pixels[(size_t(y) * 130 + x) * 3] = 255;
    ASSERT_EQ(write_image_file(dir + "asphalt_01_albedo.png", img), 0);
    // The library reads .jpg names; a PNG behind that name still decodes.
    std::filesystem::rename(dir + "asphalt_01_albedo.png", dir + "asphalt_01_albedo.jpg");
    set_resource_root(root);
    Run r = stage(5);
    EXPECT_NE(r.out.find("[demo] asphalt tex format=RGB8 size=130x65 mean=(1.0, 0.0, 0.0)\n"),
              std::string::npos)
        << r.out;
    std::filesystem::remove_all(root);
}

TEST_F(StreetStages, CentreLineDashes) {
    Run r = stage(5);
    std::vector<MeshInstance*> dashes = named(r, "Dash");
    ASSERT_GE(dashes.size(), 15u);
    ASSERT_LE(dashes.size(), 30u);
    SurfaceMaterial* dash_mat = surface_of(dashes[0]);
    ASSERT_NE(dash_mat, nullptr);
    EXPECT_EQ(dash_mat->albedo, Color(0.92f, 0.92f, 0.86f));
    EXPECT_FLOAT_EQ(dash_mat->roughness, 0.85f);
    EXPECT_FLOAT_EQ(dash_mat->metallic, 0.0f);
    // First centred at -92 exactly; every centre is the last one plus its length and a gap.
    EXPECT_FLOAT_EQ(dashes[0]->position().z, -92.0f);
    float prev_z = 0.0f, prev_len = 0.0f;
    for (size_t i = 0; i < dashes.size(); ++i) {
        MeshInstance* d = dashes[i];
        SCOPED_TRACE(i);
        Span s = span(d);
        float len = s.hi.z - s.lo.z;
        EXPECT_GE(len, 2.0f - 1e-4f);
        EXPECT_LE(len, 3.4f + 1e-4f);
        EXPECT_NEAR(s.lo.x, -0.045f, 1e-5f);
        EXPECT_NEAR(s.hi.x, 0.045f, 1e-5f);
        EXPECT_NEAR(s.lo.y, 0.08f, 1e-5f);
        EXPECT_NEAR(s.hi.y, 0.10f, 1e-5f);
        EXPECT_LT(d->position().z, 92.0f);
        EXPECT_EQ(d->shadow_casting, ShadowCasting::Off);
        EXPECT_EQ(surface_of(d), dash_mat);  // one material for all
        if (i > 0) {
            float gap = d->position().z - prev_z - prev_len;
            EXPECT_GE(gap, 5.0f - 1e-3f);
            EXPECT_LE(gap, 9.0f + 1e-3f);
        }
        prev_z = d->position().z;
        prev_len = len;
    }
    // The line does not stop early: even the longest gap after the last dash reaches 92.
    EXPECT_GE(prev_z + prev_len + 9.0f, 92.0f - 1e-3f);
    // Seed 991: the first dash's length is the generator's first draw.
    Rng rng(991);
    Span first = span(dashes[0]);
    EXPECT_NEAR(first.hi.z - first.lo.z, rng.randf_range(2.0, 3.4), 1e-4);
}

TEST_F(StreetStages, RoadWearLayoutFromSeed7731) {
    Run r = stage(8);
    EXPECT_EQ(r.err, "[demo] road wear quads added\n");
    ASSERT_GT(r.added.size(), 14u);
    // All fourteen stains come first, then the left side's tracks, then the right side's.
    for (size_t i = 0; i < r.added.size(); ++i)
        EXPECT_EQ(r.added[i]->name(), i < 14 ? "Stain" : "Track") << i;

    // The generator's draws, in the documented order, fix the layout.
    Rng rng(7731);
    for (size_t i = 0; i < 14; ++i) {
        double sx = rng.randf_range(0.8, 3.2), sz = rng.randf_range(1.0, 4.5);
        double x = rng.randf_range(-5.6, 5.6), z = rng.randf_range(-90.0, 92.0);
        Span s = span(r.added[i]);
        SCOPED_TRACE(i);
        EXPECT_NEAR(s.hi.x - s.lo.x, sx, 1e-4);
        EXPECT_NEAR(s.hi.z - s.lo.z, sz, 1e-4);
        EXPECT_NEAR(r.added[i]->position().x, x, 1e-4);
        EXPECT_NEAR(r.added[i]->position().z, z, 1e-4);
        EXPECT_FLOAT_EQ(r.added[i]->position().y, 0.062f);
        EXPECT_EQ(r.added[i]->shadow_casting, ShadowCasting::Off);
    }
    size_t k = 14;
    for (double side : {-1.0, 1.0}) {
        SCOPED_TRACE(side);
        double start = -88.0;
        int segments = 0;
        while (start < 92.0) {
            double len = rng.randf_range(18.0, 38.0);
            double j = rng.randf_range(-0.12, 0.12);
            ASSERT_LT(k, r.added.size());
            MeshInstance* t = r.added[k++];
            Span s = span(t);
            EXPECT_NEAR(s.lo.z, start, 1e-3);  // begins at the running start
            EXPECT_NEAR(s.hi.z - s.lo.z, len, 1e-3);
            EXPECT_NEAR(s.hi.x - s.lo.x, 0.26, 1e-5);
            EXPECT_NEAR(t->position().x, side * 1.65 + j, 1e-5);
            EXPECT_FLOAT_EQ(t->position().y, 0.061f);
            EXPECT_EQ(t->shadow_casting, ShadowCasting::Off);
            EXPECT_LE(s.hi.z, 130.0f);
            start += len + rng.randf_range(6.0, 16.0);
            ++segments;
        }
        EXPECT_GE(segments, 3);
    }
    EXPECT_EQ(k, r.added.size());

    SurfaceMaterial* stain = surface_of(r.added[0]);
    SurfaceMaterial* track = surface_of(r.added.back());
    EXPECT_EQ(stain->albedo, Color(0.045f, 0.042f, 0.04f));
    EXPECT_FLOAT_EQ(stain->roughness, 0.9f);
    EXPECT_EQ(track->albedo, Color(0.085f, 0.08f, 0.076f));
    EXPECT_FLOAT_EQ(track->roughness, 0.75f);
    EXPECT_EQ(surface_of(r.added[13]), stain);
    EXPECT_EQ(surface_of(r.added[14]), track);
    // Stains face up over the tracks: single-sided flat pieces.
    const Surface& quad = r.added[0]->mesh->surface(0);
    EXPECT_EQ(quad.triangle_count(), 2u);
    EXPECT_GT(quad.normals[0].y, 0.99f);
}

TEST_F(StreetStages, SameLayoutEveryBuild) {
    Run a = stage(8);
    SceneTree other_tree;
    auto w = std::make_unique<World>();
    w->staged = true;
    World* other = static_cast<World*>(other_tree.set_root(std::move(w)));
    testing::internal::CaptureStderr();
    other->_road_wear();
    testing::internal::GetCapturedStderr();
    ASSERT_EQ(other->child_count(), a.added.size());
    for (size_t i = 0; i < a.added.size(); ++i) {
        auto* m = static_cast<MeshInstance*>(other->child(i));
        EXPECT_EQ(m->position(), a.added[i]->position());
        EXPECT_EQ(m->mesh->aabb().size, a.added[i]->mesh->aabb().size);
    }
}

TEST_F(StreetStages, AssetTreeAbsentStillBuildsEverything) {
    char tmpl[] = "/tmp/orv_street_XXXXXX";
    std::string root = mkdtemp(tmpl) ? tmpl : "";
    ASSERT_FALSE(root.empty());
    set_resource_root(root);
    Run ground = stage(4);
    Run street = stage(5);
    Run wear = stage(8);
    EXPECT_NE(ground.err.find("WARNING: CC0Materials: missing texture "), std::string::npos);
    EXPECT_NE(street.err.find("WARNING: CC0Materials: missing texture "), std::string::npos);
    EXPECT_NE(street.out.find("[demo] asphalt albedo_tex=null normal=null rough=null"),
              std::string::npos)
        << street.out;
    EXPECT_NE(street.out.find("[demo] asphalt tex image NULL\n"), std::string::npos);
    EXPECT_EQ(ground.added.size(), 1u);
    EXPECT_EQ(named(street, "SidewalkRight").size(), 1u);
    EXPECT_EQ(named(street, "KerbLeft").size(), 1u);
    EXPECT_GE(named(street, "Dash").size(), 15u);
    EXPECT_GT(wear.added.size(), 14u);
    SurfaceMaterial* road = surface_of(named(street, "Road")[0]);
    EXPECT_EQ(road->albedo, Color(1, 1, 1));
    EXPECT_TRUE(road->triplanar);
    std::filesystem::remove_all(root);
}

}  // namespace
}  // namespace orv
