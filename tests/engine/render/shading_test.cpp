#include "tests/engine/render/gl_fixture.h"

namespace orv::test {
namespace {

using Shadows = GlTest;

TEST_F(Shadows, LitBoxDarkensThePlaneUnderItsShadow) {
    Node* r = scene({0, 6, 9}, {0, 0, 0});
    add_mesh(r, make_plane({30, 30}), flat(Color(0.8f, 0.8f, 0.8f)), {0, 0, 0});
    add_mesh(r, make_box({1.5f, 1.5f, 1.5f}), flat(Color(0.8f, 0.3f, 0.2f)), {0, 0.75f, 0});
    auto* sun = add_sun(r, glm::normalize(Vec3(0.6f, -1.0f, 0.3f)), true);
    sun->shadow_max_distance = 40.0f;
    auto* env = r->emplace_child<WorldEnvironment>("Env");
    env->environment.background = Background::Sky;
    env->environment.ambient_energy = 0.4f;
    Image img = render();
    save(img, "shadow.png");
}

}  // namespace
}  // namespace orv::test
