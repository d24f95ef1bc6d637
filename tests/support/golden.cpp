/*
 * Compares a rendered picture with its stored PNG, or rewrites that PNG when the environment asks
 * for it. The comparison counts clearly different pixels and tolerates a small share of them.
 */
#include "tests/support/golden.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>

#include "engine/io/image_file.h"

namespace orv::test {

double differing_fraction(const Image& a, const Image& b) {
    // Pictures of unequal size count as wholly different, which also keeps the indexing below in
    // range and avoids dividing by zero.
    if (a.rgba.size() != b.rgba.size() || a.rgba.empty()) return 1.0;
    size_t bad = 0;
    for (size_t i = 0; i < a.rgba.size(); i += 4) {
        int d = 0;
        // Alpha is left out.
        for (int c = 0; c < 3; ++c)
            d = std::max(d, std::abs(int(a.rgba[i + c]) - int(b.rgba[i + c])));
        if (d > 48) ++bad;
    }
    return double(bad) / double(a.rgba.size() / 4);
}

void expect_matches_golden(const Image& img, const std::string& dir, const std::string& name) {
    std::string path = dir + name + ".png";
    const char* update = std::getenv("ORV_UPDATE_GOLDEN");
    if (update && std::string(update) == "1") {
        std::filesystem::create_directories(dir);
        ASSERT_TRUE(write_png(path, img));
        return;
    }
    std::string actual = ::testing::TempDir() + name + "_actual.png";
    // Written before the checks, so the picture is there to look at even when the golden is
    // missing.
    write_png(actual, img);
    ImageData g = decode_image_file(path, 4);
    ASSERT_TRUE(g.valid()) << "missing golden " << path << " (ORV_UPDATE_GOLDEN=1 makes it)";
    ASSERT_EQ(g.width, img.width);
    ASSERT_EQ(g.height, img.height);
    Image golden;
    golden.width = g.width;
    golden.height = g.height;
    golden.rgba = std::move(g.pixels);
    // At 320x180, 57600 pixels, 115 may differ and 116 fail.
    EXPECT_LT(differing_fraction(img, golden), 0.002)
        << name << ": picture differs from " << path << "; this run's picture is " << actual;
}

}  // namespace orv::test
