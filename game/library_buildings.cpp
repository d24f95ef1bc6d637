// Stage 7: the four hand-made library buildings, turned to face the street, measured, set
// with their street faces on the building line, and registered as obstacles.
#include <cmath>

#include "engine/core/format.h"
#include "engine/core/log.h"
#include "engine/io/paths.h"
#include "engine/scene/mesh_instance.h"
#include "game/scene_instance.h"
#include "game/world.h"

namespace orv {

void World::_subtree_aabb(const SpatialNode& node, const Transform& parent_xf,
                          std::optional<Aabb>& acc) {
    const Transform xf = parent_xf * node.transform();
    if (auto* mi = dynamic_cast<const MeshInstance*>(&node)) {
        if (mi->mesh && mi->mesh->vertex_count() > 0) {
            Aabb box = transformed_aabb(mi->mesh->aabb(), xf);
            acc = acc ? acc->merged(box) : box;
        }
    }
    for (const auto& child : node.children())
        if (auto* c3 = dynamic_cast<const SpatialNode*>(child.get())) _subtree_aabb(*c3, xf, acc);
}

void World::_buildings4() {
    int index = 0;
    for (const LibrarySlot& slot : _lib_slots) {
        const std::string path = "assets/buildings4/" + slot.file;
        std::unique_ptr<SpatialNode> inst =
            resource_exists(path) ? load_scene_instance(path) : std::unique_ptr<SpatialNode>();
        if (!inst) {
            log_warning(strprintf("[demo] missing library building %s", slot.file.c_str()));
            ++index;
            continue;
        }
        inst->set_name("Library_" + std::to_string(index++));
        // Models face their own +z; a quarter turn points the front across the street.
        const float turn = float(slot.side < 0.0 ? PI / 2.0 : -PI / 2.0);
        inst->set_rotation_y(turn);
        inst->set_position(Vec3(0.0f));

        std::optional<Aabb> measured;
        _subtree_aabb(*inst, Transform(), measured);
        if (!measured) {
            // Nothing to measure means nothing to place or collide with: leave the slot empty.
            log_warning(strprintf("[demo] library building %s holds no mesh", slot.file.c_str()));
            continue;
        }
        const Aabb B = *measured;
        const double front = slot.side < 0.0 ? B.end().x : B.position.x;
        const double x = slot.side * 9.5 - slot.side * slot.off - front;
        const double zc = slot.z - (double(B.position.z) + double(B.end().z)) / 2.0;
        inst->set_position(Vec3(float(x), 0.0f, float(zc)));
        const Vec3 pos = inst->position();
        add_child(std::move(inst));

        const Vec3 c = B.center();
        _add_blocker(Vec3(float(x + c.x), 0.0f, float(zc + c.z)), B.size.x / 2.0 + 0.1,
                     B.size.z / 2.0 + 0.1);

        log_out(strprintf("[demo] lib %s side=%.0f front=%.2f pos=%s rotY=%.3f h=%.2f",
                          slot.file.c_str(), slot.side, slot.side * (x + front),
                          fmt_vec3(pos).c_str(), double(turn), double(B.size.y)));
    }
}

}  // namespace orv
