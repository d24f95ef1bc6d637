// check_lib: the extents and triangle counts of the four library buildings as stage 7 would
// turn them, placed by each slot's depth (standard output). A slot whose file is missing or
// unreadable gets a line saying so, and the next slot is measured.
//
//   building_0.glb  meshes=12 tris=3410  x[-23.13..-9.52] y[0.00..14.20] z[13.71..30.29]
//   front|x|=9.52
#include <algorithm>
#include <cmath>
#include <optional>
#include <vector>

#include "engine/core/format.h"
#include "engine/core/log.h"
#include "engine/io/paths.h"
#include "engine/scene/mesh_instance.h"
#include "engine/scene/tree.h"
#include "game/scene_instance.h"
#include "programs/registry.h"

namespace orv {

struct CheckLibSlot {
    const char* file;
    double side, z, w, d, off;
};

// What check_lib prints for one slot.
std::string check_lib_line(const CheckLibSlot& slot) {
    const std::string path = std::string("assets/buildings4/") + slot.file;
    if (!resource_exists(path)) return std::string(slot.file) + "  missing: " + path;
    std::unique_ptr<SpatialNode> b = load_scene_instance(path);
    if (!b) return std::string(slot.file) + "  unreadable: " + path;
    b->set_rotation_y(float(slot.side < 0.0 ? PI / 2.0 : -PI / 2.0));
    b->set_position(
        Vec3(float(slot.side * (9.5 + slot.d / 2.0) - slot.side * slot.off), 0.0f, float(slot.z)));

    // Every mesh instance's box, carried into the building's parent space.
    std::optional<Aabb> box;
    int meshes = 0;
    long long tris = 0;
    struct Item {
        const SpatialNode* node;
        Transform parent;
    };
    std::vector<Item> stack{{b.get(), Transform()}};
    while (!stack.empty()) {
        Item it = stack.back();
        stack.pop_back();
        const Transform xf = it.parent * it.node->transform();
        if (auto* mi = dynamic_cast<const MeshInstance*>(it.node); mi && mi->mesh) {
            ++meshes;
            for (const Surface& s : mi->mesh->surfaces())
                tris +=
                    (long long)(s.indices.empty() ? s.vertex_count() / 3 : s.indices.size() / 3);
            if (mi->mesh->vertex_count() > 0) {
                const Aabb a = transformed_aabb(mi->mesh->aabb(), xf);
                box = box ? box->merged(a) : a;
            }
        }
        for (const auto& c : it.node->children())
            if (auto* s = dynamic_cast<const SpatialNode*>(c.get())) stack.push_back({s, xf});
    }
    if (!box) return std::string(slot.file) + "  holds no mesh: " + path;
    const Vec3 lo = box->position, hi = box->end();
    return strprintf(
        "%s  meshes=%d tris=%lld  x[%.2f..%.2f] y[%.2f..%.2f] z[%.2f..%.2f]  front|x|=%.2f",
        slot.file, meshes, tris, double(lo.x), double(hi.x), double(lo.y), double(hi.y),
        double(lo.z), double(hi.z), std::min(std::fabs(double(lo.x)), std::fabs(double(hi.x))));
}

namespace {

constexpr CheckLibSlot SLOTS[4] = {
    {"building_0.glb", -1.0, 22.0, 16.58, 13.63, 0.02},
    {"building_1.glb", -1.0, 3.0, 11.53, 13.39, 0.18},
    {"building_2.glb", 1.0, 22.0, 10.83, 11.6, 0.01},
    {"building_3.glb", 1.0, 2.0, 15.7, 11.02, -0.14},
};

class CheckLib : public Node {
  public:
    CheckLib() : Node("CheckLib") {}
    void on_enter() override {
        for (const CheckLibSlot& s : SLOTS) log_out(check_lib_line(s));
        tree()->quit(0);
    }
};

}  // namespace
}  // namespace orv

ORV_PROGRAM(check_lib, "extents and triangle counts of the four library buildings") {
    return std::make_unique<orv::CheckLib>();
}
