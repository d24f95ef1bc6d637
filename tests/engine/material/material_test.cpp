#include "engine/material/material.h"

#include <gtest/gtest.h>

#include <vector>

#include "engine/core/log.h"
#include "engine/material/shader_material.h"
#include "engine/material/texture.h"

namespace orv {
namespace {

std::shared_ptr<Texture> grey_texture(uint8_t v) {
    return Texture::create(1, 1, 1, {v}, false);
}

TEST(SurfaceMaterial, DefaultsAreTheNeutralSurface) {
    SurfaceMaterial m;
    EXPECT_EQ(m.kind(), MaterialKind::Surface);
    EXPECT_EQ(m.albedo, Color(1, 1, 1, 1));
    EXPECT_FALSE(m.albedo_texture);
    EXPECT_FALSE(m.normal_enabled);
    EXPECT_EQ(m.normal_strength, 1.0f);
    EXPECT_EQ(m.roughness, 1.0f);
    EXPECT_EQ(m.metallic, 0.0f);
    EXPECT_EQ(m.specular, 0.5f);
    EXPECT_FALSE(m.emission_enabled);
    EXPECT_EQ(m.emission_energy, 1.0f);
    EXPECT_FALSE(m.ao_enabled);
    EXPECT_EQ(m.ao_light_affect, 0.0f);
    EXPECT_FALSE(m.triplanar);
    EXPECT_EQ(m.uv_scale, Vec3(1.0f));
    EXPECT_EQ(m.uv_offset, Vec3(0.0f));
    EXPECT_EQ(m.filter, TextureFilter::LinearMipmap);
    EXPECT_FALSE(m.unlit);
    EXPECT_FALSE(m.transparent);
    EXPECT_FALSE(m.both_faces);
    EXPECT_FALSE(m.no_depth_write);
    EXPECT_TRUE(m.cast_shadows);
    EXPECT_EQ(m.render_priority, 0);
}

// The game's rule: shared materials are never changed, a variation is a copy. A copy that
// still shared any state with its original would change the shared one behind its back.
TEST(SurfaceMaterial, DuplicateIsIndependent) {
    auto albedo = Texture::create(2, 2, 3, std::vector<uint8_t>(12, 200), true);
    auto rough = grey_texture(128);
    auto soil = std::make_shared<SurfaceMaterial>("Soil");
    soil->albedo_texture = albedo;
    soil->roughness_texture = rough;
    soil->roughness = 0.75f;
    soil->triplanar = true;
    soil->uv_scale = Vec3(0.25f);

    std::shared_ptr<Material> base = soil;
    auto ground = base->duplicate_as<SurfaceMaterial>();
    ASSERT_TRUE(ground);
    EXPECT_NE(ground.get(), soil.get());
    EXPECT_NE(ground->id(), soil->id());
    EXPECT_EQ(ground->name, "Soil");
    EXPECT_EQ(ground->albedo_texture, albedo);  // textures are shared, never copied
    EXPECT_TRUE(ground->triplanar);

    ground->roughness_texture.reset();
    ground->roughness = 0.97f;
    ground->specular = 0.15f;
    ground->uv_scale = Vec3(0.06f);
    ground->albedo.r = 0.1f;
    ground->cast_shadows = false;
    EXPECT_EQ(soil->roughness_texture, rough);
    EXPECT_EQ(soil->roughness, 0.75f);
    EXPECT_EQ(soil->specular, 0.5f);
    EXPECT_EQ(soil->uv_scale, Vec3(0.25f));
    EXPECT_EQ(soil->albedo.r, 1.0f);
    EXPECT_TRUE(soil->cast_shadows);
}

TEST(ShaderMaterial, ParametersByNameAndType) {
    ShaderMaterial m;
    m.set_param("tint", Color(0.96f, 0.97f, 1.0f));
    m.set_param("speed", Vec2(0.0025f, 0.001f));
    m.set_param("scale", 60.0f);
    m.set_param("noise", grey_texture(9));
    m.set_param("offset", Vec3(1, 2, 3));
    m.set_param("mix", Vec4(1, 2, 3, 4));
    ASSERT_TRUE(m.has_param("tint"));
    EXPECT_EQ(m.param("tint")->type, ParamType::Color);
    EXPECT_EQ(m.param("tint")->value, Vec4(0.96f, 0.97f, 1.0f, 1.0f));
    EXPECT_EQ(m.param("scale")->as_float(), 60.0f);
    EXPECT_EQ(m.param("missing"), nullptr);
    EXPECT_EQ(m.uniform_declarations(),
              "uniform vec4 mix;\n"
              "uniform sampler2D noise;\n"
              "uniform vec3 offset;\n"
              "uniform float scale;\n"
              "uniform vec2 speed;\n"
              "uniform vec4 tint;\n");
}

// A new value needs no new program; a new name or type does.
TEST(ShaderMaterial, ProgramRevisionFollowsTheUniformSet) {
    ShaderMaterial m;
    m.set_param("scale", 1.0f);
    uint64_t r = m.program_revision();
    m.set_param("scale", 2.0f);
    EXPECT_EQ(m.program_revision(), r);
    m.set_param("scale", Vec2(2.0f));
    EXPECT_GT(m.program_revision(), r);
    r = m.program_revision();
    m.set_param("other", 1.0f);
    EXPECT_GT(m.program_revision(), r);
}

TEST(ShaderMaterial, DuplicateKeepsProgramAndSeparatesValues) {
    ShaderMaterial m;
    m.fragment_source = "out_albedo = tint.rgb;";
    m.unlit = true;
    m.transparent = true;
    m.no_depth_write = true;
    m.set_param("tint", Color(1, 0, 0));
    auto copy = m.duplicate_as<ShaderMaterial>();
    EXPECT_EQ(copy->kind(), MaterialKind::Shader);
    EXPECT_EQ(copy->fragment_source, m.fragment_source);
    EXPECT_TRUE(copy->unlit && copy->transparent && copy->no_depth_write);
    copy->set_param("tint", Color(0, 1, 0));
    EXPECT_EQ(m.param("tint")->value, Vec4(1, 0, 0, 1));
}

TEST(Texture, BadImageDataIsRefused) {
    struct Case {
        int w, h, channels;
        size_t bytes;
    };
    for (const Case& c : {Case{0, 4, 3, 0}, Case{4, -1, 3, 12}, Case{2, 2, 5, 20}, Case{2, 2, 0, 0},
                          Case{2, 2, 3, 11}, Case{2, 2, 3, 13}}) {
        int before = warning_count();
        auto t = Texture::create(c.w, c.h, c.channels, std::vector<uint8_t>(c.bytes), true);
        EXPECT_FALSE(t) << c.w << "x" << c.h << "x" << c.channels << " " << c.bytes;
        EXPECT_EQ(warning_count(), before + 1);
    }
}

TEST(Texture, MipChainHalvesDownToOnePixel) {
    auto t = Texture::create(5, 3, 1, std::vector<uint8_t>(15, 7), false, true, "a.png");
    ASSERT_TRUE(t);
    ASSERT_EQ(t->level_count(), 3u);
    EXPECT_EQ(t->level(1).width, 2);
    EXPECT_EQ(t->level(1).height, 1);
    EXPECT_EQ(t->level(2).width, 1);
    EXPECT_EQ(t->level(2).height, 1);
    EXPECT_EQ(t->level(2).pixels, std::vector<uint8_t>{7});
    EXPECT_EQ(t->path(), "a.png");
    EXPECT_FALSE(Texture::create(1, 1, 1, {0}, false, true)->has_mipmaps());
    EXPECT_NE(t->id(), Texture::create(1, 1, 1, {0}, false)->id());
}

// Each texel of a level below one with even sides (or a side of 1) is the mean of the 2x2
// (or 2x1) block above it, colour in linear light; a block-bounds or channel slip shows as
// far more than the one step a different summing order may cost.
TEST(Texture, EvenSidedMipsAverageTheirBlock) {
    struct Case {
        int w, h, channels;
        bool srgb;
    };
    const Case cases[] = {{8, 6, 1, false}, {8, 6, 2, true}, {8, 6, 3, true},  {8, 6, 4, true},
                          {8, 6, 4, false}, {1, 8, 3, true}, {8, 1, 2, false}, {2, 2, 3, true}};
    uint32_t seed = 12345;
    auto next_byte = [&] {
        seed = seed * 1664525u + 1013904223u;
        return uint8_t(seed >> 24);
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message()
                     << c.w << "x" << c.h << " x" << c.channels << (c.srgb ? " srgb" : " linear"));
        std::vector<uint8_t> px(size_t(c.w) * c.h * c.channels);
        for (uint8_t& b : px) b = next_byte();
        auto t = Texture::create(c.w, c.h, c.channels, px, c.srgb, true);
        ASSERT_TRUE(t);
        const TextureLevel& l1 = t->level(1);
        const int bw = c.w / l1.width, bh = c.h / l1.height;
        const int colour = !c.srgb                                ? 0
                           : (c.channels == 2 || c.channels == 4) ? c.channels - 1
                                                                  : c.channels;
        for (int y = 0; y < l1.height; ++y)
            for (int x = 0; x < l1.width; ++x)
                for (int ch = 0; ch < c.channels; ++ch) {
                    double sum = 0.0;
                    for (int sy = y * bh; sy < (y + 1) * bh; ++sy)
                        for (int sx = x * bw; sx < (x + 1) * bw; ++sx) {
                            float f = px[(size_t(sy) * c.w + sx) * c.channels + ch] / 255.0f;
                            sum += ch < colour ? srgb_to_linear(f) : f;
                        }
                    float mean = float(sum / (bw * bh));
                    float want = (ch < colour ? linear_to_srgb(mean) : mean) * 255.0f;
                    int got = l1.pixels[(size_t(y) * l1.width + x) * c.channels + ch];
                    EXPECT_NEAR(got, want, 1.0f) << "texel " << x << "," << y << " ch " << ch;
                }
    }
}

// Averaging sRGB bytes directly would darken every mip level; colour is averaged in
// linear light, alpha and linear textures as they are.
TEST(Texture, MipsAverageColourInLinearLight) {
    std::vector<uint8_t> black_white = {0, 0, 0, 0, 255, 255, 255, 255};
    auto srgb = Texture::create(2, 1, 4, black_white, true, true);
    auto lin = Texture::create(2, 1, 4, black_white, false, true);
    ASSERT_TRUE(srgb && lin);
    EXPECT_EQ(srgb->level(1).pixels, (std::vector<uint8_t>{188, 188, 188, 128}));
    EXPECT_EQ(lin->level(1).pixels, (std::vector<uint8_t>{128, 128, 128, 128}));
    Vec4 px = srgb->texel(7, -3, 1);  // clamped to the one texel
    EXPECT_NEAR(px.x, 188.0f / 255.0f, 1e-6f);
    EXPECT_NEAR(px.w, 128.0f / 255.0f, 1e-6f);
}

// Letting the pixels go and reading them back gives every level as it was; without a
// source (a texture made in memory) nothing is let go.
TEST(Texture, ReleasedPixelsReadBackAsMade) {
    std::vector<uint8_t> bytes(6 * 4 * 3);
    for (size_t i = 0; i < bytes.size(); ++i) bytes[i] = uint8_t(i * 37 + 11);
    struct Case {
        bool srgb, mipmaps;
    } cases[] = {{true, true}, {false, true}, {true, false}};
    for (const Case& c : cases) {
        auto t = Texture::create(6, 4, 3, bytes, c.srgb, c.mipmaps, "t.png");
        ASSERT_TRUE(t);
        EXPECT_FALSE(t->can_release_pixels());
        EXPECT_EQ(t->release_pixels(), 0u);
        EXPECT_TRUE(t->pixels_resident());

        std::vector<std::vector<uint8_t>> made;
        for (size_t i = 0; i < t->level_count(); ++i) made.push_back(t->level(i).pixels);
        int reads = 0;
        t->set_pixel_source([&](std::vector<uint8_t>& base) {
            ++reads;
            base = bytes;
            return true;
        });
        EXPECT_EQ(t->release_pixels(), t->byte_size()) << c.srgb << c.mipmaps;
        EXPECT_FALSE(t->pixels_resident());
        EXPECT_EQ(t->release_pixels(), 0u);  // gone already
        // The sizes stay without reading anything back.
        EXPECT_EQ(t->width(), 6);
        EXPECT_EQ(t->level_count(), made.size());
        EXPECT_EQ(reads, 0);
        for (size_t i = 0; i < made.size(); ++i) EXPECT_EQ(t->level(i).pixels, made[i]) << i;
        EXPECT_EQ(reads, 1);
        EXPECT_TRUE(t->pixels_resident());
        EXPECT_EQ(t->release_pixels(), t->byte_size());
        EXPECT_NEAR(t->texel(1, 0).x, float(bytes[3]) / 255.0f, 1e-6f);  // texel reads back too
        EXPECT_EQ(reads, 2);
    }
}

// A source that cannot give the pixels again (the file went away or changed) leaves a black
// image of the right size, with a warning, and no reader ever sees an empty level.
TEST(Texture, FailedReadBackIsBlackOfTheSameSize) {
    struct Case {
        const char* what;
        bool ok;
        size_t bytes;
    } cases[] = {{"fails", false, 12}, {"wrong size", true, 5}, {"empty", true, 0}};
    for (const Case& c : cases) {
        auto t = Texture::create(2, 2, 3, std::vector<uint8_t>(12, 200), false, true, "gone.png");
        ASSERT_TRUE(t);
        t->set_pixel_source([&](std::vector<uint8_t>& base) {
            base.assign(c.bytes, 99);
            return c.ok;
        });
        ASSERT_GT(t->release_pixels(), 0u);
        int before = warning_count();
        EXPECT_EQ(t->pixels(), std::vector<uint8_t>(12, 0)) << c.what;
        EXPECT_EQ(t->level(1).pixels, std::vector<uint8_t>(3, 0)) << c.what;
        EXPECT_EQ(warning_count(), before + 1) << c.what;
    }
}

// Levels given one by one: each half the one before, with its bytes; a source of every level
// reads them all back, or leaves them all black of their sizes.
TEST(Texture, GivenLevels) {
    auto lv = [](int w, int h, size_t bytes) {
        return TextureLevel{w, h, std::vector<uint8_t>(bytes, 7)};
    };
    struct Case {
        const char* what;
        std::vector<TextureLevel> levels;
        bool made;
    };
    std::vector<Case> cases;
    cases.push_back({"a whole chain", {lv(4, 2, 16), lv(2, 1, 4), lv(1, 1, 2)}, true});
    cases.push_back({"a chain stopping early", {lv(4, 2, 16), lv(2, 1, 4)}, true});
    cases.push_back({"no level", {}, false});
    cases.push_back({"bytes short", {lv(4, 2, 15)}, false});
    cases.push_back({"a level not half the one before", {lv(4, 2, 16), lv(3, 1, 6)}, false});
    cases.push_back({"an empty level", {lv(0, 2, 0)}, false});
    for (Case& c : cases) {
        int before = warning_count();
        auto t = Texture::create_levels(std::move(c.levels), 2, false, "given");
        EXPECT_EQ(t != nullptr, c.made) << c.what;
        EXPECT_EQ(warning_count(), before + (c.made ? 0 : 1)) << c.what;
    }

    auto t = Texture::create_levels({lv(4, 2, 16), lv(2, 1, 4), lv(1, 1, 2)}, 2, false, "given");
    ASSERT_TRUE(t);
    EXPECT_EQ(t->release_pixels(), 0u);  // nothing to read them back from
    bool ok = true;
    t->set_levels_source([&](std::vector<TextureLevel>& levels) {
        for (size_t i = 0; i < levels.size(); ++i)
            levels[i].pixels.assign(size_t(levels[i].width * levels[i].height * 2), uint8_t(i + 1));
        return ok;
    });
    EXPECT_EQ(t->release_pixels(), 22u);
    EXPECT_EQ(t->level(2).pixels, std::vector<uint8_t>(2, 3));  // not the base box filtered
    EXPECT_EQ(t->pixels(), std::vector<uint8_t>(16, 1));
    ok = false;
    t->release_pixels();
    int before = warning_count();
    EXPECT_EQ(t->level(1).pixels, std::vector<uint8_t>(4, 0));
    EXPECT_EQ(warning_count(), before + 1);
}

TEST(Color, LinearConversion) {
    EXPECT_NEAR(srgb_to_linear(0.5f), 0.21404f, 1e-4f);
    EXPECT_EQ(srgb_to_linear(0.0f), 0.0f);
    EXPECT_NEAR(srgb_to_linear(1.0f), 1.0f, 1e-6f);
    for (float v : {0.0f, 0.002f, 0.04f, 0.3f, 0.8f, 1.0f})
        EXPECT_NEAR(linear_to_srgb(srgb_to_linear(v)), v, 1e-5f);
    Vec4 lin = Color(0.5f, 0.5f, 0.5f, 0.55f).linear();
    EXPECT_NEAR(lin.x, 0.21404f, 1e-4f);
    EXPECT_EQ(lin.w, 0.55f);  // alpha is not a colour
}

}  // namespace
}  // namespace orv
