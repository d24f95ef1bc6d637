// A long batch seen in part draws only the instances in view (and, in each cascade, those in
// its volume) from the frame's own instances: the picture, shadows and colours included, is
// the one the batch's own buffer gives.
#include "engine/scene/instanced_batch.h"
#include "tests/engine/render/gl_fixture.h"

namespace orv::test {
namespace {

using BatchCullingGl = GlTest;

TEST_F(BatchCullingGl, APartlySeenBatchLooksAsDrawnWhole) {
    // Posts along x under a moved base, each in its colour, on a lit ground with the sun's
    // shadow: `count` of them from the first, so that 40 go far out of view and 6 do not.
    auto build = [&](int count) {
        tree_.clear();
        Node* r = scene({3, 3, 9}, {3, 0.5f, 0});
        add_sun(r, glm::normalize(Vec3(0.4f, -1.0f, -0.5f)), true);
        add_mesh(r, make_plane({400, 40}), flat(Color(0.7f, 0.7f, 0.7f)), {150, 0, 0});
        auto* posts = r->emplace_child<InstancedBatch>("Posts", make_box({0.5f, 2.0f, 0.5f}));
        posts->material_override = flat(Color(1, 1, 1));
        posts->set_position({-2, 1, 0});
        for (int i = 0; i < count; ++i)
            posts->add_instance(
                Transform::translated({1.5f * float(i) + 0.4f * float(i * i), 0, 0}),
                Color(0.2f + 0.13f * float(i % 6), 0.9f - 0.1f * float(i % 7),
                      0.3f + 0.1f * float(i % 5)));
    };
    build(40);
    Image culled = render();
    build(6);  // fewer than the culling starts at: drawn from the batch's buffer
    Image whole = render();
    save(culled, "batch_culled.png");
    ASSERT_EQ(culled.rgba.size(), whole.rgba.size());
    EXPECT_EQ(differing_bytes(culled, whole), 0u);
    // The posts are there, in their colours: the middle of the picture is not all ground.
    EXPECT_GT(luma_spread(culled, size_.y / 2, 0, size_.x, 4), 0.1f);
}

}  // namespace
}  // namespace orv::test
