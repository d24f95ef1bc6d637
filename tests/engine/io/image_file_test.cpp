/*
 * Encodes and decodes small images, damages their bytes in chosen places and checks that the
 * decoder either returns the expected pixels or an invalid image with a reason. A few helpers
 * assemble PNG chunks and find JPEG segments so that a test can alter one field and leave the rest
 * well formed. The TextureFileTest fixture goes one level up, to textures loaded by path, cached,
 * and able to drop their pixels and read them again. It resets the shared resource root and cache
 * around each test, and warnings are counted as differences.
 */
#include "engine/io/image_file.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdlib>
#include <functional>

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
        // Width and height differ, so swapping them would show up in the checks below.
        ImageData src = test_image(7, 5, channels);
        std::vector<uint8_t> png = encode_image_png(src);
        ASSERT_FALSE(png.empty());
        // Without a requested channel count the decoder keeps the file's own.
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
    // A smooth ramp, which JPEG keeps well. The largest values are 31 * 8 = 248 and 15 * 16 = 240,
    // so the casts to a byte do not wrap.
    for (int y = 0; y < 16; ++y)
        for (int x = 0; x < 32; ++x)
            src.pixels.insert(src.pixels.end(), {uint8_t(x * 8), uint8_t(y * 16), 128});
    std::vector<uint8_t> jpg = encode_image_jpeg(src, 95);
    ASSERT_FALSE(jpg.empty());
    ImageData back = decode_image(jpg.data(), jpg.size());
    ASSERT_TRUE(back.valid());
    // Must stop the test when it fails, because the loop below indexes both arrays by the source's
    // size.
    ASSERT_EQ(back.pixels.size(), src.pixels.size());
    double err = 0;
    for (size_t i = 0; i < src.pixels.size(); ++i)
        err += std::abs(int(src.pixels[i]) - int(back.pixels[i]));
    // JPEG is lossy, so the mean difference per channel value is bounded instead of asking for
    // equality.
    EXPECT_LT(err / double(src.pixels.size()), 4.0);
    // JPEG carries no alpha, so the added fourth channel has to be filled in as opaque.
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
    // A fixed pattern, so the bytes are the same in every run. The first is 13, which starts
    // neither a PNG nor a JPEG.
    for (size_t i = 0; i < junk.size(); ++i) junk[i] = uint8_t(i * 97 + 13);
    // A PNG header that claims 100000 x 100000 pixels must not allocate 30 GB.
    std::vector<uint8_t> forged = png;
    const uint8_t big[8] = {0, 1, 0x86, 0xa0, 0, 1, 0x86, 0xa0};
    // The width starts at byte 16: 8 for the signature, 4 for the chunk length and 4 for its type.
    // Width and height are big-endian, and 0x000186a0 is 100000. The chunk's checksum is not
    // updated, so either the size or the checksum may be the reason for refusal.
    std::copy(big, big + 8, forged.begin() + 16);
    struct Case {
        const char* name;
        std::vector<uint8_t> bytes;
    };
    // The data pointer of an empty vector may be null, so the decoder must look at the size before
    // it reads.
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
    // The reason has to name the path, as the caller may have nothing else to show which file
    // failed.
    EXPECT_NE(missing.error.find("/nonexistent/x.png"), std::string::npos);
}

TEST(ImageFile, WritesByExtensionAtomically) {
    TempDir dir;
    ImageData img = test_image(4, 3, 4);
    ASSERT_EQ(write_image_file(dir.file("a.png"), img), 0);
    // The extension is matched without regard to case, and an image with alpha can still be
    // written as a JPEG.
    ASSERT_EQ(write_image_file(dir.file("b.JPG"), img), 0);
    EXPECT_EQ(decode_image_file(dir.file("a.png")).pixels, img.pixels);
    EXPECT_EQ(decode_image_file(dir.file("b.JPG")).width, 4);
    // The result is 0 or an errno value: EINVAL for an unknown extension or an invalid image, and
    // ENOENT here when the folder does not exist, since it is not created.
    EXPECT_EQ(write_image_file(dir.file("c.bmp"), img), EINVAL);
    EXPECT_EQ(write_image_file(dir.file("d.png"), ImageData{}), EINVAL);
    EXPECT_EQ(write_image_file(dir.file("no/e.png"), img), ENOENT);
}

// Hostile image files, made here: a PNG of chunks with real checksums, so that only what
// the test changes is wrong.
uint32_t crc32_of(const std::string& bytes) {
    // The register starts as all ones and is inverted at the end, as PNG checksums require;
    // without either step the decoder would refuse every chunk built here.
    uint32_t c = 0xffffffffu;
    for (unsigned char b : bytes) {
        c ^= b;
        // 0 - (c & 1) is all ones when the low bit is set and zero otherwise, so the polynomial is
        // applied only for a set bit, without a branch.
        for (int k = 0; k < 8; ++k) c = (c >> 1) ^ (0xedb88320u & (0u - (c & 1u)));
    }
    return c ^ 0xffffffffu;
}

// PNG numbers are big-endian: 100000 becomes 00 01 86 a0. The braces build the string from four
// separate characters, so zero bytes are kept.
std::string be32(uint32_t v) {
    return {char(v >> 24), char(v >> 16), char(v >> 8), char(v)};
}

std::string png_chunk(const std::string& type, const std::string& data) {
    // The length counts the data alone, while the checksum covers type and data but not the
    // length.
    return be32(uint32_t(data.size())) + type + data + be32(crc32_of(type + data));
}

// A PNG whose header declares w x h RGBA pixels, followed by a few bytes of image data.
std::vector<uint8_t> png_declaring(uint32_t w, uint32_t h) {
    // The explicit lengths here and below are needed because the literals contain NULs, at which a
    // plain conversion would stop.
    std::string ihdr = be32(w) + be32(h) + std::string("\x08\x06\x00\x00\x00", 5);
    std::string idat("\x78\x9c\x63\x00\x00\x00\x01\x00\x01", 9);
    std::string f = std::string("\x89PNG\r\n\x1a\n", 8) + png_chunk("IHDR", ihdr) +
                    png_chunk("IDAT", idat) + png_chunk("IEND", "");
    return {f.begin(), f.end()};
}

// The offset of the first segment with this marker in a JPEG (after FF D8), or npos.
size_t jpeg_segment(const std::vector<uint8_t>& j, uint8_t marker) {
    // Starts after the two bytes of the start marker. The loop condition guarantees that the
    // marker and both length bytes can be read, and the walk gives up at the first position that
    // does not hold 0xff.
    size_t at = 2;
    while (at + 4 <= j.size() && j[at] == 0xff) {
        if (j[at + 1] == marker) return at;
        // The stored length includes its own two bytes but not the marker's two, hence the extra
        // 2: a length of 16 moves on by 18. The position always grows, so the loop ends.
        at += 2 + (size_t(j[at + 2]) << 8 | j[at + 3]);
    }
    return std::string::npos;
}

TEST(ImageFile, DeclaredSizesOverTheLimitsAreRefusedByName) {
    // The cases separate the two limits. 16384 x 16384 is just within the side limit but has
    // 268435456 pixels; 1 x 70000 has few pixels but too long a side. 60000 x 60000 breaks both
    // and must be reported by its side, so that check comes first.
    struct Case {
        uint32_t w, h;
        const char* reason;  // part of the error
    } cases[] = {
        {60000, 60000, "largest side of 16384"},
        {16384, 16384, "budget of 16777216 pixels (4096x4096)"},
        {8192, 4097, "budget"},
        {1, 70000, "largest side"},
        {0, 10, "not a readable PNG"},  // libspng refuses a zero size itself
    };
    for (const Case& c : cases) {
        std::vector<uint8_t> png = png_declaring(c.w, c.h);
        ImageData img = decode_image(png.data(), png.size());
        EXPECT_FALSE(img.valid()) << c.w << "x" << c.h;
        EXPECT_NE(img.error.find(c.reason), std::string::npos)
            << c.w << "x" << c.h << ": " << img.error;
    }
    // A JPEG whose frame header says 60000 x 60000.
    std::vector<uint8_t> jpg = encode_image_jpeg(test_image(8, 8, 3));
    size_t sof = jpeg_segment(jpg, 0xc0);
    // Without this, npos would be used as an offset in the copy below.
    ASSERT_NE(sof, std::string::npos);
    const uint8_t big[4] = {0xea, 0x60, 0xea, 0x60};
    // The size lies 5 bytes into the segment, after the marker, the length and one byte of sample
    // precision. It is two 16-bit numbers, and 0xea60 is 60000; both are equal, so their order
    // does not matter.
    std::copy(big, big + 4, jpg.begin() + long(sof) + 5);
    ImageData img = decode_image(jpg.data(), jpg.size());
    EXPECT_FALSE(img.valid());
    EXPECT_NE(img.error.find("largest side of 16384"), std::string::npos) << img.error;
}

TEST(ImageFile, DamagedDataIsRefusedWithAReason) {
    std::vector<uint8_t> png = encode_image_png(test_image(16, 16, 3));
    // One flipped bit in the image data: the chunk's checksum no longer matches.
    std::vector<uint8_t> bad_crc = png;
    size_t idat = std::string(png.begin(), png.end()).find("IDAT");
    ASSERT_NE(idat, std::string::npos);
    // The data starts 4 bytes after the type's first letter, so this hits its third byte, past the
    // two-byte zlib header. The checksum is left alone on purpose.
    bad_crc[idat + 6] ^= 0x01;
    // A Huffman table whose code counts add up past 256 entries.
    std::vector<uint8_t> bad_dht = encode_image_jpeg(test_image(16, 16, 3));
    size_t dht = jpeg_segment(bad_dht, 0xc4);
    ASSERT_NE(dht, std::string::npos);
    // The 16 counts follow the marker, the length and one byte of table class and number. Each
    // becomes 64, which adds up to 1024 codes.
    for (int i = 0; i < 16; ++i) bad_dht[dht + 5 + size_t(i)] = 0x40;
    std::vector<uint8_t> not_an_image = {'G', 'I', 'F', '8', '9', 'a', 1, 0, 1, 0};
    struct Case {
        const char* name;
        std::vector<uint8_t> bytes;
        const char* reason;
    } cases[] = {
        {"png checksum", bad_crc, "PNG"},
        {"jpeg huffman table", bad_dht, "JPEG"},
        {"gif", not_an_image, "neither PNG nor JPEG"},
    };
    for (const Case& c : cases) {
        ImageData img = decode_image(c.bytes.data(), c.bytes.size());
        EXPECT_FALSE(img.valid()) << c.name;
        EXPECT_NE(img.error.find(c.reason), std::string::npos) << c.name << ": " << img.error;
    }
}

TEST(ImageFile, ChannelConversionsOfDecodedFiles) {
    // Grey and grey + alpha PNGs, and a JPEG, asked for each channel count.
    for (int from : {1, 2, 3, 4}) {
        ImageData src = test_image(5, 3, from);
        std::vector<uint8_t> png = encode_image_png(src);
        for (int want = 1; want <= 4; ++want) {
            ImageData img = decode_image(png.data(), png.size(), want);
            ASSERT_TRUE(img.valid()) << from << "->" << want << ": " << img.error;
            EXPECT_EQ(img.channels, want);
            int w, h, n;
            ASSERT_TRUE(image_info(png.data(), png.size(), w, h, n));
            // image_info reports what the file holds, whatever channel count a decode asked for.
            EXPECT_EQ(n, from);
            // Colour survives where both sides have it; alpha where both have it.
            bool src_alpha = from == 2 || from == 4, dst_alpha = want == 2 || want == 4;
            // Compares the fifth pixel, the last of the first row. Going from grey to colour or
            // back has no value check here, only the channel count and alpha are tested.
            const uint8_t* s = &src.pixels[size_t(from) * 4];
            const uint8_t* d = &img.pixels[size_t(want) * 4];
            if (from >= 3 && want >= 3) {
                EXPECT_EQ(d[1], s[1]) << from << "->" << want;
            }
            if (from <= 2 && want <= 2) {
                EXPECT_EQ(d[0], s[0]) << from << "->" << want;
            }
            if (src_alpha && dst_alpha) {
                EXPECT_EQ(d[want - 1], s[from - 1]) << from << "->" << want;
            }
            if (!src_alpha && dst_alpha) {
                // A source without alpha must come out opaque, not transparent.
                EXPECT_EQ(d[want - 1], 255) << from << "->" << want;
            }
        }
    }
}

// Gives each test its own resource root with one good 64x16 RGB image and one broken JPEG. The
// folder outlives TearDown, which drops cached textures and resets the root first.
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
    // The longer side halves 64, 32, 16, 8, 4, 2, 1, which makes seven levels; the shorter one
    // reaches 1 earlier and stays there.
    ASSERT_EQ(tex->level_count(), 7u);  // 64x16 .. 1x1
    EXPECT_EQ(tex->level(6).width, 1);
    EXPECT_EQ(tex->level(6).height, 1);
    EXPECT_TRUE(texture_cached("assets/tex/albedo.png"));
    EXPECT_EQ(load_texture("assets/tex/albedo.png"), tex);

    auto data = load_texture("assets/tex/albedo.png", {.srgb = false, .mipmaps = false});
    ASSERT_NE(data, nullptr);
    // The options are part of what identifies a cached texture. If only the path counted, this
    // call would get the sRGB texture with its mip chain.
    EXPECT_NE(data, tex);
    EXPECT_FALSE(data->is_srgb());
    EXPECT_EQ(data->level_count(), 1u);
}

// A texture read from a file may let its pixels go (after an upload) and decodes the file
// again when read; a file that is gone, broken or of another size by then gives black.
TEST_F(TextureFileTest, ReleasedPixelsComeBackFromTheFile) {
    auto tex = load_texture("assets/tex/albedo.png");
    ASSERT_NE(tex, nullptr);
    ASSERT_TRUE(tex->can_release_pixels());
    // Kept as copies, since the release below frees the originals.
    std::vector<std::vector<uint8_t>> made;
    for (size_t i = 0; i < tex->level_count(); ++i) made.push_back(tex->level(i).pixels);
    EXPECT_EQ(tex->release_pixels(), tex->byte_size());
    EXPECT_FALSE(tex->pixels_resident());
    EXPECT_EQ(load_texture("assets/tex/albedo.png"), tex);  // still the cached one
    // The first read decodes the file again, and the mip levels must be rebuilt to the same bytes.
    for (size_t i = 0; i < made.size(); ++i) EXPECT_EQ(tex->level(i).pixels, made[i]) << i;

    const std::string file = dir.file("assets/tex/albedo.png");
    struct Case {
        const char* what;
        std::function<void()> spoil;
    } cases[] = {
        {"removed", [&] { std::remove(file.c_str()); }},
        {"not an image", [&] { orv_test::write_bytes(file, "\x89PNG\r\n\x1a\n broken"); }},
        {"another size", [&] { write_image_file(file, test_image(32, 16, 3)); }},
        {"other channels", [&] { write_image_file(file, test_image(64, 16, 4)); }},
    };
    for (const Case& c : cases) {
        // Restores the good file, undoing what the previous case did to it.
        write_image_file(file, test_image(64, 16, 3));
        auto t = load_texture("assets/tex/albedo.png", {.srgb = false});
        ASSERT_NE(t, nullptr) << c.what;
        ASSERT_GT(t->release_pixels(), 0u) << c.what;
        c.spoil();
        // Counted after the file is spoiled and before the first read, because the new decode
        // happens on reading and not on release.
        int before = warning_count();
        // Black at the original size, 64 * 16 * 3 zero bytes, so users of the texture never see
        // its dimensions or channels change.
        EXPECT_EQ(t->pixels(), std::vector<uint8_t>(64 * 16 * 3, 0)) << c.what;
        EXPECT_EQ(t->level(t->level_count() - 1).pixels.size(), 3u) << c.what;
        // Two reads but one warning: after the failure the black pixels stay in place, and the
        // file is not tried again.
        EXPECT_EQ(warning_count(), before + 1) << c.what;
        // Otherwise the next round would be handed this blackened texture from the cache.
        clear_resource_cache();
    }
}

// Data maps whose three channels agree everywhere are kept as one grey channel, also when
// read again from the file; colour maps, and data maps with any colour in them, keep three.
TEST_F(TextureFileTest, GreyDataMapsKeepOneChannel) {
    ImageData grey = test_image(8, 4, 3), tinted = grey;
    for (size_t i = 0; i < grey.pixels.size(); i += 3)
        grey.pixels[i + 1] = grey.pixels[i + 2] = grey.pixels[i];
    tinted.pixels = grey.pixels;
    // Texel 7, third channel. Flipping the lowest bit changes it by one level, the smallest
    // difference that must still keep three channels.
    tinted.pixels[7 * 3 + 2] ^= 1;  // one texel a level off grey
    write_image_file(dir.file("assets/tex/grey.png"), grey);
    write_image_file(dir.file("assets/tex/tinted.png"), tinted);
    struct Case {
        const char* path;
        bool srgb;
        int channels;
    } cases[] = {{"assets/tex/grey.png", false, 1},
                 {"assets/tex/grey.png", true, 3},
                 {"assets/tex/tinted.png", false, 3}};
    for (const Case& c : cases) {
        auto t = load_texture(c.path, {.srgb = c.srgb});
        ASSERT_NE(t, nullptr) << c.path;
        EXPECT_EQ(t->channels(), c.channels) << c.path << " srgb " << c.srgb;
        // The release at the end of the first pass forces the second to read the file. The grey
        // reduction must be repeated there, or the size check would find three channels instead of
        // one.
        for (int pass = 0; pass < 2; ++pass) {  // as loaded, then read again from the file
            const std::vector<uint8_t>& px = t->pixels();
            ASSERT_EQ(px.size(), size_t(8 * 4 * c.channels)) << c.path;
            const std::vector<uint8_t>& want =
                c.srgb ? grey.pixels : (c.channels == 3 ? tinted.pixels : grey.pixels);
            for (size_t i = 0; i < 8 * 4; ++i)
                EXPECT_EQ(px[i * size_t(c.channels)], want[i * 3]) << c.path << " texel " << i;
            EXPECT_GT(t->release_pixels(), 0u);
        }
    }
}

TEST_F(TextureFileTest, MissingOrBrokenWarnsOnceAndGivesNull) {
    for (const char* path : {"assets/tex/none.png", "assets/tex/broken.jpg"}) {
        int before = warning_count();
        EXPECT_EQ(load_texture(path), nullptr) << path;
        EXPECT_EQ(load_texture(path), nullptr) << path;
        // The second request returns null from the remembered failure, without another warning.
        EXPECT_EQ(warning_count(), before + 1) << path;
    }
    int before = warning_count();
    // A path not asked for before, so the silence comes from the quiet option and not from an
    // earlier failure.
    EXPECT_EQ(load_texture("assets/tex/other.png", {.quiet = true}), nullptr);
    EXPECT_EQ(warning_count(), before);
}

}  // namespace
