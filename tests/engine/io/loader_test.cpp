/*
 * Runs the background loader against small models, images and package lists written to a temporary
 * resource root. A test requests a path as a scene or a package, polls or waits until the loader
 * is done, and then fetches the result. Files decoded by the worker land in the same resource
 * cache that load_scene, load_mesh and load_texture use, so several checks compare pointers to
 * show that nothing was decoded twice. The remaining tests cover refused requests, the difference
 * between failed and invalid, and packages with broken entries.
 */
#include "engine/io/loader.h"

#include <gtest/gtest.h>

#include <cstdlib>

#include "engine/core/format.h"
#include "engine/core/log.h"
#include "engine/io/paths.h"
#include "engine/io/resource_cache.h"
#include "tests/engine/io/gltf_fixture.h"
#include "tests/engine/io/io_fixture.h"

using namespace orv;
using orv_test::GltfBuilder;
using orv_test::TempDir;

namespace {

// Builds a complete binary glTF in memory with one mesh and one node, which serves as both the
// scene and the mesh files of these tests.
std::string quad_glb() {
    GltfBuilder b;
    int mesh = b.add_mesh("quad", {b.quad(true, true, TINYGLTF_COMPONENT_TYPE_UNSIGNED_SHORT)});
    b.set_scene({b.add_node("Quad", mesh)});
    return b.glb();
}

// Gives each test its own resource root and an empty cache. The folder is a member, so it is
// created before SetUp and removed after TearDown, when the root no longer points at it.
class LoaderTest : public ::testing::Test {
  protected:
    void SetUp() override {
        set_resource_root(dir.path);
        // The cache is shared by the whole process and the tests reuse the same relative paths, so
        // an entry left by an earlier test could hide a failed load.
        clear_resource_cache();
        // The folders must exist first, because opening a file for writing does not create its
        // parents.
        std::system(("mkdir -p " + dir.file("assets/kit") + " " + dir.file("assets/tex") + " " +
                     dir.file("data"))
                        .c_str());
        orv_test::write_bytes(dir.file("assets/kit/a.glb"), quad_glb());
    }
    void TearDown() override {
        clear_resource_cache();
        set_resource_root("");
    }
    void write(const std::string& rel, const std::string& text) {
        orv_test::write_bytes(dir.file(rel), text);
    }
    TempDir dir;
};

TEST_F(LoaderTest, PackageProgressRisesToOneAndFillsTheCache) {
    // Enough files of some size that the worker takes a while over them.
    std::string list = "{\"package\": \"world\", \"scenes\": [\"assets/kit/a.glb\"], \"meshes\": [";
    for (int i = 0; i < 12; ++i) {
        std::string p = strprintf("assets/kit/m%d.glb", i);
        write(p, quad_glb());
        list += strprintf("%s\"%s\"", i ? ", " : "", p.c_str());
    }
    list += "], \"textures\": [";
    for (int i = 0; i < 12; ++i) {
        std::string p = strprintf("assets/tex/t%d.png", i);
        write_image_file(dir.file(p), orv_test::test_image(256, 256, 3));
        list += strprintf("%s\"%s\"", i ? ", " : "", p.c_str());
    }
    // The first texture is listed again in object form with other settings. It must be cached as
    // an entry of its own, which is checked below by asking for it with the same settings.
    list += ", {\"path\": \"assets/tex/t0.png\", \"srgb\": false, \"mipmaps\": false}]}";
    write("data/world.json", list);

    BackgroundLoader loader;
    ASSERT_EQ(loader.request("data/world.json", LoadKind::ScenePackage), LOAD_OK);
    std::vector<double> seen;
    LoadStatus st;
    double p = 0;
    // Status and progress come from one call, so a stored value belongs to a moment when the load
    // was still running.
    while ((st = loader.status("data/world.json", &p)) == LoadStatus::InProgress) {
        seen.push_back(p);
        std::this_thread::yield();
    }
    // The loop ends without storing its last poll, so the final progress is added here and is the
    // last element of the list.
    loader.status("data/world.json", &p);
    seen.push_back(p);
    ASSERT_EQ(st, LoadStatus::Loaded) << loader.error("data/world.json");
    for (size_t i = 0; i < seen.size(); ++i) {
        EXPECT_GE(seen[i], 0.0);
        EXPECT_LE(seen[i], 1.0);
        if (i) {
            EXPECT_GE(seen[i], seen[i - 1]) << "progress went back at poll " << i;
        }
    }
    EXPECT_EQ(seen.back(), 1.0);
    // The bound leaves out that last element, the one value that may be 1.
    for (size_t i = 0; i + 1 < seen.size(); ++i) EXPECT_LT(seen[i], 1.0) << "1 only once loaded";

    auto pkg = loader.fetch_package("data/world.json");
    ASSERT_NE(pkg, nullptr);
    EXPECT_EQ(pkg->name, "world");
    EXPECT_EQ(pkg->failed, 0u);
    EXPECT_EQ(pkg->meshes.size(), 12u);
    // The build stages then find everything decoded.
    EXPECT_TRUE(scene_cached("assets/kit/a.glb"));
    EXPECT_TRUE(texture_cached("assets/tex/t5.png"));
    EXPECT_TRUE(texture_cached("assets/tex/t0.png", {.srgb = false, .mipmaps = false}));
    // Equal pointers mean that the loader and the direct call share one decoded object.
    EXPECT_EQ(load_mesh("assets/kit/m3.glb"), pkg->mesh("assets/kit/m3.glb"));
    EXPECT_EQ(load_texture("assets/tex/t5.png"), pkg->texture("assets/tex/t5.png"));
    EXPECT_EQ(loader.fetch_scene("data/world.json"), nullptr);  // it is a package
}

TEST_F(LoaderTest, SceneRequestLoadsOneFile) {
    BackgroundLoader loader;
    ASSERT_EQ(loader.request("assets/kit/a.glb", LoadKind::Scene), LOAD_OK);
    EXPECT_EQ(loader.wait("assets/kit/a.glb"), LoadStatus::Loaded);
    double p = 0;
    loader.status("assets/kit/a.glb", &p);
    EXPECT_EQ(p, 1.0);
    auto scene = loader.fetch_scene("assets/kit/a.glb");
    ASSERT_NE(scene, nullptr);
    // The direct call returns the very scene the worker made, taken from the cache.
    EXPECT_EQ(scene, load_scene("assets/kit/a.glb"));
}

// Failed means that the file could not be found; Invalid means that it is there but does not hold
// what the requested kind needs.
TEST_F(LoaderTest, MissingFilesFailAndOtherFilesAreInvalid) {
    write("data/array.json", "[1, 2]");
    write("data/number.json", "42");
    write("data/garbage.json", "\x01\x02 not json {");
    write("data/object.json", "{\"scenes\": []}");
    // The header of a binary glTF states the full length, so a file cut at 100 bytes contradicts
    // its own header.
    write("data/truncated.glb", quad_glb().substr(0, 100));
    struct Case {
        const char* path;
        LoadKind kind;
        LoadStatus want;
    };
    // The object file appears twice: as a package it is valid JSON but lacks the package name, and
    // as a scene it is not glTF at all.
    const Case cases[] = {
        {"data/none.json", LoadKind::ScenePackage, LoadStatus::Failed},
        {"assets/kit/none.glb", LoadKind::Scene, LoadStatus::Failed},
        {"data/array.json", LoadKind::ScenePackage, LoadStatus::Invalid},
        {"data/number.json", LoadKind::ScenePackage, LoadStatus::Invalid},
        {"data/garbage.json", LoadKind::ScenePackage, LoadStatus::Invalid},
        {"data/object.json", LoadKind::ScenePackage, LoadStatus::Invalid},
        {"assets/kit/a.glb", LoadKind::ScenePackage, LoadStatus::Invalid},
        {"data/truncated.glb", LoadKind::Scene, LoadStatus::Invalid},
        {"data/object.json", LoadKind::Scene, LoadStatus::Invalid},
    };
    for (const Case& c : cases) {
        BackgroundLoader loader;  // one each: a path is requested as one kind per loader
        ASSERT_EQ(loader.request(c.path, c.kind), LOAD_OK) << c.path;
        EXPECT_EQ(loader.wait(c.path), c.want) << c.path << ": " << loader.error(c.path);
        // Both bad outcomes must leave a message, and neither fetch may hand out a partial result.
        EXPECT_FALSE(loader.error(c.path).empty()) << c.path;
        EXPECT_EQ(loader.fetch_package(c.path), nullptr);
        EXPECT_EQ(loader.fetch_scene(c.path), nullptr);
    }
}

TEST_F(LoaderTest, RequestsThatAreRefused) {
    BackgroundLoader loader;
    // A path that was never requested reports Invalid, the same status as a file with bad content.
    EXPECT_EQ(loader.status("data/never.json"), LoadStatus::Invalid);
    EXPECT_EQ(loader.request("", LoadKind::Scene), LOAD_ERR_BAD_PATH);
    EXPECT_EQ(loader.request("assets/kit/a.glb", LoadKind::Scene), LOAD_OK);
    EXPECT_EQ(loader.request("assets/kit/a.glb", LoadKind::Scene), LOAD_OK);  // no second decode
    EXPECT_EQ(loader.request("assets/kit/a.glb", LoadKind::ScenePackage), LOAD_ERR_KIND_MISMATCH);
    // The refused request of the other kind does not disturb the first one, which still finishes.
    EXPECT_EQ(loader.wait("assets/kit/a.glb"), LoadStatus::Loaded);
}

TEST_F(LoaderTest, BrokenEntriesAreCountedAndTheRestLoads) {
    write("assets/tex/bad.jpg", "not a jpeg");
    write("data/world.json",
          R"({"package": "world", "scenes": ["assets/kit/a.glb", 5, "assets/kit/gone.glb"],
              "meshes": "not a list",
              "textures": ["assets/tex/bad.jpg", {"srgb": true}, {"path": "assets/tex/gone.png"}]})");
    // The warning count is a running total for the process, so only the difference is compared.
    int before = warning_count();
    BackgroundLoader loader;
    ASSERT_EQ(loader.request("data/world.json", LoadKind::ScenePackage), LOAD_OK);
    ASSERT_EQ(loader.wait("data/world.json"), LoadStatus::Loaded);
    auto pkg = loader.fetch_package("data/world.json");
    ASSERT_NE(pkg, nullptr);
    // The number 5, the mesh list that is a string and the texture without a path are skipped,
    // which leaves two scenes and two textures. Of these four, gone.glb, bad.jpg and gone.png fail
    // to load, hence the count of 3.
    EXPECT_EQ(pkg->scenes.size(), 2u);
    EXPECT_EQ(pkg->textures.size(), 2u);
    EXPECT_EQ(pkg->failed, 3u);
    EXPECT_NE(pkg->scene("assets/kit/a.glb"), nullptr);
    // A file that failed still counts as an entry, but looking it up gives null.
    EXPECT_EQ(pkg->scene("assets/kit/gone.glb"), nullptr);
    // Three skipped entries, three files that did not load.
    EXPECT_EQ(warning_count(), before + 6);
}

// A package is a JSON object whose "package" value is a string; the lists may be absent. Refused
// text gives null and a reason.
TEST(ScenePackageText, WhatCountsAsAPackage) {
    struct Case {
        const char* text;
        bool ok;
    };
    const Case cases[] = {{"{\"package\": \"w\"}", true},
                          {"{\"package\": 3}", false},
                          {"{}", false},
                          {"[]", false},
                          {"null", false},
                          {"", false},
                          {"{\"package\": \"w\"", false}};
    for (const Case& c : cases) {
        std::string why;
        auto pkg = parse_scene_package(c.text, "p.json", &why);
        EXPECT_EQ(pkg != nullptr, c.ok) << c.text;
        if (!c.ok) {
            EXPECT_FALSE(why.empty()) << c.text;
        }
    }
}

}  // namespace
