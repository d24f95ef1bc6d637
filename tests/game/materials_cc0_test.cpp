// The surface library: sharing through the cache, copies, unknown names, the flat glass,
// tile sizes, and what is left when texture files are missing, loose or broken.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "engine/core/log.h"
#include "engine/io/image_file.h"
#include "engine/io/paths.h"
#include "engine/io/resource_cache.h"
#include "engine/io/texture_file.h"
#include "game/materials_cc0.h"

namespace orv {
namespace {

namespace fs = std::filesystem;

// Every test starts with both caches empty; `use_root` points the resource root at a
// folder of the test's own (empty unless the test fills it), the default is the build's tree.
class MaterialsTest : public ::testing::Test {
  protected:
    // Materials and textures outlive a single test, and a cached one would hide the warnings and
    // disk reads that the next test counts.
    void SetUp() override { forget(); }
    // Drops what was loaded from the test's folder before the root changes back. The folder is
    // removed only if the test made one, and the error code overload keeps a failed removal from
    // throwing.
    void TearDown() override {
        forget();
        set_resource_root("");
        std::error_code ec;
        if (!tmp_.empty()) fs::remove_all(tmp_, ec);
    }
    // Both caches have to go together: with only the materials forgotten, a rebuilt one could
    // still get its textures from the resource cache without touching the disk.
    void forget() {
        CC0Materials::_forget_cache_for_tests();
        clear_resource_cache();
    }
    // Returns the folder with a trailing slash, so callers append relative paths directly. Call it
    // once per test, because tmp_ remembers a single folder for TearDown to remove.
    std::string use_root() {
        // mkdtemp replaces the X characters in place, so this must be a writable array and not a
        // pointer to a literal.
        char tmpl[] = "/tmp/orv_cc0_XXXXXX";
        tmp_ = mkdtemp(tmpl) ? tmpl : "";
        EXPECT_FALSE(tmp_.empty());
        set_resource_root(tmp_);
        return tmp_ + "/";
    }
    // Writes a plain grey 8 x 8 image, small but large enough to need several mip levels. The
    // ASSERT leaves only this helper, so the calling test carries on after a failure.
    static void write_jpg(const std::string& path) {
        fs::create_directories(fs::path(path).parent_path());
        ImageData img;
        img.width = img.height = 8;
        img.channels = 3;
        img.pixels.assign(8 * 8 * 3, 120);
        ASSERT_EQ(write_image_file(path, img), 0) << path;
    }
    // Writes the bytes unchanged; an empty string still creates a file, of length zero. The
    // temporary stream closes at the end of its statement, so the data is on disk before the
    // caller goes on.
    static void write_bytes(const std::string& path, const std::string& bytes) {
        fs::create_directories(fs::path(path).parent_path());
        std::ofstream(path, std::ios::binary) << bytes;
    }

    // Stays empty in tests that use the default tree, which tells TearDown there is nothing to
    // delete.
    std::string tmp_;
};

// Compares channel by channel without stopping, so one run reports every channel that is off.
void expect_color(const Color& c, float r, float g, float b, float a) {
    EXPECT_FLOAT_EQ(c.r, r);
    EXPECT_FLOAT_EQ(c.g, g);
    EXPECT_FLOAT_EQ(c.b, b);
    EXPECT_FLOAT_EQ(c.a, a);
}

TEST_F(MaterialsTest, NamesInTableOrderAndTileSizes) {
    const std::vector<std::string> want{"Asphalt",  "Sidewalk", "Plaster", "Brick",
                                        "Concrete", "Soil",     "Metal",   "Glass"};
    // The order matters beyond this test: texture_files() lists its sets in the same order, and
    // PackageListMatchesWhatTheBuildReads picks entries by index.
    EXPECT_EQ(CC0Materials::names(), want);
    struct Case {
        const char* name;
        double tile;
    } cases[] = {{"Asphalt", 4.0},  {"Sidewalk", 2.0}, {"Plaster", 3.0}, {"Brick", 2.0},
                 {"Concrete", 2.0}, {"Soil", 4.0},     {"Metal", 1.0},   {"Glass", 0.0},
                 {"Marble", 0.0},   {"", 0.0},         {"brick", 0.0}};
    // Glass has no texture and so no tile size. Unknown names also give 0, and the lookup is
    // case-sensitive, as "brick" shows. A caller must check for 0 before dividing by the result.
    for (const Case& c : cases) EXPECT_DOUBLE_EQ(CC0Materials::tile_m(c.name), c.tile) << c.name;
}

TEST_F(MaterialsTest, SharedObjectAndIndependentCopies) {
    // Tests compare the counter with its value at the start, so warnings raised by earlier tests
    // don't matter.
    int before = warning_count();
    auto a = CC0Materials::get_material("Brick");
    auto b = CC0Materials::get_material("Brick");
    ASSERT_TRUE(a);
    EXPECT_EQ(a.get(), b.get());
    EXPECT_EQ(a->name, "Brick");
    // The build's asset tree holds every file of the set.
    EXPECT_EQ(warning_count(), before);
    ASSERT_TRUE(a->albedo_texture);
    // Albedo holds colour and is read as sRGB; the normal map holds directions and must stay
    // linear, or its vectors would be bent.
    EXPECT_TRUE(a->albedo_texture->is_srgb());
    EXPECT_TRUE(a->albedo_texture->has_mipmaps());
    ASSERT_TRUE(a->normal_texture);
    EXPECT_TRUE(a->normal_enabled);
    EXPECT_FALSE(a->normal_texture->is_srgb());
    EXPECT_TRUE(a->roughness_texture);
    EXPECT_EQ(a->roughness_channel, TextureChannel::Grey);
    EXPECT_TRUE(a->ao_enabled);
    EXPECT_EQ(a->ao_channel, TextureChannel::Grey);
    EXPECT_FLOAT_EQ(a->ao_light_affect, 0.35f);
    EXPECT_FLOAT_EQ(a->roughness, 0.75f);
    EXPECT_EQ(a->filter, TextureFilter::Anisotropic);

    // get_material hands every caller the same object, so a change made to it would reach all
    // users of that material. Code that wants its own values has to work on a copy like this one.
    auto mine = a->duplicate_as<SurfaceMaterial>();
    mine->roughness = 0.2f;
    mine->albedo = Color(1, 0, 0);
    mine->uv_scale = Vec3(9.0f);
    auto again = CC0Materials::get_material("Brick");
    EXPECT_EQ(again.get(), a.get());
    EXPECT_FLOAT_EQ(again->roughness, 0.75f);
    expect_color(again->albedo, 1, 1, 1, 1);
    // Brick's tile is 2 m, so its scale is 1 / 2.0 = 0.5; the copy's 9 has not leaked back.
    EXPECT_FLOAT_EQ(again->uv_scale.x, 0.5f);
    // The copy shares the (immutable) textures.
    EXPECT_EQ(mine->albedo_texture.get(), a->albedo_texture.get());
}

TEST_F(MaterialsTest, UnknownNameWarnsOnceAndIsCached) {
    int before = warning_count();
    testing::internal::CaptureStderr();
    auto m = CC0Materials::get_material("Marble");
    auto m2 = CC0Materials::get_material("Marble");
    std::string err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(warning_count(), before + 1);
    EXPECT_EQ(err, "WARNING: CC0Materials: unknown material 'Marble'\n");
    ASSERT_TRUE(m);
    EXPECT_EQ(m.get(), m2.get());
    EXPECT_EQ(m->name, "Marble");
    expect_color(m->albedo, 0.6f, 0.6f, 0.6f, 1.0f);
    EXPECT_FLOAT_EQ(m->roughness, 0.75f);
    EXPECT_FALSE(m->albedo_texture);
    EXPECT_FALSE(m->triplanar);
    // An unknown name keeps the default filter, unlike the textured materials, for which Brick
    // above shows anisotropic filtering.
    EXPECT_EQ(m->filter, SurfaceMaterial().filter);
}

TEST_F(MaterialsTest, GlassIsFlatAndLoadsNothing) {
    use_root();  // nothing on disk: any load attempt would warn
    int before = warning_count();
    auto g = CC0Materials::get_material("Glass");
    EXPECT_EQ(warning_count(), before);
    expect_color(g->albedo, 0.42f, 0.52f, 0.6f, 0.55f);
    EXPECT_TRUE(g->transparent);
    EXPECT_FLOAT_EQ(g->roughness, 0.05f);
    EXPECT_FLOAT_EQ(g->specular, 0.9f);
    EXPECT_FLOAT_EQ(g->metallic, 0.0f);
    EXPECT_FALSE(g->triplanar);
    EXPECT_FALSE(g->albedo_texture);
    EXPECT_FALSE(g->normal_enabled);
    EXPECT_FALSE(g->ao_enabled);
}

TEST_F(MaterialsTest, WholeTreeAbsentGivesWhiteTriplanarMaterials) {
    use_root();
    for (const std::string& name : CC0Materials::names()) {
        // Glass reads no files, and its tile size of 0 would make the 1 / tile check below divide
        // by zero.
        if (name == "Glass") continue;
        int before = warning_count();
        testing::internal::CaptureStderr();
        auto m = CC0Materials::get_material(name);
        std::string err = testing::internal::GetCapturedStderr();
        // One warning for each of the four maps: albedo, normal, roughness and ambient occlusion.
        EXPECT_EQ(warning_count(), before + 4) << name;
        EXPECT_NE(err.find("WARNING: CC0Materials: missing texture assets/tex/cc0/"),
                  std::string::npos)
            << err;
        // White, not the 0.6 grey of an unknown name: the name is known here and only its files
        // are absent.
        expect_color(m->albedo, 1, 1, 1, 1);
        EXPECT_FLOAT_EQ(m->roughness, 0.75f) << name;
        EXPECT_FALSE(m->albedo_texture);
        EXPECT_FALSE(m->normal_enabled);
        EXPECT_FALSE(m->roughness_texture);
        EXPECT_FALSE(m->ao_enabled);
        EXPECT_TRUE(m->triplanar) << name;
        // The scale is repeats per metre: Asphalt's 4 m tile gives 0.25, Metal's 1 m tile gives 1.
        EXPECT_FLOAT_EQ(m->uv_scale.y, float(1.0 / CC0Materials::tile_m(name))) << name;
        EXPECT_FLOAT_EQ(m->metallic, name == "Metal" ? 0.15f : 0.0f) << name;
        EXPECT_FLOAT_EQ(m->specular, name == "Metal" ? 0.75f : 0.5f) << name;
        // Asked again: the cached object, no new warnings.
        before = warning_count();
        // A failed load is not tried again, so a file added later is picked up only after the
        // material cache is cleared.
        EXPECT_EQ(CC0Materials::get_material(name).get(), m.get());
        EXPECT_EQ(warning_count(), before);
    }
}

TEST_F(MaterialsTest, SoilNamesItsFilesAfterTheFolder) {
    use_root();
    testing::internal::CaptureStderr();
    CC0Materials::get_material("Soil");
    std::string err = testing::internal::GetCapturedStderr();
    // Comparing the whole text also fixes the order in which the maps are tried and rules out any
    // further warning.
    EXPECT_EQ(err,
              "WARNING: CC0Materials: missing texture "
              "assets/tex/cc0/ambientcg/Ground054/Ground054_albedo.jpg\n"
              "WARNING: CC0Materials: missing texture "
              "assets/tex/cc0/ambientcg/Ground054/Ground054_normal.jpg\n"
              "WARNING: CC0Materials: missing texture "
              "assets/tex/cc0/ambientcg/Ground054/Ground054_rough.jpg\n"
              "WARNING: CC0Materials: missing texture "
              "assets/tex/cc0/ambientcg/Ground054/Ground054_ao.jpg\n");
}

// A loose image is found and given mip-maps; a truncated or empty file counts as missing
// and leaves only its own map out.
TEST_F(MaterialsTest, LooseAndBrokenFiles) {
    std::string root = use_root();
    // A path prefix rather than a folder: each map's suffix is appended to it to form the file
    // name.
    std::string dir = root + "assets/tex/cc0/polyhaven/metal_plate/metal_plate_";
    write_jpg(dir + "albedo.jpg");
    // Starts like a JPEG but cannot be decoded, so the failure comes from the content and not from
    // the name or the first bytes. The length 22 is 4 marker bytes plus 18 characters of text and
    // must change with the text.
    write_bytes(dir + "normal.jpg", std::string("\xFF\xD8\xFF\xE0 not really a jpeg", 22));
    write_bytes(dir + "rough.jpg", "");
    write_jpg(dir + "ao.jpg");

    int before = warning_count();
    testing::internal::CaptureStderr();
    auto m = CC0Materials::get_material("Metal");
    std::string err = testing::internal::GetCapturedStderr();
    // One warning each for the normal and roughness maps; the two good images raise none.
    EXPECT_EQ(warning_count(), before + 2) << err;
    EXPECT_NE(
        err.find("missing texture assets/tex/cc0/polyhaven/metal_plate/metal_plate_normal.jpg"),
        std::string::npos);
    EXPECT_NE(
        err.find("missing texture assets/tex/cc0/polyhaven/metal_plate/metal_plate_rough.jpg"),
        std::string::npos);
    ASSERT_TRUE(m->albedo_texture);
    EXPECT_TRUE(m->albedo_texture->has_mipmaps());
    EXPECT_EQ(m->albedo_texture->level_count(), 4u);  // 8, 4, 2, 1
    EXPECT_FALSE(m->normal_enabled);
    EXPECT_FALSE(m->normal_texture);
    EXPECT_FALSE(m->roughness_texture);
    // Without its map, the roughness falls back on the plain value alone.
    EXPECT_FLOAT_EQ(m->roughness, 0.75f);
    // The ao map still loads after two failures before it, so a bad file doesn't end the loading
    // of the set.
    EXPECT_TRUE(m->ao_enabled);
    EXPECT_FLOAT_EQ(m->metallic, 0.15f);
    EXPECT_FLOAT_EQ(m->uv_scale.z, 1.0f);
}

// A texture already imported into the resource cache (packaged with the game) wins over the
// disk, where here there is nothing at all.
TEST_F(MaterialsTest, ImportedTextureComesFromTheResourceCache) {
    use_root();
    const std::string path = "assets/tex/cc0/polyhaven/red_brick/red_brick_albedo.jpg";
    auto imported = Texture::create(2, 2, 3, std::vector<uint8_t>(12, 200), true, true, path);
    // The key combines the path with the load flags. Both must equal what the material build asks
    // for, or the lookup would miss and go to the empty disk. The path stays relative, without the
    // test's root.
    cache_get<Texture>(texture_cache_key(path, {.srgb = true, .mipmaps = true}),
                       [&] { return imported; });
    int before = warning_count();
    auto m = CC0Materials::get_material("Brick");
    EXPECT_EQ(m->albedo_texture.get(), imported.get());
    EXPECT_EQ(warning_count(), before + 3);  // normal, rough and ao are not there
}

// The files the world package lists are exactly the ones _build reads, read the same way:
// decoded ahead with those flags, building every material decodes nothing more.
TEST_F(MaterialsTest, PackageListMatchesWhatTheBuildReads) {
    std::vector<CC0Materials::TextureFile> files = CC0Materials::texture_files();
    // Glass, the eighth name, contributes no files.
    ASSERT_EQ(files.size(), 28u);  // seven sets of four
    EXPECT_EQ(files[0].path, "assets/tex/cc0/polyhaven/asphalt_01/asphalt_01_albedo.jpg");
    EXPECT_TRUE(files[0].srgb);
    // Soil is the sixth name, so its set starts at 5 * 4 = 20, and the normal map comes second in
    // a set.
    EXPECT_EQ(files[21].path, "assets/tex/cc0/ambientcg/Ground054/Ground054_normal.jpg");
    EXPECT_FALSE(files[21].srgb);
    for (const auto& f : files)
        ASSERT_TRUE(load_texture(f.path, {.srgb = f.srgb, .mipmaps = true})) << f.path;
    // A texture requested with another path or other flags would get a key of its own and raise
    // this number. The materials themselves don't count, as they are kept in a separate cache.
    size_t entries = cache_size();
    for (const std::string& name : CC0Materials::names()) CC0Materials::get_material(name);
    EXPECT_EQ(cache_size(), entries);
}

}  // namespace
}  // namespace orv
