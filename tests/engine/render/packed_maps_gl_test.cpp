// Read from one packed map, a material's normal, roughness and occlusion maps shade the
// surface as they do read one by one: with texture coordinates and with blended triplanar
// projection.
#include <cmath>

#include "engine/material/texture.h"
#include "tests/engine/render/gl_fixture.h"

namespace orv::test {
namespace {

using PackedMapsGl = GlTest;

// Bumps of unit normals, stripes of roughness, blotches of occlusion: 64 texels a side.
std::shared_ptr<SurfaceMaterial> bumpy(bool triplanar) {
    const int n = 64;
    std::vector<uint8_t> normal(size_t(n * n * 3)), rough(size_t(n * n)), ao(size_t(n * n));
    for (int y = 0; y < n; ++y)
        for (int x = 0; x < n; ++x) {
            size_t i = size_t(y * n + x);
            Vec3 v = glm::normalize(
                Vec3(0.6f * std::sin(float(x) * 0.4f), 0.5f * std::cos(float(y) * 0.3f), 1.0f));
            for (int c = 0; c < 3; ++c)
                normal[i * 3 + size_t(c)] = uint8_t(std::lround((v[c] * 0.5f + 0.5f) * 255.0f));
            rough[i] = uint8_t(x / 8 % 2 ? 60 : 250);
            ao[i] = uint8_t(120 + 120 * ((x / 16 + y / 16) % 2));
        }
    auto m = std::make_shared<SurfaceMaterial>();
    m->albedo = Color(0.8f, 0.75f, 0.7f);
    m->roughness = 1.0f;
    m->specular = 1.0f;
    m->normal_enabled = true;
    m->normal_texture = Texture::create(n, n, 3, normal, false, true);
    m->roughness_texture = Texture::create(n, n, 1, rough, false, true);
    m->roughness_channel = TextureChannel::Grey;
    m->ao_enabled = true;
    m->ao_texture = Texture::create(n, n, 1, ao, false, true);
    m->ao_channel = TextureChannel::Grey;
    m->ao_light_affect = 0.5f;
    m->triplanar = triplanar;
    m->uv_scale = Vec3(triplanar ? 0.5f : 2.0f);
    return m;
}

TEST_F(PackedMapsGl, ShadesAsTheMapsOneByOne) {
    for (bool triplanar : {false, true}) {
        auto build = [&] {
            tree_.clear();
            Node* r = scene({0, 2.5f, 3.5f}, {0, 0, 0});
            add_sun(r, glm::normalize(Vec3(0.5f, -0.8f, -0.6f)), false);
            // Tilted about two axes, so that blended projection weighs every plane.
            auto* mi = add_mesh(r, make_plane({6, 6}), bumpy(triplanar), {0, 0, 0});
            mi->set_rotation_euler({0.35f, 0.5f, 0.2f});
        };
        build();
        renderer_->set_packed_maps(true);
        Image packed = render();
        build();
        renderer_->set_packed_maps(false);
        Image apart = render();
        save(packed, triplanar ? "packed_triplanar.png" : "packed_uv.png");
        save(apart, triplanar ? "apart_triplanar.png" : "apart_uv.png");
        ASSERT_EQ(packed.rgba.size(), apart.rgba.size());
        // The packed map's z is worked out from x and y between texels too, where the three
        // maps blend x, y and z: a unit of difference here and there, a few more in the
        // sharpest glints of this map of steep bumps.
        size_t off = 0;
        double sum = 0.0;
        for (size_t i = 0; i < packed.rgba.size(); ++i) {
            int d = std::abs(int(packed.rgba[i]) - int(apart.rgba[i]));
            off += d > 2;
            sum += d;
        }
        const char* what = triplanar ? "triplanar" : "uv";
        EXPECT_LT(double(off), 0.01 * double(packed.rgba.size())) << what;
        EXPECT_LT(sum / double(packed.rgba.size()), 0.25) << what;
        // The maps show: the lit plane is not one flat shade.
        EXPECT_GT(luma_spread(packed, size_.y / 2, size_.x / 4, 3 * size_.x / 4), 0.08f) << what;
    }
}

// The frame that makes a material's packed map draws it with its own colour map too, as
// every later frame does.
TEST_F(PackedMapsGl, FirstFrameKeepsTheColourMap) {
    Node* r = scene({0, 2.5f, 3.5f}, {0, 0, 0});
    add_sun(r, glm::normalize(Vec3(0.5f, -0.8f, -0.6f)), false);
    auto m = bumpy(false);
    m->albedo = Color(1.0f, 1.0f, 1.0f);
    const int n = 8;
    std::vector<uint8_t> red(size_t(n * n * 4));
    for (size_t i = 0; i < red.size(); i += 4) {
        red[i] = 220;
        red[i + 1] = 30;
        red[i + 2] = 30;
        red[i + 3] = 255;
    }
    m->albedo_texture = Texture::create(n, n, 4, red, true);
    add_mesh(r, make_plane({6, 6}), m, {0, 0, 0});
    renderer_->set_packed_maps(true);
    Image first = render();
    Image later = render();
    save(first, "packed_first_frame.png");
    EXPECT_EQ(differing_bytes(first, later), 0u);
    const uint8_t* c =
        &first.rgba[(size_t(size_.y / 2) * size_t(size_.x) + size_t(size_.x / 2)) * 4];
    EXPECT_GT(int(c[0]), 2 * int(c[2]))
        << "centre " << int(c[0]) << "," << int(c[1]) << "," << int(c[2]);
}

}  // namespace
}  // namespace orv::test
