// Stage 9: street furniture on both sidewalks at a fixed 22 m rhythm: a lamp (pole, arm and
// head reaching out over the kerb), a litter bin and three bollards per step. No random
// draws and no footprints: the car passes through all of it.
#include <memory>

#include "engine/core/log.h"
#include "engine/mesh/primitives.h"
#include "engine/scene/mesh_instance.h"
#include "game/materials_cc0.h"
#include "game/world.h"

namespace orv {

void World::_props() {
    std::shared_ptr<Material> metal = CC0Materials::get_material("Metal");
    auto dark = std::make_shared<SurfaceMaterial>("PropDark");
    dark->albedo = Color(0.07f, 0.08f, 0.09f);
    dark->roughness = 0.55f;
    dark->metallic = 0.1f;

    // One mesh per kind, shared by every piece of that kind.
    auto pole = make_cylinder({.top_radius = 0.13f, .bottom_radius = 0.17f, .height = 7.2f}, metal);
    auto arm = make_box({1.7f, 0.09f, 0.09f}, metal);
    auto head = make_box({0.55f, 0.14f, 0.24f}, dark);
    auto bin = make_box({0.55f, 1.0f, 0.55f}, dark);
    auto bollard =
        make_cylinder({.top_radius = 0.07f, .bottom_radius = 0.08f, .height = 0.85f}, dark);

    auto place = [this](const char* name, const std::shared_ptr<Mesh>& mesh, const Vec3& pos) {
        auto inst = std::make_unique<MeshInstance>(name, mesh);
        inst->set_position(pos);
        add(std::move(inst));
    };

    int count = 0;
    for (float s : {-1.0f, 1.0f}) {
        for (float z = -84.0f; z < 92.0f; z += 22.0f) {
            place("LampPole", pole, {s * 8.4f, 3.75f, z});
            place("LampArm", arm, {s * 7.6f, 7.25f, z});
            place("LampHead", head, {s * 6.85f, 7.15f, z});
            place("Bin", bin, {s * 8.3f, 0.65f, z + 9.0f});
            for (int i = 0; i < 3; ++i) {
                place("Bollard", bollard, {s * 6.85f, 0.57f, z - 12.0f + 2.4f * float(i)});
                count += 1;
            }
            count += 4;
        }
    }
    log_err("[demo] props=" + std::to_string(count));
}

}  // namespace orv
