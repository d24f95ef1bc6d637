// A frame handed to the GL in parts (a flush every few triangles, and after each shadow
// cascade) draws the picture it draws in one.
#include "tests/engine/render/gl_fixture.h"

namespace orv::test {
namespace {

using HandedPartsGl = GlTest;

TEST_F(HandedPartsGl, PartsDrawThePictureOfTheWhole) {
    auto build = [&] {
        tree_.clear();
        Node* r = scene({0, 6, 12}, {0, 0, 0});
        add_sun(r, glm::normalize(Vec3(0.4f, -1.0f, -0.3f)), true);
        add_mesh(r, make_plane({40, 40}), flat(Color(0.7f, 0.7f, 0.7f)), {0, 0, 0});
        // Boxes in many colours (one draw each), overlapping in depth and in shadow.
        for (int i = 0; i < 24; ++i)
            add_mesh(r, make_box({1.0f, 0.5f + 0.1f * float(i % 7), 1.0f}),
                     flat(Color(0.2f + 0.03f * float(i), 0.8f - 0.02f * float(i), 0.4f)),
                     {float(i % 6) * 1.3f - 3.0f, 0.5f, float(i / 6) * 1.5f - 2.0f});
    };
    build();
    renderer_->set_flush_triangles(0);
    Image whole = render();
    build();
    renderer_->set_flush_triangles(1);  // after every draw
    Image parts = render();
    save(parts, "handed_parts.png");
    ASSERT_EQ(whole.rgba.size(), parts.rgba.size());
    EXPECT_EQ(differing_bytes(whole, parts), 0u);
    // Boxes and their shadows are there: not one flat shade.
    EXPECT_GT(luma_spread(parts, size_.y / 2, 0, size_.x, 2), 0.1f);
}

TEST(SoftwareRasteriser, KnownByItsName) {
    const std::pair<const char*, bool> cases[] = {
        {"llvmpipe (LLVM 15.0.6, 256 bits)", true},
        {"softpipe", true},
        {"Google SwiftShader", true},
        {"ANGLE (Google, Vulkan 1.3.0 (SwiftShader Device (Subzero)), SwiftShader driver)", true},
        {"Mali-G52", false},
        {"Adreno (TM) 610", false},
        {"AMD Radeon RX 6600 (radeonsi, navi23, LLVM 15.0.6)", false},
        {"", false},
    };
    for (const auto& [name, soft] : cases) EXPECT_EQ(is_software_rasteriser(name), soft) << name;
}

}  // namespace
}  // namespace orv::test
