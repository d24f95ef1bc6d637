// census: what the built world draws. Counts mesh instances, instanced batches, surfaces,
// distinct materials, triangles and shadow casters over the World's subtree, then the six
// heaviest groups of triangles by mesh source (or name) and mesh type.
//
//   [census] mesh_instances=... multimesh_instances=... surfaces=... unique_materials=...
//            triangles=... shadow_casters=...
//   [census] group 4212 x |ArrayMesh
#include <algorithm>
#include <map>
#include <set>
#include <vector>

#include "engine/core/log.h"
#include "engine/scene/instanced_batch.h"
#include "engine/scene/mesh_instance.h"
#include "game/world.h"
#include "programs/harness.h"
#include "programs/registry.h"

namespace orv {
namespace {

class Census : public Harness {
  public:
    Census() : Harness("Census", 2) {}

  private:
    void resume() override {
        long long instances = 0, batches = 0, surfaces = 0, triangles = 0, casters = 0;
        std::set<const Material*> materials;
        std::map<std::string, long long> groups;

        std::vector<const Node*> stack{world};
        while (!stack.empty()) {
            const Node* n = stack.back();
            stack.pop_back();
            if (auto* mi = dynamic_cast<const MeshInstance*>(n)) {
                ++instances;
                if (mi->shadow_casting != ShadowCasting::Off) ++casters;
                std::string key = "|";
                long long own = 0;
                if (const Mesh* m = mi->mesh.get()) {
                    for (size_t i = 0; i < m->surface_count(); ++i) {
                        ++surfaces;
                        const long long t = (long long)m->surface(i).triangle_count();
                        triangles += t;
                        own += t;
                        // The surface's own override, else the mesh's material; a
                        // whole-instance override is not looked at.
                        const Material* mat = mi->surface_override(i).get();
                        if (!mat) mat = m->surface_material(i).get();
                        if (mat) materials.insert(mat);
                    }
                    key =
                        (m->source_path.empty() ? m->name : m->source_path) + "|" + m->kind_name();
                    if (m->kind() != MeshKind::Arrays) own = 0;
                }
                groups[key] += own;
            } else if (dynamic_cast<const InstancedBatch*>(n)) {
                ++batches;
            }
            for (const auto& c : n->children()) stack.push_back(c.get());
        }

        log_err("[census] mesh_instances=" + std::to_string(instances) + " multimesh_instances=" +
                std::to_string(batches) + " surfaces=" + std::to_string(surfaces) +
                " unique_materials=" + std::to_string(materials.size()) + " triangles=" +
                std::to_string(triangles) + " shadow_casters=" + std::to_string(casters));

        std::vector<std::pair<std::string, long long>> sorted(groups.begin(), groups.end());
        std::sort(sorted.begin(), sorted.end(), [](const auto& a, const auto& b) {
            return a.second != b.second ? a.second > b.second : a.first > b.first;
        });
        for (size_t i = 0; i < sorted.size() && i < 6; ++i)
            log_err("[census] group " + std::to_string(sorted[i].second) + " x " + sorted[i].first);
        quit();
    }
};

}  // namespace
}  // namespace orv

ORV_PROGRAM(census, "counts the built world's instances, surfaces, materials and triangles") {
    return std::make_unique<orv::Census>();
}
