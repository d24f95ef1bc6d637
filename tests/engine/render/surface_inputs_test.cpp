// What a model file can ask of a surface beyond its material's values: colours per vertex,
// maps that read the second uv set, and how a texture repeats past its edges.
#include <cmath>
#include <functional>

#include "engine/material/texture.h"
#include "tests/engine/render/gl_fixture.h"

namespace orv::test {
namespace {

// 2 x 2 texels: red, green on the top row; blue, white below.
std::shared_ptr<Texture> four_texels() {
    std::vector<uint8_t> px = {255, 0, 0, 255, 0, 255, 0, 255, 0, 0, 255, 255, 255, 255, 255, 255};
    return Texture::create(2, 2, 4, std::move(px), true, false, "four.png");
}
std::shared_ptr<Texture> solid(uint8_t r, uint8_t g, uint8_t b, bool srgb = true) {
    return Texture::create(1, 1, 4, {r, g, b, 255}, srgb, false, "solid.png");
}

// A square facing +z, 1.6 m a side, centred on the origin. Every corner takes the same
// texture coordinates (uv and uv2 when given), so every pixel reads the one texel they
// name; colours are per corner: bottom left, bottom right, top right, top left.
std::shared_ptr<Mesh> square(Vec2 uv, const Vec2* uv2 = nullptr, const Vec4* colors = nullptr) {
    Surface s;
    s.positions = {{-0.8f, -0.8f, 0}, {0.8f, -0.8f, 0}, {0.8f, 0.8f, 0}, {-0.8f, 0.8f, 0}};
    s.normals.assign(4, Vec3(0, 0, 1));
    s.uvs.assign(4, uv);
    if (uv2) s.uvs2.assign(4, *uv2);
    if (colors) s.colors.assign(colors, colors + 4);
    s.indices = {0, 1, 2, 0, 2, 3};
    auto m = std::make_shared<Mesh>();
    m->add_surface(std::move(s));
    return m;
}

class SurfaceInputs : public GlTest {
  protected:
    // The square seen head on, unlit or lit by a sun from the upper left.
    Image draw(std::shared_ptr<Mesh> mesh, std::shared_ptr<Material> m, bool lit = false) {
        tree_.clear();
        Node* r = scene({0, 0, 2.2f}, {0, 0, 0});
        if (lit) add_sun(r, glm::normalize(Vec3(0.5f, -0.6f, -1.0f)), false);
        add_mesh(r, std::move(mesh), std::move(m), {0, 0, 0});
        return render();
    }
    static std::shared_ptr<SurfaceMaterial> unlit(std::shared_ptr<Texture> t) {
        auto m = std::make_shared<SurfaceMaterial>();
        m->unlit = true;
        m->albedo_texture = std::move(t);
        m->filter = TextureFilter::Nearest;
        return m;
    }
    Vec3 centre(const Image& img) { return px(img, size_.x / 2, size_.y / 2); }
    static void expect_colour(const Vec3& got, const Vec3& want, const std::string& what) {
        for (int k = 0; k < 3; ++k)
            EXPECT_NEAR(got[k], want[k], 3.0f / 255.0f) << what << " [" << k << "]";
    }
    static float largest_difference(const Image& a, const Image& b) {
        int most = 0;
        for (size_t i = 0; i < a.rgba.size() && i < b.rgba.size(); ++i)
            if (i % 4 != 3) most = std::max(most, std::abs(int(a.rgba[i]) - int(b.rgba[i])));
        return float(most) / 255.0f;
    }
};

float srgb(float linear) {
    return linear <= 0.0031308f ? linear * 12.92f : 1.055f * std::pow(linear, 1.0f / 2.4f) - 0.055f;
}

// Vertex colours are linear and multiply the base colour (and its texture); without them the
// base colour alone shows.
TEST_F(SurfaceInputs, VertexColoursMultiplyTheBaseColour) {
    struct Case {
        const char* name;
        bool colours;
        Vec4 colour;   // every corner's
        Color albedo;  // sRGB
        Vec3 expect;   // sRGB on screen
    } cases[] = {
        {"none", false, Vec4(1.0f), Color(0.8f, 0.4f, 0.2f), Vec3(0.8f, 0.4f, 0.2f)},
        {"white base", true, Vec4(1.0f, 0.5f, 0.25f, 1.0f), Color(1, 1, 1),
         Vec3(1.0f, srgb(0.5f), srgb(0.25f))},
        {"tinted base", true, Vec4(0.5f, 0.5f, 1.0f, 1.0f), Color(1.0f, srgb(0.4f), 0.0f),
         Vec3(srgb(0.5f), srgb(0.2f), 0.0f)},
        {"black", true, Vec4(0, 0, 0, 1), Color(1, 1, 1), Vec3(0.0f)},
    };
    for (const Case& c : cases) {
        Vec4 corners[4] = {c.colour, c.colour, c.colour, c.colour};
        auto m = unlit(solid(255, 255, 255));
        m->albedo = c.albedo;
        Image img = draw(square({0.5f, 0.5f}, nullptr, c.colours ? corners : nullptr), m);
        expect_colour(centre(img), c.expect, c.name);
    }
    // Colours differ from corner to corner: they blend across the face, red on the left to
    // blue on the right.
    Vec4 red(1, 0, 0, 1), blue(0, 0, 1, 1);
    Vec4 corners[4] = {red, blue, blue, red};
    Image img = draw(square({0.5f, 0.5f}, nullptr, corners), unlit(nullptr));
    int y = size_.y / 2, x_left = size_.x / 2 - size_.y / 4, x_right = size_.x / 2 + size_.y / 4;
    Vec3 left = px(img, x_left, y), mid = centre(img), right = px(img, x_right, y);
    EXPECT_GT(left.r, left.b + 0.2f);
    EXPECT_GT(right.b, right.r + 0.2f);
    EXPECT_NEAR(mid.r, mid.b, 0.05f);
    EXPECT_GT(mid.r, 0.5f);  // half of each, in linear light
    save(img, "vertex_colours.png");
}

// Each map reads the uv set its material names: the picture of a map reading a texel
// through the second set is the picture of a map of that texel's colour alone; a mesh
// without a second set serves its first.
TEST_F(SurfaceInputs, EachMapReadsItsOwnUvSet) {
    using Setup = std::function<void(SurfaceMaterial&, std::shared_ptr<Texture>, int uv_set)>;
    struct Case {
        const char* map;
        bool lit;
        bool srgb;  // the map is a colour
        Setup setup;
    } cases[] = {
        {"albedo", false, true,
         [](SurfaceMaterial& m, auto t, int set) {
             m.albedo_texture = t;
             m.uv_sets.albedo = set;
         }},
        {"emission", false, true,
         [](SurfaceMaterial& m, auto t, int set) {
             m.albedo = Color(0, 0, 0);
             m.emission_enabled = true;
             m.emission = Color(1, 1, 1);
             m.emission_texture = t;
             m.uv_sets.emission = set;
         }},
        {"occlusion", true, false,
         [](SurfaceMaterial& m, auto t, int set) {
             m.ao_enabled = true;
             m.ao_texture = t;
             m.ao_channel = TextureChannel::Green;
             m.ao_light_affect = 1.0f;
             m.uv_sets.ao = set;
         }},
        {"roughness and metallic", true, false,
         [](SurfaceMaterial& m, auto t, int set) {
             m.roughness = 1.0f;
             m.metallic = 1.0f;
             m.roughness_texture = t;
             m.roughness_channel = TextureChannel::Green;
             m.metallic_texture = t;
             m.metallic_channel = TextureChannel::Red;
             m.uv_sets.roughness_metallic = set;
         }},
        {"normal", true, false,
         [](SurfaceMaterial& m, auto t, int set) {
             m.normal_enabled = true;
             m.normal_texture = t;
             m.uv_sets.normal = set;
         }},
    };
    // The first set points at the top-left texel (red), the second at the top-right (green).
    const Vec2 first(0.25f, 0.25f), second(0.75f, 0.25f);
    for (const Case& c : cases) {
        auto material = [&](std::shared_ptr<Texture> t, int set) {
            auto m = std::make_shared<SurfaceMaterial>();
            m->unlit = !c.lit;
            m->albedo = Color(0.7f, 0.7f, 0.7f);
            m->filter = TextureFilter::Nearest;
            c.setup(*m, std::move(t), set);
            return m;
        };
        std::vector<uint8_t> px = {255, 0, 0,   255, 0,   255, 0,   255,
                                   0,   0, 255, 255, 255, 255, 255, 255};
        auto tex = Texture::create(2, 2, 4, std::move(px), c.srgb, false);
        Image red = draw(square(first), material(solid(255, 0, 0, c.srgb), 0), c.lit);
        Image green = draw(square(first), material(solid(0, 255, 0, c.srgb), 0), c.lit);
        ASSERT_GT(largest_difference(red, green), 0.1f) << c.map << ": the two texels look alike";
        Image by_first = draw(square(first, &second), material(tex, 0), c.lit);
        Image by_second = draw(square(first, &second), material(tex, 1), c.lit);
        Image no_second = draw(square(first), material(tex, 1), c.lit);
        EXPECT_LT(largest_difference(by_first, red), 2.0f / 255.0f) << c.map << ", first set";
        EXPECT_LT(largest_difference(by_second, green), 2.0f / 255.0f) << c.map << ", second set";
        EXPECT_LT(largest_difference(no_second, red), 2.0f / 255.0f) << c.map << ", no second set";
    }
}

// Wrap modes per material in u and v: where coordinates past 0..1 land. The 2 x 2 texture
// is red, green / blue, white; the square reads one coordinate everywhere.
TEST_F(SurfaceInputs, WrapModesDecideWhatLiesPastTheEdges) {
    const Vec3 R(1, 0, 0), G(0, 1, 0), B(0, 0, 1), W(1, 1, 1);
    using TW = TextureWrap;
    struct Case {
        TW u, v;
        Vec2 uv;
        Vec3 expect;
    } cases[] = {
        {TW::Repeat, TW::Repeat, {1.25f, 0.25f}, R},
        {TW::Repeat, TW::Repeat, {-0.25f, 0.25f}, G},
        {TW::Repeat, TW::Repeat, {0.25f, 1.75f}, B},
        {TW::ClampToEdge, TW::Repeat, {1.25f, 0.25f}, G},
        {TW::ClampToEdge, TW::Repeat, {-3.0f, 0.25f}, R},
        {TW::ClampToEdge, TW::Repeat, {5.0f, 1.75f}, W},
        {TW::MirroredRepeat, TW::Repeat, {1.25f, 0.25f}, G},
        {TW::MirroredRepeat, TW::Repeat, {1.75f, 0.25f}, R},
        {TW::MirroredRepeat, TW::Repeat, {-0.25f, 0.25f}, R},
        {TW::Repeat, TW::ClampToEdge, {0.25f, 1.25f}, B},
        {TW::Repeat, TW::ClampToEdge, {1.25f, -2.0f}, R},
        {TW::Repeat, TW::MirroredRepeat, {0.25f, 1.75f}, R},
        {TW::Repeat, TW::MirroredRepeat, {0.75f, -0.25f}, G},
        {TW::ClampToEdge, TW::MirroredRepeat, {2.0f, 1.25f}, W},
    };
    auto tex = four_texels();
    for (const Case& c : cases) {
        auto m = unlit(tex);
        m->wrap_u = c.u;
        m->wrap_v = c.v;
        Image img = draw(square(c.uv), m);
        expect_colour(centre(img), c.expect,
                      strprintf("wrap %d/%d at (%g, %g)", int(c.u), int(c.v), c.uv.x, c.uv.y));
    }
}

// A grey map kept as one channel is the same grey map as its three-channel self: whichever
// channel the material reads its roughness or occlusion from, the lit picture is the same
// (the GL fills green and blue of a one-channel texture with 0).
TEST_F(SurfaceInputs, OneChannelGreyMapsReadLikeTheirRgbSelves) {
    struct Case {
        const char* name;
        TextureChannel channel;
    } cases[] = {{"red", TextureChannel::Red},
                 {"green", TextureChannel::Green},
                 {"blue", TextureChannel::Blue},
                 {"grey", TextureChannel::Grey}};
    auto map = [](uint8_t v, int channels) {
        return Texture::create(1, 1, channels, std::vector<uint8_t>(size_t(channels), v), false,
                               false);
    };
    // A shiny square under a sun glancing off it towards the camera, in grey ambient light,
    // so that both the roughness and the occlusion show.
    auto lit = [&](uint8_t rough, uint8_t ao, int channels, TextureChannel ch) {
        auto m = std::make_shared<SurfaceMaterial>();
        m->albedo = Color(0.6f, 0.6f, 0.6f);
        m->metallic = 0.5f;
        m->roughness_texture = map(rough, channels);
        m->roughness_channel = ch;
        m->ao_enabled = true;
        m->ao_texture = map(ao, channels);
        m->ao_channel = ch;
        tree_.clear();
        Node* r = scene({0, 0, 2.2f}, {0, 0, 0});
        add_sun(r, glm::normalize(Vec3(0.0f, -0.3f, -1.0f)), false);
        auto* env = r->emplace_child<EnvironmentNode>("Env");
        env->environment.ambient_source = AmbientSource::Color;
        env->environment.ambient_color = Color(0.6f, 0.6f, 0.6f);
        add_mesh(r, square({0.5f, 0.5f}), m, {0, 0, 0});
        return render();
    };
    for (const Case& c : cases) {
        Image three = lit(100, 140, 3, c.channel), one = lit(100, 140, 1, c.channel);
        EXPECT_LE(largest_difference(three, one), 1.0f / 255.0f) << c.name;
        // Both maps take part in the picture.
        EXPECT_GT(largest_difference(one, lit(230, 140, 1, c.channel)), 4.0f / 255.0f) << c.name;
        EXPECT_GT(largest_difference(one, lit(100, 20, 1, c.channel)), 4.0f / 255.0f) << c.name;
    }
}

}  // namespace
}  // namespace orv::test
