#include "engine/io/image_file.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdlib>

#include "engine/core/log.h"
#include "engine/io/paths.h"
#include "engine/io/resource_cache.h"
#include "engine/io/texture_file.h"
#include "tests/engine/io/gltf_fixture.h"
#include "tests/engine/io/io_fixture.h"

using namespace orv;
using orv_test::TempDir;
using orv_test::test_image;

namespace {

TEST(ImageFile, PngKeepsEveryChannelCountExactly) {
    for (int channels = 1; channels <= 4; ++channels) {
        ImageData src = test_image(7, 5, channels);
        std::vector<uint8_t> png = encode_image_png(src);
        ASSERT_FALSE(png.empty());
        ImageData back = decode_image(png.data(), png.size());
        ASSERT_TRUE(back.valid()) << back.error;
        EXPECT_EQ(back.width, 7);
        EXPECT_EQ(back.height, 5);
        EXPECT_EQ(back.channels, channels);
        EXPECT_EQ(back.pixels, src.pixels) << channels << " channels";
    }
}

TEST(ImageFile, JpegIsCloseAndConvertsChannels) {
    ImageData src;
    src.width = 32;
    src.height = 16;
    src.channels = 3;
    for (int y = 0; y < 16; ++y)
        for (int x = 0; x < 32; ++x)
            src.pixels.insert(src.pixels.end(), {uint8_t(x * 8), uint8_t(y * 16), 128});
    std::vector<uint8_t> jpg = encode_image_jpeg(src, 95);
    ASSERT_FALSE(jpg.empty());
    ImageData back = decode_image(jpg.data(), jpg.size());
    ASSERT_TRUE(back.valid());
    ASSERT_EQ(back.pixels.size(), src.pixels.size());
    double err = 0;
    for (size_t i = 0; i < src.pixels.size(); ++i)
        err += std::abs(int(src.pixels[i]) - int(back.pixels[i]));
    EXPECT_LT(err / double(src.pixels.size()), 4.0);
    ImageData rgba = decode_image(jpg.data(), jpg.size(), 4);
    ASSERT_TRUE(rgba.valid());
    EXPECT_EQ(rgba.channels, 4);
    EXPECT_EQ(rgba.pixels[3], 255);
}

TEST(ImageFile, BadBytesGiveAnInvalidImageWithAReason) {
    ImageData good = test_image(16, 16, 3);
    std::vector<uint8_t> png = encode_image_png(good);
    std::vector<uint8_t> truncated(png.begin(), png.begin() + png.size() / 2);
    std::vector<uint8_t> junk(300);
    for (size_t i = 0; i < junk.size(); ++i) junk[i] = uint8_t(i * 97 + 13);
    // A PNG header that claims 100000 x 100000 pixels must not allocate 30 GB.
    std::vector<uint8_t> forged = png;
    const uint8_t big[8] = {0, 1, 0x86, 0xa0, 0, 1, 0x86, 0xa0};
    std::copy(big, big + 8, forged.begin() + 16);
    struct Case {
        const char* name;
        std::vector<uint8_t> bytes;
    };
    const Case cases[] = {{"empty", {}},
                          {"truncated png", truncated},
                          {"junk", junk},
                          {"forged size", forged},
                          {"signature only", {png.begin(), png.begin() + 8}}};
    for (const Case& c : cases) {
        ImageData img = decode_image(c.bytes.data(), c.bytes.size());
        EXPECT_FALSE(img.valid()) << c.name;
        EXPECT_FALSE(img.error.empty()) << c.name;
    }
    ImageData missing = decode_image_file("/nonexistent/x.png");
    EXPECT_FALSE(missing.valid());
    EXPECT_NE(missing.error.find("/nonexistent/x.png"), std::string::npos);
}

TEST(ImageFile, WritesByExtensionAtomically) {
    TempDir dir;
    ImageData img = test_image(4, 3, 4);
    ASSERT_EQ(write_image_file(dir.file("a.png"), img), 0);
    ASSERT_EQ(write_image_file(dir.file("b.JPG"), img), 0);
    EXPECT_EQ(decode_image_file(dir.file("a.png")).pixels, img.pixels);
    EXPECT_EQ(decode_image_file(dir.file("b.JPG")).width, 4);
    EXPECT_EQ(write_image_file(dir.file("c.bmp"), img), EINVAL);
    EXPECT_EQ(write_image_file(dir.file("d.png"), ImageData{}), EINVAL);
    EXPECT_EQ(write_image_file(dir.file("no/e.png"), img), ENOENT);
}

class TextureFileTest : public ::testing::Test {
  protected:
    void SetUp() override {
        set_resource_root(dir.path);
        clear_resource_cache();
        std::system(("mkdir -p " + dir.file("assets/tex")).c_str());
        write_image_file(dir.file("assets/tex/albedo.png"), test_image(64, 16, 3));
        orv_test::write_bytes(dir.file("assets/tex/broken.jpg"), "\xff\xd8\xff\xe0 not really");
    }
    void TearDown() override {
        clear_resource_cache();
        set_resource_root("");
    }
    TempDir dir;
};

TEST_F(TextureFileTest, LooseFileGetsTheFullMipChainAndIsCached) {
    auto tex = load_texture("assets/tex/albedo.png");
    ASSERT_NE(tex, nullptr);
    EXPECT_TRUE(tex->is_srgb());
    ASSERT_EQ(tex->level_count(), 7u);  // 64x16 .. 1x1
    EXPECT_EQ(tex->level(6).width, 1);
    EXPECT_EQ(tex->level(6).height, 1);
    EXPECT_TRUE(texture_cached("assets/tex/albedo.png"));
    EXPECT_EQ(load_texture("assets/tex/albedo.png"), tex);

    auto data = load_texture("assets/tex/albedo.png", {.srgb = false, .mipmaps = false});
    ASSERT_NE(data, nullptr);
    EXPECT_NE(data, tex);
    EXPECT_FALSE(data->is_srgb());
    EXPECT_EQ(data->level_count(), 1u);
}

TEST_F(TextureFileTest, MissingOrBrokenWarnsOnceAndGivesNull) {
    for (const char* path : {"assets/tex/none.png", "assets/tex/broken.jpg"}) {
        int before = warning_count();
        EXPECT_EQ(load_texture(path), nullptr) << path;
        EXPECT_EQ(load_texture(path), nullptr) << path;
        EXPECT_EQ(warning_count(), before + 1) << path;
    }
    int before = warning_count();
    EXPECT_EQ(load_texture("assets/tex/other.png", {.quiet = true}), nullptr);
    EXPECT_EQ(warning_count(), before);
}

}  // namespace
