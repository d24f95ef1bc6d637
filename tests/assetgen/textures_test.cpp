// The generated textures: every map of every set tiles without a seam, has the size chosen
// for phones, and holds plausible values (albedo neither black nor blown out, normal maps
// pointing out of the surface without a tilt, occlusion and roughness grey).
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include "tests/assetgen/assetgen_fixture.h"

using namespace orv::test;

namespace {

// Mean absolute change across the wrap (last column to the first, or last row to the first)
// against the mean change between neighbours inside the image.
struct Seam {
    double wrap = 0, inner = 0;
    bool seamless() const { return wrap <= 1.6 * inner + 2.0; }
};

Seam seam(const Pixels& p, bool columns) {
    Seam s;
    int n = columns ? p.w : p.h, m = columns ? p.h : p.w;
    double inner = 0, wrap = 0;
    for (int a = 0; a < m; ++a)
        for (int k = 0; k < p.c; ++k) {
            auto px = [&](int i) { return double(columns ? p.at(i, a, k) : p.at(a, i, k)); };
            for (int i = 0; i + 1 < n; ++i) inner += std::fabs(px(i + 1) - px(i));
            wrap += std::fabs(px(0) - px(n - 1));
        }
    s.inner = inner / (double(n - 1) * m * p.c);
    s.wrap = wrap / (double(m) * p.c);
    return s;
}

std::vector<std::string> set_prefixes() {
    return {"polyhaven/asphalt_01/asphalt_01_",
            "polyhaven/concrete_tiles_02/concrete_tiles_02_",
            "polyhaven/beige_wall_001/beige_wall_001_",
            "polyhaven/red_brick/red_brick_",
            "polyhaven/concrete_wall_008/concrete_wall_008_",
            "ambientcg/Ground054/Ground054_",
            "polyhaven/metal_plate/metal_plate_"};
}

std::vector<std::string> all_tileable_files() {
    std::vector<std::string> files;
    for (const std::string& p : set_prefixes())
        for (const char* s : {"albedo.jpg", "normal.jpg", "rough.jpg", "ao.jpg"})
            files.push_back(tree_root() + "/assets/tex/cc0/" + p + s);
    for (const char* k :
         {"brick", "plaster", "brick_b", "concrete", "brick_c", "stone", "brick_d"}) {
        files.push_back(tree_root() + "/assets/tex/wall/" + k + ".png");
        files.push_back(tree_root() + "/assets/tex/wall/" + k + "_ao.png");
    }
    return files;
}

}  // namespace

TEST(SeamCheck, CatchesAnImageThatDoesNotTile) {
    // A ramp changes by one step per column but jumps back at the wrap: a seam.
    Pixels ramp;
    ramp.w = 256;
    ramp.h = 8;
    ramp.c = 1;
    for (int y = 0; y < ramp.h; ++y)
        for (int x = 0; x < ramp.w; ++x) ramp.v.push_back(uint8_t(x));
    EXPECT_FALSE(seam(ramp, true).seamless());
    EXPECT_TRUE(seam(ramp, false).seamless());  // rows are all the same: no seam that way
}

TEST(Textures, EveryMapTilesAcrossBothEdges) {
    for (const std::string& f : all_tileable_files()) {
        Pixels p = load_pixels(f);
        ASSERT_GT(p.w, 0) << f << " did not decode";
        Seam cols = seam(p, true), rows = seam(p, false);
        EXPECT_TRUE(cols.seamless())
            << f << ": left/right wrap " << cols.wrap << " vs " << cols.inner;
        EXPECT_TRUE(rows.seamless())
            << f << ": top/bottom wrap " << rows.wrap << " vs " << rows.inner;
    }
}

TEST(Textures, SetsAre512SquareWithPlausibleValues) {
    for (const std::string& prefix : set_prefixes()) {
        std::string base = tree_root() + "/assets/tex/cc0/" + prefix;
        Pixels albedo = load_pixels(base + "albedo.jpg"), normal = load_pixels(base + "normal.jpg");
        Pixels rough = load_pixels(base + "rough.jpg"), ao = load_pixels(base + "ao.jpg");
        for (const Pixels* p : {&albedo, &normal, &rough, &ao}) {
            EXPECT_EQ(p->w, 512) << prefix;
            EXPECT_EQ(p->h, 512) << prefix;
        }
        ASSERT_GT(albedo.w, 0);
        // Albedo: real materials sit between coal (about 0.04) and fresh snow; few clipped texels.
        double sum = 0;
        size_t clipped = 0;
        for (uint8_t v : albedo.v) {
            sum += v;
            if (v <= 3 || v >= 252) ++clipped;
        }
        double mean = sum / double(albedo.v.size());
        EXPECT_GT(mean, 25.0) << prefix;
        EXPECT_LT(mean, 215.0) << prefix;
        EXPECT_LT(double(clipped) / double(albedo.v.size()), 0.01) << prefix;
        // Normal maps: z toward the viewer, no overall lean in x or y.
        double nx = 0, ny = 0, nz = 0;
        for (int y = 0; y < normal.h; ++y)
            for (int x = 0; x < normal.w; ++x) {
                nx += normal.at(x, y, 0);
                ny += normal.at(x, y, 1);
                nz += normal.at(x, y, 2);
            }
        double n = double(normal.w) * normal.h;
        EXPECT_NEAR(nx / n, 127.5, 6.0) << prefix;
        EXPECT_NEAR(ny / n, 127.5, 6.0) << prefix;
        EXPECT_GT(nz / n, 200.0) << prefix;
        // Occlusion darkens only: never brighter than white, mostly near it.
        double ao_sum = 0;
        for (uint8_t v : ao.v) ao_sum += v;
        EXPECT_GT(ao_sum / double(ao.v.size()), 150.0) << prefix;
    }
}

TEST(Textures, WallImagesAndTheirOcclusionAreGreyWhereTheyShouldBe) {
    for (const char* k :
         {"brick", "plaster", "brick_b", "concrete", "brick_c", "stone", "brick_d"}) {
        Pixels wall = load_pixels(tree_root() + "/assets/tex/wall/" + k + ".png");
        Pixels ao = load_pixels(tree_root() + "/assets/tex/wall/" + k + "_ao.png");
        ASSERT_GT(wall.w, 0) << k;
        ASSERT_GT(ao.w, 0) << k;
        EXPECT_EQ(wall.w, ao.w) << k;
        bool grey = true;
        for (int y = 0; y < ao.h && grey; y += 7)
            for (int x = 0; x < ao.w; x += 7)
                if (ao.at(x, y, 0) != ao.at(x, y, 1) || ao.at(x, y, 1) != ao.at(x, y, 2))
                    grey = false;
        EXPECT_TRUE(grey) << k << "_ao.png has colour";
    }
}

TEST(Textures, SkyIsAWideEquirectangularNoonSky) {
    Pixels sky = load_pixels(tree_root() + "/assets/tex/sky_noon.jpg");
    ASSERT_GT(sky.w, 0);
    EXPECT_EQ(sky.w, 2 * sky.h);
    // Blue overhead, paler toward the horizon, darker ground below it.
    auto mean_row = [&](int y, int k) {
        double s = 0;
        for (int x = 0; x < sky.w; ++x) s += sky.at(x, y, k);
        return s / sky.w;
    };
    int top = sky.h / 20, horizon = sky.h / 2 - 4, ground = sky.h - sky.h / 20;
    EXPECT_GT(mean_row(top, 2), mean_row(top, 0) + 60.0);
    EXPECT_GT(mean_row(horizon, 0), mean_row(top, 0) + 60.0);
    EXPECT_LT(mean_row(ground, 2), mean_row(horizon, 2));
    Seam cols = seam(sky, true);
    EXPECT_TRUE(cols.seamless()) << "the panorama's ends do not meet";
}

namespace {

// Mean of one channel-averaged block of a picture.
double block_mean(const Pixels& p, int x0, int y0, int size) {
    double sum = 0;
    for (int y = y0; y < y0 + size; ++y)
        for (int x = x0; x < x0 + size; ++x)
            for (int k = 0; k < 3; ++k) sum += p.at(x, y, k);
    return sum / (3.0 * size * size);
}

}  // namespace

TEST(Textures, AsphaltHasNoBlotThatRepeatsDownTheRoad) {
    // The road repeats its asphalt every 8.3 m: any patch darker or lighter than the rest
    // shows as a row of copies. Over blocks of a 32nd of the tile (about 26 cm on the road)
    // the colour stays close to its mean.
    Pixels a =
        load_pixels(tree_root() + "/assets/tex/cc0/polyhaven/asphalt_01/asphalt_01_albedo.jpg");
    ASSERT_GT(a.w, 0);
    const int b = a.w / 32;
    const double mean = block_mean(a, 0, 0, a.w);
    double lo = 1e9, hi = 0;
    for (int y = 0; y + b <= a.h; y += b)
        for (int x = 0; x + b <= a.w; x += b) {
            double m = block_mean(a, x, y, b);
            lo = std::min(lo, m);
            hi = std::max(hi, m);
        }
    EXPECT_GT(lo, 0.8 * mean) << "darkest block " << lo << ", mean " << mean;
    EXPECT_LT(hi, 1.2 * mean) << "lightest block " << hi << ", mean " << mean;
}

TEST(Textures, PaintedBrickStillShowsItsCourses) {
    // brick_d is brick painted over: the mortar joints of its courses still shade the paint,
    // so the rows of the picture alternate between brick faces and joints.
    Pixels p = load_pixels(tree_root() + "/assets/tex/wall/brick_d.png");
    ASSERT_GT(p.w, 0);
    std::vector<double> rows;
    for (int y = 0; y < p.h; ++y) {
        double s = 0;
        for (int x = 0; x < p.w; ++x) s += p.at(x, y, 0) + p.at(x, y, 1) + p.at(x, y, 2);
        rows.push_back(s / (3.0 * p.w));
    }
    // A joint row is much darker than the median row; there is one per course (28 a tile).
    std::vector<double> sorted = rows;
    std::nth_element(sorted.begin(), sorted.begin() + long(sorted.size() / 2), sorted.end());
    const double median = sorted[sorted.size() / 2];
    int joints = 0;
    for (size_t y = 0; y < rows.size(); ++y) {
        const bool dark = rows[y] < 0.9 * median;
        const bool was = y > 0 && rows[y - 1] < 0.9 * median;
        joints += dark && !was;
    }
    EXPECT_GE(joints, 20);
    EXPECT_LE(joints, 40);
}
