// A material's normal, roughness and occlusion maps packed into one: which sets can be, and
// what each texel of the packed map holds.
#include "engine/render/packed_maps.h"

#include <gtest/gtest.h>

#include <cmath>

#include "engine/material/texture.h"

namespace orv::test {
namespace {

// Byte i is (i * 37 + seed * 91) % 256. As 37 is odd, no value repeats within 256 bytes in a row,
// so neighbouring texels and channels differ; seed 3 starts 17, 54, 91. A channel or texel read
// from the wrong place therefore shows up as a wrong number.
std::shared_ptr<Texture> map(int size, int channels, int seed, bool mips = true,
                             bool srgb = false) {
    std::vector<uint8_t> px(size_t(size * size * channels));
    for (size_t i = 0; i < px.size(); ++i) px[i] = uint8_t((i * 37 + size_t(seed) * 91) % 256);
    return Texture::create(size, size, channels, std::move(px), srgb, mips);
}

// Unit normals tilted every way, up to about 50 degrees.
std::shared_ptr<Texture> normal_map(int size, bool mips = true) {
    std::vector<uint8_t> px(size_t(size * size * 3));
    for (int i = 0; i < size * size; ++i) {
        // With z at 0.9 before normalising, it stays above 0.5 afterwards. A packed map stores no
        // z, so its sign has to be known: the root taken when decoding is the positive one.
        Vec3 v = glm::normalize(Vec3(std::sin(float(i) * 1.7f), std::cos(float(i) * 2.3f), 0.9f));
        // Maps -1..1 onto 0..255 and rounds to nearest: a component of 0 becomes 127.5 and is
        // stored as 128.
        for (int c = 0; c < 3; ++c)
            px[size_t(i * 3 + c)] = uint8_t(std::lround((v[c] * 0.5f + 0.5f) * 255.0f));
    }
    return Texture::create(size, size, 3, std::move(px), false, mips);
}

// Turns a texel's bytes back into a unit direction. A packed texel carries only x and y, since its
// third byte is roughness, so z comes from the unit length. The clamp at 0 keeps byte rounding
// from putting a negative number under the root; normalising evens out the shortened normals of
// smaller levels.
Vec3 decoded(const uint8_t* p, bool packed) {
    Vec3 v(p[0], p[1], packed ? 0 : p[2]);
    v = v * (2.0f / 255.0f) - 1.0f;
    if (packed) v.z = std::sqrt(std::max(1.0f - v.x * v.x - v.y * v.y, 0.0f));
    return glm::normalize(v);
}

// Normal (RGB), roughness (grey, one channel), occlusion (grey saved as RGB).
SurfaceMaterial full_set(int size = 4) {
    // The baseline that packs; the tests change one thing at a time from here. Each map has its
    // own content, so mixing up two of them would not pass unseen.
    SurfaceMaterial m;
    m.normal_enabled = true;
    m.normal_texture = normal_map(size);
    m.roughness_texture = map(size, 1, 2);
    m.roughness_channel = TextureChannel::Grey;
    m.ao_enabled = true;
    m.ao_texture = map(size, 3, 3);
    m.ao_channel = TextureChannel::Grey;
    return m;
}

TEST(PackedMaps, WhichSetsPack) {
    struct Case {
        const char* what;
        void (*edit)(SurfaceMaterial&);
        bool packs;
    };
    // Each edit gets a fresh full set, so cases do not build on each other. The lambdas capture
    // nothing, which is what lets them convert to plain function pointers.
    const Case cases[] = {
        {"all three, one size", [](SurfaceMaterial&) {}, true},
        {"no occlusion map", [](SurfaceMaterial& m) { m.ao_texture = nullptr; }, false},
        {"occlusion switched off", [](SurfaceMaterial& m) { m.ao_enabled = false; }, false},
        {"normal map switched off", [](SurfaceMaterial& m) { m.normal_enabled = false; }, false},
        {"no roughness map", [](SurfaceMaterial& m) { m.roughness_texture = nullptr; }, false},
        {"roughness of another size",
         [](SurfaceMaterial& m) { m.roughness_texture = map(8, 1, 2); }, false},
        {"occlusion without mips", [](SurfaceMaterial& m) { m.ao_texture = map(4, 3, 3, false); },
         false},
        {"sRGB normal map", [](SurfaceMaterial& m) { m.normal_texture = map(4, 3, 1, true, true); },
         false},
        {"two-channel normal map", [](SurfaceMaterial& m) { m.normal_texture = map(4, 2, 1); },
         false},
        {"no chains of smaller levels",
         [](SurfaceMaterial& m) {
             // The three maps agree here, and the set is still refused: the smaller levels are a
             // condition of their own, not just something the maps must share.
             m.normal_texture = normal_map(4, false);
             m.roughness_texture = map(4, 1, 2, false);
             m.ao_texture = map(4, 3, 3, false);
         },
         false},
        {"occlusion on the second uv set", [](SurfaceMaterial& m) { m.uv_sets.ao = 1; }, false},
        {"all on the second uv set",
         [](SurfaceMaterial& m) {
             // One shared coordinate set is enough, whichever it is; only a mix is refused.
             m.uv_sets.normal = m.uv_sets.roughness_metallic = m.uv_sets.ao = 1;
         },
         true},
        {"triplanar, whatever the uv sets",
         [](SurfaceMaterial& m) {
             // The same odd occlusion set that is refused above does not matter here.
             m.triplanar = true;
             m.uv_sets.ao = 1;
         },
         true},
    };
    for (const Case& c : cases) {
        SurfaceMaterial m = full_set();
        c.edit(m);
        // The check and the packer must give the same answer: a refused set yields a null texture.
        EXPECT_EQ(data_maps_packable(m), c.packs) << c.what;
        EXPECT_EQ(pack_data_maps(m) != nullptr, c.packs) << c.what;
    }
}

TEST(PackedMaps, EachTexelHoldsWhatTheMaterialReads) {
    // A size of 8 gives the levels 8, 4, 2 and 1, so averaged texels are compared as well as the
    // base.
    SurfaceMaterial m = full_set(8);
    auto packed = pack_data_maps(m);
    ASSERT_TRUE(packed);
    EXPECT_EQ(packed->channels(), 4);
    EXPECT_FALSE(packed->is_srgb());
    ASSERT_EQ(packed->level_count(), m.normal_texture->level_count());
    // Level by level, as the program reads each map at that level: the normal's direction
    // (its smaller levels average into shorter normals, whose direction counts), the
    // roughness as it is, the occlusion as the mean of its grey.
    for (size_t l = 0; l < packed->level_count(); ++l) {
        const TextureLevel& p = packed->level(l);
        const TextureLevel& n = m.normal_texture->level(l);
        const TextureLevel& r = m.roughness_texture->level(l);
        const TextureLevel& a = m.ao_texture->level(l);
        ASSERT_EQ(p.width, n.width);
        for (size_t i = 0; i < size_t(p.width * p.height); ++i) {
            // Rounding can lift the dot product of two unit vectors just over 1, where acos gives
            // NaN, hence the min. The 0.02 radians, a little over one degree, leave room for byte
            // rounding and the rebuilt z.
            float angle = std::acos(std::min(
                glm::dot(decoded(&p.pixels[i * 4], true), decoded(&n.pixels[i * 3], false)), 1.0f));
            EXPECT_LT(angle, 0.02f) << "level " << l << " texel " << i;
            EXPECT_EQ(p.pixels[i * 4 + 2], r.pixels[i]) << "level " << l << " texel " << i;
            const uint8_t* g = &a.pixels[i * 3];
            // Rounding to nearest stays within 0.5, and the extra 0.01 covers float error.
            // Truncating would fail: a mean of 151.67 cut to 151 is 0.67 off.
            EXPECT_NEAR(p.pixels[i * 4 + 3], (g[0] + g[1] + g[2]) / 3.0f, 0.51f)
                << "level " << l << " texel " << i;
        }
    }
}

TEST(PackedMaps, ChannelsAsTheMaterialNamesThem) {
    SurfaceMaterial m = full_set();
    m.roughness_texture = map(4, 3, 5);
    m.roughness_channel = TextureChannel::Green;
    m.ao_channel = TextureChannel::Alpha;  // an RGB map has none: it reads opaque
    auto packed = pack_data_maps(m);
    ASSERT_TRUE(packed);
    const auto& p = packed->pixels();
    const auto& r = m.roughness_texture->pixels();
    // The 16 texels of the 4 x 4 base level; green is byte 1 of each three in the source.
    for (size_t i = 0; i < 16; ++i) {
        EXPECT_EQ(p[i * 4 + 2], r[i * 3 + 1]) << i;
        EXPECT_EQ(p[i * 4 + 3], 255) << i;
    }
}

TEST(PackedMaps, PixelsLetGoAreMadeAgainFromTheMaps) {
    SurfaceMaterial m = full_set();
    // The three maps read their pixels again from copies, as decoded files do.
    for (auto* t : {&m.normal_texture, &m.roughness_texture, &m.ao_texture}) {
        // The lambda owns this copy, so it can refill the texture after the texture has dropped
        // its own bytes.
        auto copy = (*t)->pixels();
        (*t)->set_pixel_source([copy](std::vector<uint8_t>& base) {
            base = copy;
            return true;
        });
    }
    auto packed = pack_data_maps(m);
    ASSERT_TRUE(packed);
    // Plain auto copies the vector although pixels() is compared again later; a reference would
    // follow the texture through the release.
    const auto before = packed->pixels();
    const auto level1 = packed->level(1).pixels;
    ASSERT_TRUE(packed->can_release_pixels());
    // The sources go first, so remaking the packed map has to bring back their pixels as well.
    for (const auto& t : {m.normal_texture, m.roughness_texture, m.ao_texture}) t->release_pixels();
    EXPECT_GT(packed->release_pixels(), 0u);
    EXPECT_EQ(packed->pixels(), before);
    EXPECT_EQ(packed->level(1).pixels, level1);
    // With a map gone, the packed one cannot be made again: it reads black, at its size.
    m.ao_texture.reset();
    // Reading black after this requires that the packed texture does not keep the three maps alive
    // itself.
    m.roughness_texture.reset();
    m.normal_texture.reset();
    packed->release_pixels();
    EXPECT_EQ(packed->pixels(), std::vector<uint8_t>(before.size(), 0));
}

}  // namespace
}  // namespace orv::test
