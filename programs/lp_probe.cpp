// lp_probe: surface count, triangles and bounding-box size of the three low-poly car kinds,
// then quits (standard error).
//
//   [lp] kind=0 surfaces=5 tris=780 aabb=(2.06, 1.324, 4.6)
#include "engine/core/format.h"
#include "engine/core/log.h"
#include "engine/scene/tree.h"
#include "game/lowpoly_car.h"
#include "programs/registry.h"

namespace orv {
namespace {

class LpProbe : public Node {
  public:
    LpProbe() : Node("LpProbe") {}
    void on_enter() override {
        std::shared_ptr<Material> m[5];
        for (auto& x : m) x = std::make_shared<SurfaceMaterial>();
        for (int kind = 0; kind < 3; ++kind) {
            auto mesh = LowpolyCar::build(kind, m[0], m[1], m[2], m[3], m[4]);
            size_t tris = 0;
            for (const Surface& s : mesh->surfaces()) tris += s.indices.size() / 3;
            log_err("[lp] kind=" + std::to_string(kind) + " surfaces=" +
                    std::to_string(mesh->surface_count()) + " tris=" + std::to_string(tris) +
                    " aabb=" + fmt_vec3_step(mesh->aabb().size, 0.0001));
        }
        tree()->quit(0);
    }
};

}  // namespace
}  // namespace orv

ORV_PROGRAM(lp_probe, "surfaces, triangles and size of the three low-poly car kinds") {
    return std::make_unique<orv::LpProbe>();
}
