// The generated models read back through the glTF loader: sizes and orientation the game
// relies on (library fronts on +z at their slot's size, the hero car's nose on +z and wheels
// on the road), triangle budgets, embedded textures and tangents.
#include <gtest/gtest.h>

#include "engine/core/format.h"
#include "engine/io/gltf_scene.h"
#include "tests/assetgen/assetgen_fixture.h"

using namespace orv;
using namespace orv::test;

namespace {

struct LibCase {
    const char* file;
    float w, d;
};

const LibCase LIB_CASES[] = {
    {"building_0.glb", 16.58f, 13.63f},
    {"building_1.glb", 11.53f, 13.39f},
    {"building_2.glb", 10.83f, 11.6f},
    {"building_3.glb", 15.7f, 11.02f},
};

}  // namespace

TEST(LibraryBuildings, MatchTheirSlotsAndFacePlusZ) {
    for (const LibCase& c : LIB_CASES) {
        SCOPED_TRACE(c.file);
        LoadedModel m = load_glb(tree_root() + "/assets/buildings4/" + c.file);
        ASSERT_TRUE(m.ok) << m.error;
        Vec3 size = m.hi - m.lo;
        EXPECT_NEAR(size.x, c.w, 0.1f * c.w);
        EXPECT_NEAR(size.z, c.d, 0.1f * c.d);
        EXPECT_NEAR(m.lo.y, 0.0f, 0.01f);
        EXPECT_GT(size.y, 8.0f);
        EXPECT_LT(m.triangles, 30000u);
        // The street doors are on the front: every door panel below 3 m lies in the front
        // fifth of the depth (the roof huts' doors are higher up).
        ASSERT_TRUE(m.corners.count("door"));
        size_t ground_doors = 0;
        for (const Vec3& p : m.corners["door"])
            if (p.y < 3.0f) {
                ++ground_doors;
                EXPECT_GT(p.z, m.hi.z - 0.2f * size.z) << "a ground-floor door away from the front";
            }
        EXPECT_GT(ground_doors, 0u);
    }
}

TEST(LibraryBuildings, EmbedTheirTexturesAndCarryTangentsForNormalMaps) {
    for (const LibCase& c : LIB_CASES) {
        SCOPED_TRACE(c.file);
        LoadedModel m = load_glb(tree_root() + "/assets/buildings4/" + c.file);
        ASSERT_TRUE(m.ok) << m.error;
        const tinygltf::Model& g = m.gltf;
        ASSERT_FALSE(g.images.empty());
        for (const tinygltf::Image& im : g.images) {
            EXPECT_TRUE(im.uri.empty()) << im.name << " is not embedded";
            EXPECT_EQ(im.mimeType, "image/png");
            ASSERT_GE(im.bufferView, 0);
            EXPECT_EQ(g.bufferViews[size_t(im.bufferView)].buffer, 0);
            EXPECT_GT(im.width, 0) << im.name << " did not decode";
        }
        size_t normal_mapped = 0;
        for (const tinygltf::Primitive& p : g.meshes[0].primitives) {
            const tinygltf::Material& mat = g.materials[size_t(p.material)];
            if (mat.normalTexture.index >= 0) {
                ++normal_mapped;
                EXPECT_TRUE(p.attributes.count("TANGENT")) << mat.name;
            }
        }
        EXPECT_GT(normal_mapped, 0u);
    }
}

TEST(HeroCar, IsASaloonWithItsNoseOnPlusZAndWheelsOnTheRoad) {
    LoadedModel m = load_glb(tree_root() + "/assets/car/hero_car.glb");
    ASSERT_TRUE(m.ok) << m.error;
    Vec3 size = m.hi - m.lo;
    EXPECT_NEAR(size.x, 1.9f, 0.08f);
    EXPECT_NEAR(size.z, 4.6f, 0.1f);
    EXPECT_NEAR(size.y, 1.45f, 0.15f);
    EXPECT_NEAR(m.lo.y, 0.0f, 0.005f);
    EXPECT_NEAR(m.lo.z + m.hi.z, 0.0f, 0.1f);
    EXPECT_NEAR(m.lo.x + m.hi.x, 0.0f, 0.02f);
    EXPECT_LT(m.triangles, 15000u);
    for (const char* name : {"paint", "glass", "tyre", "rim", "headlight", "taillight"})
        EXPECT_TRUE(m.corners.count(name)) << "no material " << name;
    EXPECT_GT(centroid(m.corners["headlight"]).z, 1.5f);
    EXPECT_LT(centroid(m.corners["taillight"]).z, -1.0f);
    // The lowest points are the tyres.
    float lowest_paint = 1e9f;
    for (const Vec3& p : m.corners["paint"]) lowest_paint = std::min(lowest_paint, p.y);
    EXPECT_GT(lowest_paint, 0.1f);
}

TEST(KitBuildings, AreSingleMeshMassesOnTheGroundCentredOnZ) {
    for (int i = 0; i < 5; ++i) {
        std::string name = strprintf("building_N%02d", i);
        SCOPED_TRACE(name);
        LoadedModel m = load_glb(tree_root() + "/assets/kit/" + name + ".glb");
        ASSERT_TRUE(m.ok) << m.error;
        EXPECT_EQ(m.gltf.meshes.size(), 1u);
        EXPECT_EQ(m.gltf.meshes[0].name, name);
        EXPECT_NEAR(m.lo.y, 0.0f, 0.001f);
        EXPECT_NEAR(m.lo.z + m.hi.z, 0.0f, 1.0f);
        Vec3 size = m.hi - m.lo;
        EXPECT_GT(size.y, 9.0f);
        EXPECT_GT(size.z, 9.0f);
    }
}

TEST(KitBuildings, HaveAFlatRoofAtTheirTopAndFitTheRoomTheStreetGives) {
    // The game stands the parapet and the roof tanks at the top of a mass's bounds and hangs
    // windows on the bounds' faces: every point of a mass lies on its bounds' box, and none
    // stands between the ground and the top except on the walls, so the roof is one flat face
    // at the top. Scaled to the tallest street building (17 m) a mass keeps within half the
    // 15 m between rows; scaled to the tallest backdrop building (21 m), standing at
    // z = -104, it stays behind the road's end at z = -95.
    for (int i = 0; i < 5; ++i) {
        std::string name = strprintf("building_N%02d", i);
        SCOPED_TRACE(name);
        LoadedModel m = load_glb(tree_root() + "/assets/kit/" + name + ".glb");
        ASSERT_TRUE(m.ok) << m.error;
        const Vec3 size = m.hi - m.lo;
        const float eps = 1e-3f;
        float roof_area = 0.0f;
        for (const auto& [mat, pts] : m.corners)
            for (const Vec3& p : pts) {
                bool on_x = std::abs(p.x - m.lo.x) < eps || std::abs(p.x - m.hi.x) < eps;
                bool on_z = std::abs(p.z - m.lo.z) < eps || std::abs(p.z - m.hi.z) < eps;
                bool on_y = std::abs(p.y - m.lo.y) < eps || std::abs(p.y - m.hi.y) < eps;
                EXPECT_TRUE((on_x || on_z) && on_y)
                    << "a point off the walls' top and foot: " << fmt_vec3(p);
            }
        // The roof: the triangles at the top (corners come three to a triangle) cover the
        // whole footprint.
        for (const auto& [mat, pts] : m.corners) {
            for (size_t t = 0; t + 2 < pts.size(); t += 3) {
                const Vec3 a = pts[t], b = pts[t + 1], c = pts[t + 2];
                if (std::abs(a.y - m.hi.y) < eps && std::abs(b.y - m.hi.y) < eps &&
                    std::abs(c.y - m.hi.y) < eps)
                    roof_area += 0.5f * glm::length(glm::cross(b - a, c - a));
            }
        }
        EXPECT_NEAR(roof_area, size.x * size.z, 0.01f * size.x * size.z);
        const float depth_per_height = size.z / size.y;
        EXPECT_LE(17.0f * depth_per_height / 2.0f, 7.5f);
        EXPECT_LT(-104.0f + 21.0f * depth_per_height / 2.0f, -95.0f);
    }
}

TEST(GeneratedTree, LoadsThroughTheEngineLoaders) {
    // What the game will do with these files: every model decodes whole, with its textures,
    // and its measured bounds match what the generator made.
    const char* models[] = {"assets/kit/building_N00.glb",      "assets/kit/building_N01.glb",
                            "assets/kit/building_N02.glb",      "assets/kit/building_N03.glb",
                            "assets/kit/building_N04.glb",      "assets/buildings4/building_0.glb",
                            "assets/buildings4/building_1.glb", "assets/buildings4/building_2.glb",
                            "assets/buildings4/building_3.glb", "assets/car/hero_car.glb"};
    for (const char* rel : models) {
        std::string error;
        auto scene = read_gltf_file(tree_root() + "/" + rel, &error);
        ASSERT_TRUE(scene) << rel << ": " << error;
        EXPECT_EQ(scene->meshes.size(), 1u) << rel;
        LoadedModel raw = load_glb(tree_root() + "/" + rel);
        Aabb b = scene->bounds();
        EXPECT_NEAR(b.size.x, (raw.hi - raw.lo).x, 1e-3f) << rel;
        EXPECT_NEAR(b.size.z, (raw.hi - raw.lo).z, 1e-3f) << rel;
    }
    auto lib = read_gltf_file(tree_root() + "/assets/buildings4/building_0.glb", nullptr);
    ASSERT_TRUE(lib);
    EXPECT_GE(lib->textures.size(), 3u);
}

TEST(LibraryBuildings, ShopSignsSpellInLettersThatFaceTheRightWay) {
    // The sign boards' letters are pale on a darker board. Read across each board, most
    // capitals have their stem on the left (B, D, E, F, K, L, P, R) and few on the right
    // alone: a board whose every letter carries a right-hand stem reads like mirrored type.
    int letters = 0, right_stems = 0, left_only = 0, right_only = 0, boards = 0;
    for (const LibCase& c : LIB_CASES) {
        SCOPED_TRACE(c.file);
        LoadedModel m = load_glb(tree_root() + "/assets/buildings4/" + c.file);
        ASSERT_TRUE(m.ok) << m.error;
        for (const tinygltf::Image& im : m.gltf.images) {
            if (im.name.find("sign") == std::string::npos) continue;
            ++boards;
            ASSERT_GE(im.component, 3);
            auto pale = [&](int x, int y) {
                const unsigned char* p =
                    &im.image[(size_t(y) * size_t(im.width) + size_t(x)) * size_t(im.component)];
                return p[0] > 230 && p[1] > 225 && p[2] > 200;  // letter, not border or board
            };
            int y0 = im.height, y1 = -1;
            std::vector<int> lit_col(size_t(im.width), 0);
            for (int y = 0; y < im.height; ++y)
                for (int x = 0; x < im.width; ++x)
                    if (pale(x, y)) {
                        y0 = std::min(y0, y);
                        y1 = std::max(y1, y);
                        ++lit_col[size_t(x)];
                    }
            ASSERT_GE(y1, y0) << "a sign without letters";
            const int height = y1 - y0 + 1;
            for (int x = 0; x < im.width;) {
                if (!lit_col[size_t(x)]) {
                    ++x;
                    continue;
                }
                int end = x;
                while (end + 1 < im.width && lit_col[size_t(end + 1)]) ++end;
                ++letters;
                const bool left = lit_col[size_t(x)] >= height * 8 / 10;
                const bool right = lit_col[size_t(end)] >= height * 8 / 10;
                right_stems += right;
                left_only += left && !right;
                right_only += right && !left;
                x = end + 1;
            }
        }
    }
    ASSERT_GT(boards, 0);
    EXPECT_GT(letters, 3 * boards);
    EXPECT_LT(right_stems, letters);
    EXPECT_GT(left_only, right_only);
}
