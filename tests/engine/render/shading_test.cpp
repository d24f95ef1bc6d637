// Pictures of small scenes, checked by their properties: shadows, fog, sky, render scale,
// multisampling and instancing.
#include <algorithm>

#include "engine/render/sky_model.h"
#include "engine/scene/instanced_batch3d.h"
#include "tests/engine/render/gl_fixture.h"

namespace orv::test {
namespace {

using Shadows = GlTest;

// Screen position of a world point.
IVec2 to_pixel(const Camera3D& cam, IVec2 size, const Vec3& p) {
    Vec3 ndc = cam.world_to_ndc(p, float(size.x) / float(size.y));
    return IVec2(int((ndc.x * 0.5f + 0.5f) * float(size.x)),
                 int((0.5f - ndc.y * 0.5f) * float(size.y)));
}

// A box stands on a plane at `box_z` along the view, seen from high up; the sun travels
// toward -x at 45 degrees, so the shadow lies beside the box on its -x side. Boxes grow with
// distance so the shadow covers a few pixels in every cascade.
struct ShadowCase {
    int splits;
    float box_z;  // distance ahead of the camera along -z
};

TEST_F(Shadows, BoxShadowIsDarkerThanThePlaneBesideItForEverySplitCount) {
    const ShadowCase cases[] = {{1, 6.0f}, {2, 5.0f}, {2, 30.0f}, {4, 5.0f},
                                {4, 9.0f}, {4, 20.0f}, {4, 45.0f}};
    for (const ShadowCase& c : cases) {
        float size = std::max(1.0f, c.box_z / 8.0f);
        Node* r = scene({0, c.box_z * 0.7f, 0}, {0, 0, -c.box_z}, 50.0f);
        auto* cam = static_cast<Camera3D*>(r->find("Camera"));
        add_mesh(r, make_plane({300, 300}), flat(Color(0.8f, 0.8f, 0.8f)), {0, 0, -50});
        add_mesh(r, make_box(Vec3(size)), flat(Color(0.8f, 0.3f, 0.2f)), {0, size * 0.5f, -c.box_z});
        auto* sun = add_sun(r, glm::normalize(Vec3(-1.0f, -1.0f, 0.0f)), true);
        sun->shadow_splits = c.splits;
        sun->shadow_max_distance = 70.0f;
        sun->shadow_blur = 1.0f;
        auto* env = r->emplace_child<WorldEnvironment>("Env");
        env->environment.ambient_source = AmbientSource::Color;
        env->environment.ambient_color = Color(0.5f, 0.5f, 0.5f);
        env->environment.ambient_energy = 0.3f;
        Image img = render();
        save(img, strprintf("shadow_%d_%d.png", c.splits, int(c.box_z)));
        IVec2 shade = to_pixel(*cam, size_, {-size * 1.0f, 0.0f, -c.box_z});
        IVec2 lit = to_pixel(*cam, size_, {size * 1.5f, 0.0f, -c.box_z});
        float in_shadow = mean_luma(img, shade.x - 1, shade.y - 1, shade.x + 2, shade.y + 2);
        float beside = mean_luma(img, lit.x - 1, lit.y - 1, lit.x + 2, lit.y + 2);
        EXPECT_LT(in_shadow, beside * 0.75f) << "splits " << c.splits << " at " << c.box_z;
        tree_.clear();
    }
}

}  // namespace
}  // namespace orv::test
